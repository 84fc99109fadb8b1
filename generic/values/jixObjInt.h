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
#include "values/jixValueSize.h"

#ifdef __cplusplus
extern "C" {
#endif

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
