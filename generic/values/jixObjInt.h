/*
 * jixObjInt.h --
 *
 *	Private to the values folder: declarations the value cells, their
 *	simple types and the list type share (jixObj.cpp, jixNumObj.cpp,
 *	jixIndexObj.cpp, jixStringObj.cpp, jixByteArray.cpp, jixListObj.cpp,
 *	jixListSyntax.cpp). The rest of the core sees values/jixValues.h.
 */

#ifndef JIX_OBJ_INT_H
#define JIX_OBJ_INT_H

#include "values/jixValues.h"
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

/* ------------------------------------------------------------------------
 * Lists.
 */

/* Quoting flags of Jix_ScanElement beside JIX_DONT_USE_BRACES. */
#define USE_BRACES 2
#define BRACES_UNMATCHED 4

/* Internal form of a list value. */
typedef struct List {
    int maxElemCount; /* room in elements */
    int elemCount;
    Jix_Obj **elements; /* each holds a reference */
} List;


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
