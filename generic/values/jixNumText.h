/*
 * jixNumText.h --
 *
 *	The core's own conversion of reals to text, shared by the string form
 *	of doubles, the format command and the statistics texts. It never uses
 *	the linked C library's printf, so that the 64-bit native build and the
 *	32-bit Windows build write the same bytes: exponents have at least
 *	three digits ("1e+020") and infinities and not-a-number are written
 *	"Inf", "-Inf" and "NaN".
 */

#ifndef JIX_NUM_TEXT_H
#define JIX_NUM_TEXT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of JixFormatDouble, one for each printf flag character. */
#define JIX_FMT_LEFT 0x1  /* '-': pad on the right */
#define JIX_FMT_PLUS 0x2  /* '+': a sign on non-negative values */
#define JIX_FMT_SPACE 0x4 /* ' ': a space where the sign would be */
#define JIX_FMT_ALT 0x8   /* '#': keep the point (and, for g, the zeros) */
#define JIX_FMT_ZERO 0x10 /* '0': pad with zeros after the sign */

/*
 * Formats value as printf's conversion `conv` (one of e, E, f, g, G) would
 * with the given flags, minimum width and precision (negative: the default
 * of 6). Writes at most bufSize - 1 bytes and a NUL (nothing when bufSize
 * is 0) and returns the length of the whole text, as snprintf does, so a
 * caller can size its buffer first. An unknown conversion is taken as g.
 */
JIX_INTERNAL int JixFormatDouble(char *buf, int bufSize, double value,
                                 int width, int precision, int conv,
                                 int flags);

#ifdef __cplusplus
}
#endif

#endif /* JIX_NUM_TEXT_H */
