/*
 * jixCmdName.cpp --
 *
 *	The "cmdName" object type: a command name that remembers the command
 *	it resolved to, so that invocations skip the hash lookups. The cache
 *	is valid only in the namespace where the name was resolved, while that
 *	namespace (same id) has not changed its command references and the
 *	command has not been deleted, hidden or renamed; each condition has an
 *	epoch or id that the cache records. Literal command names get their
 *	cache at compile time (JixSetCmdNameObj).
 */

#include "jixInt.h"
#include "compile/jixCmdName.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"

namespace {

using CachedCommandRef = JixCachedCommandRef;

inline CachedCommandRef *RefOf(const Jix_Obj *objPtr) {
    return JixCachedRefOf(objPtr);
}

void ReleaseRef(CachedCommandRef *refPtr) {
    if (refPtr == nullptr || --refPtr->refCount > 0) {
        return;
    }
    JixCleanupCommand(refPtr->cmdPtr);
    Jix_Free(reinterpret_cast<char *>(refPtr));
}

void FreeCmdNameInternalRep(Jix_Obj *objPtr) {
    ReleaseRef(RefOf(objPtr));
    objPtr->internalRep.twoPtrValue.ptr1 = nullptr;
    objPtr->typePtr = nullptr;
}

void DupCmdNameInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr) {
    CachedCommandRef *refPtr = RefOf(srcPtr);
    if (refPtr != nullptr) {
        refPtr->refCount++;
    }
    copyPtr->internalRep.twoPtrValue.ptr1 = refPtr;
    copyPtr->internalRep.twoPtrValue.ptr2 = nullptr;
    copyPtr->typePtr = &jixCmdNameType;
}

/* Installs a cache of cmdPtr (or of "no such command") in the value. */
void InstallRef(Jix_Interp *interp, Jix_Obj *objPtr, Command *cmdPtr) {
    CachedCommandRef *refPtr = nullptr;
    if (cmdPtr != nullptr) {
        Namespace *nsPtr = Jix_GetCurrentNamespace(interp);
        cmdPtr->refCount++;
        refPtr = reinterpret_cast<CachedCommandRef *>(
            Jix_Alloc(sizeof(CachedCommandRef)));
        refPtr->cmdPtr = cmdPtr;
        refPtr->refNsPtr = nsPtr;
        refPtr->refNsId = nsPtr->nsId;
        refPtr->refNsCmdEpoch = nsPtr->cmdRefEpoch;
        refPtr->cmdEpoch = cmdPtr->cmdEpoch;
        refPtr->refCount = 1;
    }
    Jix_ObjType *oldTypePtr = objPtr->typePtr;
    if (oldTypePtr != nullptr && oldTypePtr->freeIntRepProc != nullptr) {
        oldTypePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.twoPtrValue.ptr1 = refPtr;
    objPtr->internalRep.twoPtrValue.ptr2 = nullptr;
    objPtr->typePtr = &jixCmdNameType;
}

int SetCmdNameFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    const char *name = Jix_GetString(objPtr);
    Command *cmdPtr =
        reinterpret_cast<Command *>(Jix_FindCommand(interp, name, nullptr, 0));
    InstallRef(interp, objPtr, cmdPtr);
    return JIX_OK;
}

} // namespace

extern "C" {

Jix_ObjType jixCmdNameType = {"cmdName", FreeCmdNameInternalRep,
                              DupCmdNameInternalRep, nullptr,
                              SetCmdNameFromAny};

Jix_Command Jix_GetCommandFromObj(Jix_Interp *interp, Jix_Obj *objPtr) {
    if (Command *cmdPtr = JixValidCachedCommand(interp, objPtr)) {
        return reinterpret_cast<Jix_Command>(cmdPtr);
    }
    SetCmdNameFromAny(interp, objPtr);
    CachedCommandRef *refPtr = RefOf(objPtr);
    return reinterpret_cast<Jix_Command>(refPtr ? refPtr->cmdPtr : nullptr);
}

void JixSetCmdNameObj(Jix_Interp *interp, Jix_Obj *objPtr, Command *cmdPtr) {
    if (objPtr->typePtr == &jixCmdNameType) {
        return;
    }
    /* The name's string must survive the loss of any other form. */
    (void)Jix_GetString(objPtr);
    InstallRef(interp, objPtr, cmdPtr);
}

} // extern "C"
