/*
 * jixRegexp.h --
 *
 *	Compile and execution flags of regular expressions, and the core's
 *	internal regular-expression helpers (the `-about` text, character
 *	positions of a match, engine error reports). The public functions and
 *	records (Jix_RegExpCompile, Jix_RegExpIndices, ...) are in jix.h. The
 *	flag names are those of the C library's <regex.h> with other values:
 *	a file that includes both gets these.
 */

#ifndef JIX_REGEXP_H
#define JIX_REGEXP_H

#include "jix.h"

#undef REG_EXTENDED
#undef REG_ICASE
#undef REG_NOSUB
#undef REG_NEWLINE
#undef REG_NOTBOL
#undef REG_NOTEOL

/* Compile flags. */
#define REG_EXTENDED 0x0001
#define REG_ARE_FEATURES 0x0002
#define REG_ARE 0x0003
#define REG_ICASE 0x0008
#define REG_NOSUB 0x0010
#define REG_COMMENTS 0x0020
#define REG_NEWLINE_STOP 0x0040
#define REG_NEWLINE_ANCHOR 0x0080
#define REG_NEWLINE 0x00C0
#define REG_PARTIAL 0x0200

/* Execution flags. */
#define REG_NOTBOL 0x0001
#define REG_NOTEOL 0x0002

#ifdef __cplusplus
extern "C" {
#endif

[[nodiscard]]
extern int JixRegAbout(Jix_Interp *interp, Jix_RegExp regexp);
extern void JixRegExpRangeUniChar(Jix_RegExp regexp, int index,
                                      int *startPtr, int *endPtr);
extern void JixRegError(Jix_Interp *interp, const char *msg, int status);

#ifdef __cplusplus
}
#endif

#endif /* JIX_REGEXP_H */
