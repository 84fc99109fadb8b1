/*
 * jixAssoc.cpp --
 *
 *	What extensions attach to an interpreter: associated data under a
 *	name (with a callback run when the interpreter is deleted), plain
 *	deletion callbacks, command traces, and math functions. The tables
 *	live in the interpreter record; the interpreter's deletion routine
 *	(jixInterp.cpp) runs the callbacks and frees the records.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"

#include <stdio.h>

namespace {

/* Process-wide: keys made for Jix_CallWhenDeleted never repeat. */
int assocDataCounter = 0;

} // namespace

extern "C" {

void Jix_SetAssocData(Jix_Interp *interp, const char *name,
                      Jix_InterpDeleteProc *proc, ClientData clientData) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->assocData == nullptr) {
        iPtr->assocData =
            reinterpret_cast<Jix_HashTable *>(Jix_Alloc(sizeof(Jix_HashTable)));
        Jix_InitHashTable(iPtr->assocData, JIX_STRING_KEYS);
    }
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(iPtr->assocData, name, &isNew);
    AssocData *dPtr;
    if (isNew) {
        dPtr = reinterpret_cast<AssocData *>(Jix_Alloc(sizeof(AssocData)));
        Jix_SetHashValue(hPtr, dPtr);
    } else {
        dPtr = static_cast<AssocData *>(Jix_GetHashValue(hPtr));
    }
    dPtr->proc = proc;
    dPtr->clientData = clientData;
}

ClientData Jix_GetAssocData(Jix_Interp *interp, const char *name,
                            Jix_InterpDeleteProc **procPtr) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->assocData == nullptr) {
        return nullptr;
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(iPtr->assocData, name);
    if (hPtr == nullptr) {
        return nullptr;
    }
    AssocData *dPtr = static_cast<AssocData *>(Jix_GetHashValue(hPtr));
    if (procPtr != nullptr) {
        *procPtr = dPtr->proc;
    }
    return dPtr->clientData;
}

/*
 * The entry goes before its callback runs, so a callback that touches the
 * table (even deleting the same key) finds it in a consistent state.
 */
void Jix_DeleteAssocData(Jix_Interp *interp, const char *name) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->assocData == nullptr) {
        return;
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(iPtr->assocData, name);
    if (hPtr == nullptr) {
        return;
    }
    AssocData *dPtr = static_cast<AssocData *>(Jix_GetHashValue(hPtr));
    Jix_DeleteHashEntry(hPtr);
    if (dPtr->proc != nullptr) {
        dPtr->proc(dPtr->clientData, interp);
    }
    Jix_Free(reinterpret_cast<char *>(dPtr));
}

// Each call makes a fresh key, so registering the same procedure and data twice gives two entries
// and two callbacks.
void Jix_CallWhenDeleted(Jix_Interp *interp, Jix_InterpDeleteProc *proc,
                         ClientData clientData) {
    char buffer[32 + JIX_INTEGER_SPACE];
    snprintf(buffer, sizeof(buffer), "Assoc Data Key #%d", assocDataCounter);
    assocDataCounter++;
    Jix_SetAssocData(interp, buffer, proc, clientData);
}

void Jix_DontCallWhenDeleted(Jix_Interp *interp, Jix_InterpDeleteProc *proc,
                             ClientData clientData) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->assocData == nullptr) {
        return;
    }
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(iPtr->assocData, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        AssocData *dPtr = static_cast<AssocData *>(Jix_GetHashValue(hPtr));
        if (dPtr->proc == proc && dPtr->clientData == clientData) {
            Jix_Free(reinterpret_cast<char *>(dPtr));
            Jix_DeleteHashEntry(hPtr);
            return;
        }
    }
}

Jix_Trace Jix_CreateTrace(Jix_Interp *interp, int level,
                          Jix_CmdTraceProc *proc, ClientData clientData) {
    Interp *iPtr = AsInterp(interp);
    /* Inline code runs no traces: compiled scripts must be recompiled. */
    iPtr->compileEpoch++;
    iPtr->flags |= DONT_COMPILE_CMDS_INLINE;
    Trace *tracePtr = reinterpret_cast<Trace *>(Jix_Alloc(sizeof(Trace)));
    tracePtr->level = level;
    tracePtr->proc = proc;
    tracePtr->clientData = clientData;
    tracePtr->nextPtr = iPtr->tracePtr;
    iPtr->tracePtr = tracePtr;
    return reinterpret_cast<Jix_Trace>(tracePtr);
}

void Jix_DeleteTrace(Jix_Interp *interp, Jix_Trace trace) {
    Interp *iPtr = AsInterp(interp);
    Trace *tracePtr = reinterpret_cast<Trace *>(trace);
    for (Trace **linkPtr = &iPtr->tracePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == tracePtr) {
            *linkPtr = tracePtr->nextPtr;
            Jix_Free(reinterpret_cast<char *>(tracePtr));
            break;
        }
    }
    if (iPtr->tracePtr == nullptr) {
        iPtr->flags &= ~DONT_COMPILE_CMDS_INLINE;
    }
}

void Jix_CreateMathFunc(Jix_Interp *interp, const char *name, int numArgs,
                        const int *argTypes, Jix_MathProc *proc,
                        ClientData clientData) {
    Interp *iPtr = AsInterp(interp);
    if (numArgs > JIX_MAX_MATH_ARGS) {
        numArgs = JIX_MAX_MATH_ARGS;
    } else if (numArgs < 0) {
        numArgs = 0;
    }
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(&iPtr->mathFuncs, name, &isNew);
    MathFunc *mathFuncPtr;
    if (isNew) {
        mathFuncPtr = reinterpret_cast<MathFunc *>(Jix_Alloc(sizeof(MathFunc)));
        memset(mathFuncPtr, 0, sizeof(MathFunc));
        Jix_SetHashValue(hPtr, mathFuncPtr);
    } else {
        mathFuncPtr = static_cast<MathFunc *>(Jix_GetHashValue(hPtr));
        /* Compiled expressions may have used the old definition. */
        if (mathFuncPtr->builtinFuncIndex >= 0 ||
            mathFuncPtr->numArgs != numArgs) {
            iPtr->compileEpoch++;
        }
    }
    mathFuncPtr->builtinFuncIndex = -1;
    mathFuncPtr->numArgs = numArgs;
    for (int i = 0; i < numArgs; i++) {
        mathFuncPtr->argTypes[i] = argTypes[i];
    }
    mathFuncPtr->proc = proc;
    mathFuncPtr->clientData = clientData;
}

} // extern "C"
