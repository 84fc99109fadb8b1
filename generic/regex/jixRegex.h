/*
 * jixRegex.h --
 *
 *	Private to the regex folder: the regular-expression engine's interface:
 *	compile a pattern of 16-bit characters into a compiled record, execute
 *	it over a text, free it, and turn statuses into messages. The engine
 *	knows nothing of interpreters or values (it sees jix.h alone); the
 *	layer in jixRegexp.cpp converts texts, caches compiled patterns and
 *	reports errors. The flag bits both use (REG_EXTENDED, ...) come from
 *	regex/jixRegexp.h; the bits and statuses only the engine and that
 *	layer use are here.
 */

#ifndef JIX_REGEX_H
#define JIX_REGEX_H

#include "jix.h"
#include "regex/jixRegexp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compile flags beyond the public ones. */
#define REG_BASIC 0x0000
#define REG_LITERAL 0x0004
#define REG_START_ONLY 0x0400
#define REG_DUMP 0x0800
#define REG_TEST_HOOKS 0x1000
#define REG_PROGRESS 0x2000

/* Execution flag: a run-time state cache of seven entries. */
#define REG_SMALL_CACHE 0x0020

/* Statuses. The C library's <regex.h> defines some of these names too;
 * a file that includes both gets these. */
#undef REG_NOMATCH
#undef REG_BADPAT
#undef REG_ECOLLATE
#undef REG_ECTYPE
#undef REG_EESCAPE
#undef REG_ESUBREG
#undef REG_EBRACK
#undef REG_EPAREN
#undef REG_EBRACE
#undef REG_BADBR
#undef REG_ERANGE
#undef REG_ESPACE
#undef REG_BADRPT
#define REG_OKAY 0
#define REG_NOMATCH 1
#define REG_BADPAT 2
#define REG_ECOLLATE 3
#define REG_ECTYPE 4
#define REG_EESCAPE 5
#define REG_ESUBREG 6
#define REG_EBRACK 7
#define REG_EPAREN 8
#define REG_EBRACE 9
#define REG_BADBR 10
#define REG_ERANGE 11
#define REG_ESPACE 12
#define REG_BADRPT 13
#define REG_ASSERT 15
#define REG_INVARG 16
#define REG_MIXED 17
#define REG_BADOPT 18

/* Requests of the message function besides a plain status: the name of a
 * status (or'ed into the code), and the status of a name given in the
 * buffer, written back as decimal text. */
#define REG_ITOA 0x10000000
#define REG_ATOI 0x20000000

/* Info bits of a compiled pattern. */
#define REG_UBACKREF 0x0001
#define REG_ULOOKAHEAD 0x0002
#define REG_UBOUNDS 0x0004
#define REG_UBRACES 0x0008
#define REG_UBSALNUM 0x0010
#define REG_UPBOTCH 0x0020
#define REG_UBBS 0x0040
#define REG_UNONPOSIX 0x0080
#define REG_UUNSPEC 0x0100
#define REG_UUNPORT 0x0200
#define REG_ULOCALE 0x0400
#define REG_UEMPTYMATCH 0x0800
#define REG_UIMPOSSIBLE 0x1000

#define JIX_REGEX_MAGIC 0xFED7

typedef struct JixRegex JixRegex;
typedef struct JixRegexGuts JixRegexGuts;

/* The engine's operations reachable from a compiled record. */
typedef struct JixRegexFunctions {
    void (*free)(JixRegex *re);
} JixRegexFunctions;

/* A compiled pattern; the fields are in this order by contract. */
struct JixRegex {
    int magic;
    int nsub;
    int info;
    int charSize;
    const Jix_UniChar *patternEnd;
    JixRegexGuts *guts;
    const JixRegexFunctions *functions;
};

extern int JixRegComp(JixRegex *re, const Jix_UniChar *pattern,
                            int length, int flags);
extern int JixRegExec(JixRegex *re, const Jix_UniChar *text,
                            int length, Jix_RegExpIndices *details,
                            int nmatch, Jix_RegExpIndices pmatch[],
                            int eflags);
extern void JixRegFree(JixRegex *re);
extern int JixRegMessage(int code, const JixRegex *re, char *buf,
                               int bufSize);

#ifdef __cplusplus
}
#endif

#endif /* JIX_REGEX_H */
