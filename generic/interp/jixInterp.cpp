/*
 * jixInterp.cpp --
 *
 *	Creating and deleting interpreters. An interpreter owns its result,
 *	its tables of math functions and packages, and (through the variable
 *	layer) its global variables. Process-wide subsystems are brought up
 *	by the first interpreter.
 */

#include "jixInt.h"
#include "vars/jixVarInt.h"

namespace {

bool subsystemsInitialized = false;

void InitSubsystems() {
    if (subsystemsInitialized) {
        return;
    }
    subsystemsInitialized = true;
    JixInitAlloc();
    JixInitObjSubsystem();
}

} // namespace

extern "C" {

Jix_Interp *Jix_CreateInterp(void) {
    InitSubsystems();
    Interp *iPtr = reinterpret_cast<Interp *>(ckalloc(sizeof(Interp)));
    memset(iPtr, 0, sizeof(Interp));
    iPtr->result = iPtr->resultSpace;
    iPtr->objResultPtr = Jix_NewObj();
    Jix_IncrRefCount(iPtr->objResultPtr);
    iPtr->maxNestingDepth = 1000;
    Jix_InitHashTable(&iPtr->mathFuncs, JIX_STRING_KEYS);
    Jix_InitHashTable(&iPtr->packageTable, JIX_STRING_KEYS);
    iPtr->emptyObjPtr = Jix_NewObj();
    Jix_IncrRefCount(iPtr->emptyObjPtr);
    JixInitInterpVars(iPtr);
    iPtr->flags |= EXPR_INITIALIZED;
    return reinterpret_cast<Jix_Interp *>(iPtr);
}

int Jix_InterpDeleted(Jix_Interp *interp) {
    return (reinterpret_cast<Interp *>(interp)->flags & DELETED) != 0;
}

void Jix_DeleteInterp(Jix_Interp *interp) {
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    if (iPtr->flags & DELETED) {
        return;
    }
    iPtr->flags |= DELETED;
    JixDeleteInterpVars(iPtr);
    Jix_FreeResult(interp);
    iPtr->result = nullptr;
    Jix_DecrRefCount(iPtr->objResultPtr);
    iPtr->objResultPtr = nullptr;
    ckfree(iPtr->returnErrorInfo);
    ckfree(iPtr->returnErrorCode);
    ckfree(iPtr->appendResult);
    Jix_DeleteHashTable(&iPtr->mathFuncs);
    Jix_DeleteHashTable(&iPtr->packageTable);
    Jix_DecrRefCount(iPtr->emptyObjPtr);
    ckfree(reinterpret_cast<char *>(iPtr));
}

} // extern "C"
