/*
 * jixProcBody.cpp --
 *
 *	The "procbody" value type: a value whose internal representation is
 *	a ready-made Proc (with its compiled body), as the bytecode loader
 *	hands it to `proc`. Each such value holds one reference to the Proc.
 *	Values get this type only from JixNewProcBodyObj, never by
 *	conversion from text, and their string form is always empty.
 */

#include "jixInt.h"
#include "vars/jixProc.h"

namespace {

inline Proc *ProcOf(const Jix_Obj *objPtr) {
    return static_cast<Proc *>(objPtr->internalRep.otherValuePtr);
}

void ProcBodyFree(Jix_Obj *objPtr) {
    Proc *procPtr = ProcOf(objPtr);
    if (--procPtr->refCount <= 0) {
        JixProcCleanupProc(procPtr);
    }
    objPtr->internalRep.otherValuePtr = nullptr;
    objPtr->typePtr = nullptr;
}

void ProcBodyDup(Jix_Obj *srcPtr, Jix_Obj *dupPtr) {
    Proc *procPtr = ProcOf(srcPtr);
    procPtr->refCount++;
    dupPtr->internalRep.otherValuePtr = procPtr;
    dupPtr->typePtr = &jixProcBodyType;
}

void ProcBodyUpdateString(Jix_Obj *objPtr) {
    Jix_Panic("called ProcBodyUpdateString");
}

int ProcBodySetFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    Jix_Panic("called ProcBodySetFromAny");
    return JIX_ERROR;
}

} // namespace

extern "C" {

Jix_ObjType jixProcBodyType = {"procbody", ProcBodyFree, ProcBodyDup,
                               ProcBodyUpdateString, ProcBodySetFromAny};

Jix_Obj *JixNewProcBodyObj(Proc *procPtr) {
    if (procPtr == nullptr) {
        return nullptr;
    }
    Jix_Obj *objPtr = Jix_NewStringObj("", 0);
    objPtr->internalRep.otherValuePtr = procPtr;
    objPtr->typePtr = &jixProcBodyType;
    procPtr->refCount++;
    return objPtr;
}

} // extern "C"
