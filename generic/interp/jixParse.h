/*
 * jixParse.h --
 *
 *	What the script parser (jixParse.cpp) offers the rest of the core
 *	beyond the public Jix_Parse interface: the token array's growth for
 *	the compilers that build tokens of their own, the completeness test
 *	of a script value, the plain-local-name test of the compiler, and the
 *	character classes of script text.
 */

#ifndef JIX_PARSE_H
#define JIX_PARSE_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Classes of the bytes of script text (jixTypeTable). */
#define JIX_TYPE_NORMAL 0
#define JIX_TYPE_SPACE 0x1
#define JIX_TYPE_COMMAND_END 0x2
#define JIX_TYPE_SUBS 0x4
#define JIX_TYPE_QUOTE 0x8
#define JIX_TYPE_CLOSE_PAREN 0x10
#define JIX_TYPE_CLOSE_BRACK 0x20
#define JIX_TYPE_BRACE 0x40

extern const unsigned char jixTypeTable[256];
#define CHAR_TYPE(c) (jixTypeTable[(unsigned char)(c)])

/* Doubles the token array of a parse (the first growth leaves the
 * built-in tokens). */
JIX_INTERNAL void JixExpandTokenArray(Jix_Parse *parsePtr);
/* Whether the script held by the value is complete (the shell's test). */
JIX_INTERNAL int JixObjCommandComplete(Jix_Obj *objPtr);
/*
 * Whether a variable name is a plain local scalar name: no substitution,
 * no namespace separator, not an array element.
 */
JIX_INTERNAL int JixIsLocalScalar(const char *src, int len);

/*
 * Completeness of a command that grows at its end, as the interactive shell
 * accumulates it line by line. JixCommandScanComplete answers exactly what
 * JixObjCommandComplete answers for the same text, but it carries the
 * parser's position over from one call to the next instead of parsing the
 * whole text again, so a command of n lines costs O(n) in all rather than
 * O(n^2). Each call must pass the text of the previous call with more bytes
 * appended; JixResetCommandScan starts a new command. The state lives in
 * the record (one frame per construct still open); a text that does not end
 * in a newline is checked from its start without moving the saved state,
 * because only at a line end is every decision the parser made final.
 */
typedef struct JixScanFrame {
    unsigned char kind;  /* which construct is open */
    unsigned char phase; /* where a script frame stands in its command */
    int value;           /* brace level, or the stop classes of a word */
} JixScanFrame;

#define JIX_NUM_STATIC_SCAN_FRAMES 8

typedef struct JixCommandScan {
    int scanned;      /* bytes of the text taken into the state */
    int lineJoinEnd;  /* just past the last backslash-newline, or -1 */
    int depth;        /* command substitutions and array indices open */
    int failed;       /* an error no more text can repair: complete */
    int numFrames;
    int framesAvailable;
    JixScanFrame *frames;
    JixScanFrame staticFrames[JIX_NUM_STATIC_SCAN_FRAMES];
} JixCommandScan;

JIX_INTERNAL void JixInitCommandScan(JixCommandScan *scanPtr);
JIX_INTERNAL void JixResetCommandScan(JixCommandScan *scanPtr);
JIX_INTERNAL void JixFreeCommandScan(JixCommandScan *scanPtr);
JIX_INTERNAL int JixCommandScanComplete(JixCommandScan *scanPtr,
                                        const char *script, int numBytes);

#ifdef __cplusplus
}
#endif

#endif /* JIX_PARSE_H */
