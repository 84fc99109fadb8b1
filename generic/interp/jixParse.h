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

#ifdef __cplusplus
}
#endif

#endif /* JIX_PARSE_H */
