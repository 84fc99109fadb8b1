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

[[nodiscard]]
JIX_INTERNAL int JixFindElement(Jix_Interp *interp, const char *list,
                                int listLength, const char **elementPtr,
                                const char **nextPtr, int *sizePtr,
                                int *bracePtr);
JIX_INTERNAL int JixCopyAndCollapse(int count, const char *src, char *dst);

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
