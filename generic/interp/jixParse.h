/*
 * jixParse.h --
 *
 *	Private declarations of the script parser beyond those in jixInt.h.
 *	JixUtfBackslashN is backslash substitution bounded by a byte count: a
 *	JIX_TOKEN_BS token of a script that is a range of a longer buffer must
 *	be substituted with its own size as the bound, so that bytes after the
 *	range (digits, say) cannot change its value or be read at all.
 */

#ifndef JIX_PARSE_H
#define JIX_PARSE_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * As Jix_UtfBackslash, reading at most numBytes bytes from src (a negative
 * count means the text is NUL-terminated). A NUL byte ends the sequence as
 * the end of the text does.
 */
JIX_INTERNAL int JixUtfBackslashN(const char *src, int numBytes,
                                  int *readPtr, char *dst);

#ifdef __cplusplus
}
#endif

#endif /* JIX_PARSE_H */
