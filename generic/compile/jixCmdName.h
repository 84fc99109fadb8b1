/*
 * jixCmdName.h --
 *
 *	Private to the compile folder: the record a "cmdName" value keeps of
 *	the command it resolved to, and its validity check, inline: the
 *	engine checks the cache of every invoked name itself and calls
 *	Jix_GetCommandFromObj only when the cache is missing or stale.
 *	jixCmdName.cpp owns the records.
 */

#ifndef JIX_CMD_NAME_H
#define JIX_CMD_NAME_H

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"

/* Shared by values that were duplicated from one another. */
struct JixCachedCommandRef {
    Command *cmdPtr; /* holds one reference on the command */
    Namespace *refNsPtr;
    int refNsId;
    int refNsCmdEpoch;
    int cmdEpoch;
    int refCount;
};

inline JixCachedCommandRef *JixCachedRefOf(const Jix_Obj *objPtr) {
    return static_cast<JixCachedCommandRef *>(
        objPtr->internalRep.twoPtrValue.ptr1);
}

/*
 * The cached command when it is still the one the name means here: in
 * the namespace where it was resolved, that namespace unchanged, and the
 * command itself not deleted, hidden or renamed since.
 */
inline Command *JixValidCachedCommand(Jix_Interp *interp,
                                      const Jix_Obj *objPtr) {
    if (objPtr->typePtr != &jixCmdNameType) {
        return nullptr;
    }
    const JixCachedCommandRef *refPtr = JixCachedRefOf(objPtr);
    if (refPtr == nullptr) {
        return nullptr;
    }
    Interp *iPtr = AsInterp(interp);
    Namespace *nsPtr = iPtr->varFramePtr ? iPtr->varFramePtr->ns
                                         : iPtr->globalNs;
    JIX_ASSERT(refPtr->cmdPtr->refCount > 0); /* the cache holds one */
    if (refPtr->refNsPtr == nsPtr && refPtr->refNsId == nsPtr->nsId &&
        refPtr->refNsCmdEpoch == nsPtr->cmdRefEpoch &&
        refPtr->cmdEpoch == refPtr->cmdPtr->cmdEpoch) {
        return refPtr->cmdPtr;
    }
    return nullptr;
}

#endif /* JIX_CMD_NAME_H */
