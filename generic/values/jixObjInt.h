/*
 * jixObjInt.h --
 *
 *	Declarations private to the value cells and their simple types
 *	(jixObj.cpp, jixNumObj.cpp, jixIndexObj.cpp, jixStringObj.cpp,
 *	jixByteArray.cpp). Nothing here is exported from the core.
 */

#ifndef JIX_OBJ_INT_H
#define JIX_OBJ_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Longest byte count a value may hold. Lengths are signed 32-bit fields,
 * and a buffer needs one byte more for its NUL, so growth stops here.
 */
#define JIX_MAX_VALUE_LENGTH (INT_MAX - 1)

/*
 * Stops the process when a value would grow past JIX_MAX_VALUE_LENGTH: the
 * panic routine reports it, and the process aborts even if a panic
 * procedure returns, since no caller can go on without the room.
 */
#ifdef __cplusplus
[[noreturn]]
#endif
void JixPanicValueTooLarge(void);

/*
 * The keyword type registers itself on first use; process finalisation
 * empties the registry, so it must register again after a restart.
 */
void JixForgetIndexType(void);

/*
 * The interpreter's object result, made unshared first, for messages that
 * are appended to whatever the result already holds.
 */
Jix_Obj *JixResultForAppend(Jix_Interp *interp);

/*
 * The integer parser's unsigned scan (base 0, 32 bits) of NUL-terminated
 * text: white space, a sign, "0x" hexadecimal, "0" octal or decimal
 * digits. Gives the first byte not read (the text itself when there is no
 * digit); *overflowPtr is 1 when the magnitude exceeds 32 bits. Also used
 * by the `string is` classes, which must agree with the parser.
 */
const char *JixScanUnsigned(const char *string, int *overflowPtr);

/* Releases the internal representation, leaving a pure string. */
static inline void JixFreeIntRep(Jix_Obj *objPtr) {
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = NULL;
}

#ifdef __cplusplus
}
#endif

#endif /* JIX_OBJ_INT_H */
