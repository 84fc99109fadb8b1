/*
 * jixInterpCmd.cpp --
 *
 *	Child interpreters, aliases and safe interpreters: the bookkeeping
 *	record every interpreter carries (InterpInfo), the `interp` command,
 *	the command that stands for each child in its master, aliases between
 *	interpreters, the safe transformation, channel sharing, and the public
 *	functions for all of these.
 *
 *	Invariants:
 *	- A child is always deleted through its command in the master: the
 *	  command's delete callback removes the child's slaveTable entry and
 *	  deletes the interpreter; an interpreter deleted directly deletes that
 *	  command itself (with slaveInterp cleared so it is not deleted twice).
 *	- Every alias has an entry in the aliasTable of the interpreter that
 *	  defines it and one in the targetTable of its target; the alias
 *	  command's delete callback removes both. A dying target deletes every
 *	  alias command that points at it, so no alias outlives its target.
 *	- Code that runs a script in another interpreter holds that interpreter
 *	  (Jix_Preserve) and copies out of an Alias record what it needs before
 *	  the call: the call may delete the alias, or the interpreter.
 */

#include "jixInt.h"
#include "interp/jixChild.h"
#include "interp/jixInterpGuards.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"
#include "compile/jixCompile.h"
#include "startup/jixStartup.h"
#include "files/jixFile.h"
#include "platform/jixPlatform.h"

#include <stdint.h>
#include <stdio.h>

#include <initializer_list>


using jixinterp::ObjRef;
using jixinterp::PreserveGuard;

namespace {

struct Alias {
    Jix_Obj *namePtr;
    Jix_Interp *targetInterp;
    Jix_Obj *prefixPtr;
    Jix_Command slaveCmd;
    Jix_HashEntry *aliasEntryPtr;
    Jix_HashEntry *targetEntryPtr;
};

struct AliasTarget {
    Jix_Command slaveCmd;
    Jix_Interp *slaveInterp;
};

struct Master {
    Jix_HashTable slaveTable;
    Jix_HashTable targetTable;
};

struct Slave {
    Jix_Interp *masterInterp;
    Jix_HashEntry *slaveEntryPtr;
    Jix_Interp *slaveInterp;
    Jix_Command interpCmd;
    Jix_HashTable aliasTable;
};

struct InterpInfo {
    Master master;
    Slave slave;
};

/* Process-wide source of targetTable keys. */
int aliasCounter = 0;

inline InterpInfo *Info(Jix_Interp *interp) {
    return static_cast<InterpInfo *>(AsInterp(interp)->interpInfo);
}

inline Command *ToCommand(Jix_Command token) {
    return reinterpret_cast<Command *>(token);
}

void Append(Jix_Interp *interp, const char *a, const char *b = "",
            const char *c = "", const char *d = "", const char *e = "") {
    Jix_AppendResult(interp, a, b, c, d, e, static_cast<char *>(nullptr));
}

int AliasObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                Jix_Obj *const objv[]);
int SlaveObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                Jix_Obj *const objv[]);

/* ------------------------------------------------------------------------
 * Finding interpreters.
 */

/* Walks the path down from interp; NULL (and no message) when it fails. */
Jix_Interp *WalkPath(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Jix_Interp *searchInterp = interp;
    for (int i = 0; i < objc && searchInterp != nullptr; i++) {
        Jix_HashEntry *hPtr = Jix_FindHashEntry(
            &Info(searchInterp)->master.slaveTable, Jix_GetString(objv[i]));
        if (hPtr == nullptr) {
            return nullptr;
        }
        searchInterp = static_cast<Slave *>(Jix_GetHashValue(hPtr))->slaveInterp;
    }
    return searchInterp;
}

Jix_Interp *GetInterp(Jix_Interp *interp, Jix_Obj *pathPtr) {
    int objc;
    Jix_Obj **objv;
    if (Jix_ListObjGetElements(interp, pathPtr, &objc, &objv) != JIX_OK) {
        return nullptr;
    }
    Jix_Interp *found = WalkPath(interp, objc, objv);
    if (found == nullptr) {
        Append(interp, "could not find interpreter \"", Jix_GetString(pathPtr),
               "\"");
    }
    return found;
}

/* The interpreter named by an optional path argument at objv[2]. */
Jix_Interp *OptionalPathInterp(Jix_Interp *interp, int objc,
                               Jix_Obj *const objv[]) {
    if (objc == 2) {
        return interp;
    }
    if (objc == 3) {
        return GetInterp(interp, objv[2]);
    }
    Jix_WrongNumArgs(interp, 2, objv, "?path?");
    return nullptr;
}

/* ------------------------------------------------------------------------
 * Aliases.
 */

void DeleteAliasRecord(Alias *aliasPtr) {
    Jix_DecrRefCount(aliasPtr->namePtr);
    Jix_DecrRefCount(aliasPtr->prefixPtr);
    if (aliasPtr->aliasEntryPtr != nullptr) {
        Jix_DeleteHashEntry(aliasPtr->aliasEntryPtr);
    }
    if (aliasPtr->targetEntryPtr != nullptr) {
        Jix_Free(static_cast<char *>(Jix_GetHashValue(aliasPtr->targetEntryPtr)));
        Jix_DeleteHashEntry(aliasPtr->targetEntryPtr);
    }
    Jix_Free(reinterpret_cast<char *>(aliasPtr));
}

void AliasObjCmdDeleteProc(ClientData clientData) {
    DeleteAliasRecord(static_cast<Alias *>(clientData));
}

/* Enters the alias in its aliasTable, replacing an older alias of the name. */
void EnterAliasName(Jix_Interp *slaveInterp, Alias *aliasPtr) {
    Jix_HashTable *tablePtr = &Info(slaveInterp)->slave.aliasTable;
    const char *name = Jix_GetString(aliasPtr->namePtr);
    for (;;) {
        int isNew;
        Jix_HashEntry *hPtr = Jix_CreateHashEntry(tablePtr, name, &isNew);
        if (isNew) {
            Jix_SetHashValue(hPtr, aliasPtr);
            aliasPtr->aliasEntryPtr = hPtr;
            return;
        }
        Alias *oldPtr = static_cast<Alias *>(Jix_GetHashValue(hPtr));
        /* A command already being deleted leaves its entry: drop it here. */
        oldPtr->aliasEntryPtr = nullptr;
        Jix_DeleteHashEntry(hPtr);
        Jix_DeleteCommandFromToken(slaveInterp, oldPtr->slaveCmd);
    }
}

void EnterAliasTarget(Jix_Interp *slaveInterp, Alias *aliasPtr) {
    Jix_HashTable *tablePtr = &Info(aliasPtr->targetInterp)->master.targetTable;
    AliasTarget *targetPtr =
        reinterpret_cast<AliasTarget *>(Jix_Alloc(sizeof(AliasTarget)));
    targetPtr->slaveCmd = aliasPtr->slaveCmd;
    targetPtr->slaveInterp = slaveInterp;
    int isNew = 0;
    Jix_HashEntry *hPtr = nullptr;
    while (!isNew) {
        hPtr = Jix_CreateHashEntry(
            tablePtr, reinterpret_cast<char *>((intptr_t)aliasCounter), &isNew);
        aliasCounter++;
    }
    Jix_SetHashValue(hPtr, targetPtr);
    aliasPtr->targetEntryPtr = hPtr;
}

int AliasCreate(Jix_Interp *interp, Jix_Interp *slaveInterp,
                Jix_Interp *masterInterp, Jix_Obj *namePtr,
                Jix_Obj *targetNamePtr, int objc, Jix_Obj *const objv[]) {
    Alias *aliasPtr = reinterpret_cast<Alias *>(Jix_Alloc(sizeof(Alias)));
    memset(aliasPtr, 0, sizeof(Alias));
    aliasPtr->namePtr = namePtr;
    Jix_IncrRefCount(namePtr);
    aliasPtr->targetInterp = masterInterp;
    aliasPtr->prefixPtr = Jix_NewListObj(1, &targetNamePtr);
    for (int i = 0; i < objc; i++) {
        Jix_ListObjAppendElement(nullptr, aliasPtr->prefixPtr, objv[i]);
    }
    Jix_IncrRefCount(aliasPtr->prefixPtr);

    aliasPtr->slaveCmd =
        Jix_CreateObjCommand(slaveInterp, Jix_GetString(namePtr), AliasObjCmd,
                             aliasPtr, AliasObjCmdDeleteProc);
    if (JixPreventAliasLoop(interp, slaveInterp, aliasPtr->slaveCmd) !=
        JIX_OK) {
        Command *cmdPtr = ToCommand(aliasPtr->slaveCmd);
        cmdPtr->objClientData = nullptr;
        cmdPtr->deleteProc = nullptr;
        cmdPtr->deleteData = nullptr;
        Jix_DeleteCommandFromToken(slaveInterp, aliasPtr->slaveCmd);
        DeleteAliasRecord(aliasPtr);
        return JIX_ERROR;
    }
    EnterAliasName(slaveInterp, aliasPtr);
    EnterAliasTarget(slaveInterp, aliasPtr);
    Jix_SetObjResult(interp, aliasPtr->namePtr);
    return JIX_OK;
}

Alias *FindAlias(Jix_Interp *slaveInterp, const char *name) {
    Jix_HashEntry *hPtr =
        Jix_FindHashEntry(&Info(slaveInterp)->slave.aliasTable, name);
    return hPtr != nullptr ? static_cast<Alias *>(Jix_GetHashValue(hPtr))
                           : nullptr;
}

int AliasDescribe(Jix_Interp *interp, Jix_Interp *slaveInterp,
                  Jix_Obj *namePtr) {
    Alias *aliasPtr = FindAlias(slaveInterp, Jix_GetString(namePtr));
    if (aliasPtr != nullptr) {
        Jix_SetObjResult(interp, aliasPtr->prefixPtr);
    }
    return JIX_OK;
}

int AliasDelete(Jix_Interp *interp, Jix_Interp *slaveInterp,
                Jix_Obj *namePtr) {
    Alias *aliasPtr = FindAlias(slaveInterp, Jix_GetString(namePtr));
    if (aliasPtr == nullptr) {
        Append(interp, "alias \"", Jix_GetString(namePtr), "\" not found");
        return JIX_ERROR;
    }
    Jix_DeleteCommandFromToken(slaveInterp, aliasPtr->slaveCmd);
    return JIX_OK;
}

int AliasList(Jix_Interp *interp, Jix_Interp *slaveInterp) {
    Jix_Obj *listPtr = Jix_NewObj();
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr =
             Jix_FirstHashEntry(&Info(slaveInterp)->slave.aliasTable, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Alias *aliasPtr = static_cast<Alias *>(Jix_GetHashValue(hPtr));
        Jix_ListObjAppendElement(nullptr, listPtr, aliasPtr->namePtr);
    }
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

/* Turns a stray code at the target's outermost level into an error. */
int OutermostCode(Jix_Interp *targetInterp, int code) {
    if (code == JIX_RETURN) {
        code = JixUpdateReturnInfo(AsInterp(targetInterp));
    }
    if (code == JIX_OK || code == JIX_ERROR) {
        return code;
    }
    Jix_ResetResult(targetInterp);
    if (code == JIX_BREAK) {
        Jix_AppendResult(targetInterp, "invoked \"break\" outside of a loop",
                         static_cast<char *>(nullptr));
    } else if (code == JIX_CONTINUE) {
        Jix_AppendResult(targetInterp,
                         "invoked \"continue\" outside of a loop",
                         static_cast<char *>(nullptr));
    } else {
        char buf[64];
        snprintf(buf, sizeof buf, "command returned bad code: %d", code);
        Jix_AppendResult(targetInterp, buf, static_cast<char *>(nullptr));
    }
    return JIX_ERROR;
}

int AliasObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                Jix_Obj *const objv[]) {
    Alias *aliasPtr = static_cast<Alias *>(clientData);
    /* The call may delete the alias: nothing below reads the record. */
    Jix_Interp *targetInterp = aliasPtr->targetInterp;
    int prefixc;
    Jix_Obj **prefixv;
    Jix_ListObjGetElements(nullptr, aliasPtr->prefixPtr, &prefixc, &prefixv);
    ObjRef words(Jix_NewListObj(prefixc, prefixv));
    if (objc > 1) {
        Jix_ListObjReplace(nullptr, words.get(), prefixc, 0, objc - 1,
                           objv + 1);
    }
    int wordc;
    Jix_Obj **wordv;
    Jix_ListObjGetElements(nullptr, words.get(), &wordc, &wordv);

    PreserveGuard hold(targetInterp);
    Interp *tPtr = AsInterp(targetInterp);
    tPtr->numLevels++;
    Jix_ResetResult(targetInterp);
    Jix_AllowExceptions(targetInterp);
    int code = JixLimitEnter(targetInterp);
    if (code == JIX_OK) {
        code = JixObjInvoke(targetInterp, wordc, wordv,
                            JIX_INVOKE_NO_TRACEBACK);
    }
    code = JixLimitLeave(targetInterp, code);
    tPtr->numLevels--;
    if (tPtr->numLevels == 0) {
        code = OutermostCode(targetInterp, code);
    }
    JixTransferResult(targetInterp, code, interp);
    return code;
}

/* ------------------------------------------------------------------------
 * Work done in a child on behalf of its master.
 */

int SlaveEval(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
              Jix_Obj *const objv[]) {
    PreserveGuard hold(slaveInterp);
    Jix_AllowExceptions(slaveInterp);
    ObjRef script(objc == 1 ? objv[0] : Jix_ConcatObj(objc, objv));
    int code = JixLimitEnter(slaveInterp);
    if (code == JIX_OK) {
        code = Jix_EvalObjEx(slaveInterp, script.get(), 0);
    }
    code = JixLimitLeave(slaveInterp, code);
    JixTransferResult(slaveInterp, code, interp);
    return code;
}

/* expose and hide: the same checks, the names taken in opposite order. */
using HideExposeProc = int (*)(Jix_Interp *, const char *, const char *);

int SlaveHideOrExpose(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                      Jix_Obj *const objv[], const char *verb,
                      HideExposeProc proc) {
    if (Jix_IsSafe(interp)) {
        Jix_AppendResult(interp, "permission denied: safe interpreter cannot ",
                         verb, " commands", nullptr);
        return JIX_ERROR;
    }
    const char *from = Jix_GetString(objv[0]);
    const char *to = Jix_GetString(objv[objc == 2 ? 1 : 0]);
    if (proc(slaveInterp, from, to) != JIX_OK) {
        JixTransferResult(slaveInterp, JIX_ERROR, interp);
        return JIX_ERROR;
    }
    return JIX_OK;
}

int SlaveExpose(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                Jix_Obj *const objv[]) {
    return SlaveHideOrExpose(interp, slaveInterp, objc, objv, "expose",
                             Jix_ExposeCommand);
}

int SlaveHide(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
              Jix_Obj *const objv[]) {
    return SlaveHideOrExpose(interp, slaveInterp, objc, objv, "hide",
                             Jix_HideCommand);
}

int SlaveHidden(Jix_Interp *interp, Jix_Interp *slaveInterp) {
    Jix_Obj *listPtr = Jix_NewObj();
    Jix_HashTable *tablePtr = AsInterp(slaveInterp)->hiddenCommands;
    if (tablePtr != nullptr) {
        Jix_HashSearch search;
        for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
             hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
            Jix_ListObjAppendElement(
                nullptr, listPtr,
                Jix_NewStringObj(Jix_GetHashKey(tablePtr, hPtr), -1));
        }
    }
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

/*
 * The option scan of invokehidden, then the call. objv starts at the
 * first word after the path (or after the subcommand of a child command);
 * usage is the text of the wrong-arguments message.
 */
int SlaveInvokeHidden(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                      Jix_Obj *const objv[], int usageSkip,
                      Jix_Obj *const usageObjv[], const char *usage) {
    static const char *const options[] = {"-global", "--", nullptr};
    bool global = false;
    int i = 0;
    while (i < objc && Jix_GetString(objv[i])[0] == '-') {
        int index;
        if (Jix_GetIndexFromObj(interp, objv[i], options, "option", 0,
                                &index) != JIX_OK) {
            return JIX_ERROR;
        }
        i++;
        if (index == 1) {
            break;
        }
        global = true;
    }
    if (i >= objc) {
        Jix_WrongNumArgs(interp, usageSkip, usageObjv, usage);
        return JIX_ERROR;
    }
    if (Jix_IsSafe(interp)) {
        Jix_SetResult(interp,
                      const_cast<char *>("not allowed to invoke hidden "
                                         "commands from safe interpreter"),
                      JIX_STATIC);
        return JIX_ERROR;
    }
    PreserveGuard hold(slaveInterp);
    Jix_AllowExceptions(slaveInterp);
    int code = JixLimitEnter(slaveInterp);
    if (code == JIX_OK) {
        code = global ? JixObjInvokeGlobal(slaveInterp, objc - i, objv + i,
                                           JIX_INVOKE_HIDDEN)
                      : JixObjInvoke(slaveInterp, objc - i, objv + i,
                                     JIX_INVOKE_HIDDEN);
    }
    code = JixLimitLeave(slaveInterp, code);
    JixTransferResult(slaveInterp, code, interp);
    return code;
}

int SlaveMarkTrusted(Jix_Interp *interp, Jix_Interp *slaveInterp) {
    if (Jix_IsSafe(interp)) {
        Append(interp, "permission denied: safe interpreter cannot mark "
                       "trusted");
        return JIX_ERROR;
    }
    AsInterp(slaveInterp)->flags &= ~SAFE_INTERP;
    return JIX_OK;
}

void SetBoolResult(Jix_Interp *interp, int value) {
    Jix_SetObjResult(interp, Jix_NewIntObj(value));
}

/* ------------------------------------------------------------------------
 * Creating and deleting children.
 */

void SlaveObjCmdDeleteProc(ClientData clientData) {
    Jix_Interp *slaveInterp = static_cast<Jix_Interp *>(clientData);
    Slave *slavePtr = &Info(slaveInterp)->slave;
    if (slavePtr->slaveEntryPtr != nullptr) {
        Jix_DeleteHashEntry(slavePtr->slaveEntryPtr);
        slavePtr->slaveEntryPtr = nullptr;
    }
    slavePtr->interpCmd = nullptr;
    if (slavePtr->slaveInterp != nullptr) {
        Jix_DeleteInterp(slavePtr->slaveInterp);
    }
}

Jix_Interp *CreateSlave(Jix_Interp *interp, Jix_Obj *pathPtr, int safe) {
    int objc;
    Jix_Obj **objv;
    if (Jix_ListObjGetElements(interp, pathPtr, &objc, &objv) != JIX_OK) {
        return nullptr;
    }
    Jix_Interp *masterInterp = interp;
    Jix_DString name;
    Jix_DStringInit(&name);
    if (objc < 2) {
        Jix_DStringAppend(&name, Jix_GetString(pathPtr), -1);
    } else {
        Jix_DStringAppend(&name, Jix_GetString(objv[objc - 1]), -1);
        ObjRef masterPath(Jix_NewListObj(objc - 1, objv));
        masterInterp = GetInterp(interp, masterPath.get());
        if (masterInterp == nullptr) {
            Jix_DStringFree(&name);
            return nullptr;
        }
    }
    if (!safe) {
        safe = Jix_IsSafe(masterInterp);
    }
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(
        &Info(masterInterp)->master.slaveTable, Jix_DStringValue(&name), &isNew);
    if (!isNew) {
        Append(interp, "interpreter named \"", Jix_DStringValue(&name),
               "\" already exists, cannot create");
        Jix_DStringFree(&name);
        return nullptr;
    }
    Jix_Interp *slaveInterp = Jix_CreateInterp();
    Slave *slavePtr = &Info(slaveInterp)->slave;
    slavePtr->masterInterp = masterInterp;
    slavePtr->slaveEntryPtr = hPtr;
    slavePtr->slaveInterp = slaveInterp;
    slavePtr->interpCmd =
        Jix_CreateObjCommand(masterInterp, Jix_DStringValue(&name), SlaveObjCmd,
                             slaveInterp, SlaveObjCmdDeleteProc);
    Jix_SetHashValue(hPtr, slavePtr);
    Jix_DStringFree(&name);
    Jix_SetVar(slaveInterp, "jix_interactive", "0", JIX_GLOBAL_ONLY);
    AsInterp(slaveInterp)->maxNestingDepth =
        AsInterp(masterInterp)->maxNestingDepth;
    int code = safe ? Jix_MakeSafe(slaveInterp) : Jix_Init(slaveInterp);
    if (code != JIX_OK) {
        JixTransferResult(slaveInterp, JIX_ERROR, interp);
        Jix_DeleteInterp(slaveInterp);
        return nullptr;
    }
    return slaveInterp;
}

/* Deletes every alias command, anywhere, whose target is this interpreter. */
void DeleteAliasesTargeting(InterpInfo *infoPtr) {
    Jix_HashSearch search;
    Jix_HashEntry *hPtr;
    while ((hPtr = Jix_FirstHashEntry(&infoPtr->master.targetTable,
                                      &search)) != nullptr) {
        AliasTarget *targetPtr = static_cast<AliasTarget *>(Jix_GetHashValue(hPtr));
        Jix_Command slaveCmd = targetPtr->slaveCmd;
        Jix_Interp *slaveInterp = targetPtr->slaveInterp;
        Alias *aliasPtr = static_cast<Alias *>(ToCommand(slaveCmd)->deleteData);
        if (aliasPtr != nullptr) {
            aliasPtr->targetEntryPtr = nullptr;
        }
        Jix_Free(reinterpret_cast<char *>(targetPtr));
        Jix_DeleteHashEntry(hPtr);
        Jix_DeleteCommandFromToken(slaveInterp, slaveCmd);
    }
}

/* Runs at interpreter deletion, after its namespaces are gone. */
void InterpInfoDeleteProc(ClientData clientData, Jix_Interp *interp) {
    InterpInfo *infoPtr = static_cast<InterpInfo *>(clientData);
    if (infoPtr->master.slaveTable.numEntries != 0) {
        Jix_Panic("InterpInfoDeleteProc: still exist commands");
    }
    Jix_DeleteHashTable(&infoPtr->master.slaveTable);
    DeleteAliasesTargeting(infoPtr);
    Jix_DeleteHashTable(&infoPtr->master.targetTable);
    Slave *slavePtr = &infoPtr->slave;
    if (slavePtr->interpCmd != nullptr) {
        slavePtr->slaveInterp = nullptr;
        Jix_DeleteCommandFromToken(slavePtr->masterInterp, slavePtr->interpCmd);
    }
    if (slavePtr->aliasTable.numEntries != 0) {
        Jix_Panic("InterpInfoDeleteProc: still exist aliases");
    }
    Jix_DeleteHashTable(&slavePtr->aliasTable);
    JixLimitForget(interp);
    AsInterp(interp)->interpInfo = nullptr;
    Jix_Free(reinterpret_cast<char *>(infoPtr));
}

/* ------------------------------------------------------------------------
 * Channels.
 */

int MoveChannel(Jix_Interp *interp, Jix_Obj *const objv[], bool transfer) {
    Jix_Interp *srcInterp = GetInterp(interp, objv[2]);
    if (srcInterp == nullptr) {
        return JIX_ERROR;
    }
    Jix_Channel chan = Jix_GetChannel(srcInterp, Jix_GetString(objv[3]), nullptr);
    if (chan == nullptr) {
        JixTransferResult(srcInterp, JIX_OK, interp);
        return JIX_ERROR;
    }
    Jix_Interp *destInterp = GetInterp(interp, objv[4]);
    if (destInterp == nullptr) {
        return JIX_ERROR;
    }
    /* Moving a channel onto itself must not drop its only reference. */
    if (destInterp == srcInterp) {
        return JIX_OK;
    }
    Jix_RegisterChannel(destInterp, chan);
    if (transfer && Jix_UnregisterChannel(srcInterp, chan) != JIX_OK) {
        JixTransferResult(srcInterp, JIX_OK, interp);
        return JIX_ERROR;
    }
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * The `interp` command: one procedure per subcommand, in table order.
 */

using InterpSubProc = int (*)(Jix_Interp *interp, int objc,
                              Jix_Obj *const objv[]);

int InterpAlias(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    constexpr const char *kUsage =
        "slavePath slaveCmd ?masterPath masterCmd? ?args ..?";
    if (objc < 4 || (objc == 5 && Jix_GetString(objv[4])[0] != '\0')) {
        Jix_WrongNumArgs(interp, 2, objv, kUsage);
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    if (slaveInterp == nullptr) {
        return JIX_ERROR;
    }
    if (objc == 4) {
        return AliasDescribe(interp, slaveInterp, objv[3]);
    }
    if (objc == 5) {
        return AliasDelete(interp, slaveInterp, objv[3]);
    }
    Jix_Interp *masterInterp = GetInterp(interp, objv[4]);
    if (masterInterp == nullptr) {
        return JIX_ERROR;
    }
    if (Jix_GetString(objv[5])[0] != '\0') {
        return AliasCreate(interp, slaveInterp, masterInterp, objv[3], objv[5],
                           objc - 6, objv + 6);
    }
    if (objc == 6) {
        return AliasDelete(interp, slaveInterp, objv[3]);
    }
    Jix_WrongNumArgs(interp, 2, objv, kUsage);
    return JIX_ERROR;
}

int InterpAliases(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Jix_Interp *slaveInterp = OptionalPathInterp(interp, objc, objv);
    return slaveInterp ? AliasList(interp, slaveInterp) : JIX_ERROR;
}

int InterpCreate(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    static const char *const options[] = {"-safe", "--", nullptr};
    int safe = Jix_IsSafe(interp);
    bool scanning = true;
    Jix_Obj *pathPtr = nullptr;
    for (int i = 2; i < objc; i++) {
        if (scanning && Jix_GetString(objv[i])[0] == '-') {
            int index;
            if (Jix_GetIndexFromObj(interp, objv[i], options, "option", 0,
                                    &index) != JIX_OK) {
                return JIX_ERROR;
            }
            if (index == 0) {
                safe = 1;
                continue;
            }
            scanning = false;
            if (++i == objc) {
                break;
            }
        }
        if (pathPtr != nullptr) {
            Jix_WrongNumArgs(interp, 2, objv, "?-safe? ?--? ?path?");
            return JIX_ERROR;
        }
        pathPtr = objv[i];
    }
    ObjRef generated;
    if (pathPtr == nullptr) {
        for (int n = 0;; n++) {
            char buf[32];
            snprintf(buf, sizeof buf, "interp%d", n);
            Jix_CmdInfo info;
            if (!Jix_GetCommandInfo(interp, buf, &info)) {
                generated.reset(Jix_NewStringObj(buf, -1));
                pathPtr = generated.get();
                break;
            }
        }
    }
    if (CreateSlave(interp, pathPtr, safe) == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, pathPtr);
    return JIX_OK;
}

int InterpDelete(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    for (int i = 2; i < objc; i++) {
        Jix_Interp *slaveInterp = GetInterp(interp, objv[i]);
        if (slaveInterp == nullptr) {
            return JIX_ERROR;
        }
        if (slaveInterp == interp) {
            Jix_ResetResult(interp);
            Append(interp, "cannot delete the current interpreter");
            return JIX_ERROR;
        }
        Slave *slavePtr = &Info(slaveInterp)->slave;
        Jix_DeleteCommandFromToken(slavePtr->masterInterp, slavePtr->interpCmd);
    }
    return JIX_OK;
}

int InterpEval(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 4) {
        Jix_WrongNumArgs(interp, 2, objv, "path arg ?arg ...?");
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    return slaveInterp ? SlaveEval(interp, slaveInterp, objc - 3, objv + 3)
                       : JIX_ERROR;
}

int InterpExists(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc > 3) {
        Jix_WrongNumArgs(interp, 2, objv, "?path?");
        return JIX_ERROR;
    }
    bool exists = objc == 2 || GetInterp(interp, objv[2]) != nullptr;
    Jix_ResetResult(interp);
    SetBoolResult(interp, exists);
    return JIX_OK;
}

int InterpExpose(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 4 || objc > 5) {
        Jix_WrongNumArgs(interp, 2, objv, "path hiddenCmdName ?cmdName?");
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    return slaveInterp ? SlaveExpose(interp, slaveInterp, objc - 3, objv + 3)
                       : JIX_ERROR;
}

int InterpHide(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 4 || objc > 5) {
        Jix_WrongNumArgs(interp, 2, objv, "path cmdName ?hiddenCmdName?");
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    return slaveInterp ? SlaveHide(interp, slaveInterp, objc - 3, objv + 3)
                       : JIX_ERROR;
}

int InterpHidden(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Jix_Interp *slaveInterp = OptionalPathInterp(interp, objc, objv);
    return slaveInterp ? SlaveHidden(interp, slaveInterp) : JIX_ERROR;
}

int InterpIsSafe(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Jix_Interp *slaveInterp = OptionalPathInterp(interp, objc, objv);
    if (slaveInterp == nullptr) {
        return JIX_ERROR;
    }
    SetBoolResult(interp, Jix_IsSafe(slaveInterp));
    return JIX_OK;
}

int InterpInvokeHidden(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    constexpr const char *kUsage = "path ?-global? ?--? cmd ?arg ..?";
    if (objc < 4) {
        Jix_WrongNumArgs(interp, 2, objv, kUsage);
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    if (slaveInterp == nullptr) {
        return JIX_ERROR;
    }
    return SlaveInvokeHidden(interp, slaveInterp, objc - 3, objv + 3, 2, objv,
                             kUsage);
}

int InterpMarkTrusted(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "path");
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    return slaveInterp ? SlaveMarkTrusted(interp, slaveInterp) : JIX_ERROR;
}

int InterpSlaves(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Jix_Interp *slaveInterp = OptionalPathInterp(interp, objc, objv);
    if (slaveInterp == nullptr) {
        return JIX_ERROR;
    }
    Jix_Obj *listPtr = Jix_NewObj();
    Jix_HashTable *tablePtr = &Info(slaveInterp)->master.slaveTable;
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Jix_ListObjAppendElement(
            nullptr, listPtr,
            Jix_NewStringObj(Jix_GetHashKey(tablePtr, hPtr), -1));
    }
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

int InterpShare(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 5) {
        Jix_WrongNumArgs(interp, 2, objv, "srcPath channelId destPath");
        return JIX_ERROR;
    }
    return MoveChannel(interp, objv, false);
}

int InterpTarget(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 4) {
        Jix_WrongNumArgs(interp, 2, objv, "path alias");
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    if (slaveInterp == nullptr) {
        return JIX_ERROR;
    }
    const char *aliasName = Jix_GetString(objv[3]);
    const char *path = Jix_GetString(objv[2]);
    Alias *aliasPtr = FindAlias(slaveInterp, aliasName);
    if (aliasPtr == nullptr) {
        Append(interp, "alias \"", aliasName, "\" in path \"", path,
               "\" not found");
        return JIX_ERROR;
    }
    if (Jix_GetInterpPath(interp, aliasPtr->targetInterp) != JIX_OK) {
        Jix_ResetResult(interp);
        Append(interp, "target interpreter for alias \"", aliasName,
               "\" in path \"", path, "\" is not my descendant");
        return JIX_ERROR;
    }
    return JIX_OK;
}

int InterpTransfer(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 5) {
        Jix_WrongNumArgs(interp, 2, objv, "srcPath channelId destPath");
        return JIX_ERROR;
    }
    return MoveChannel(interp, objv, true);
}

int InterpLimit(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 2, objv, "path ?limitType? ?value?");
        return JIX_ERROR;
    }
    Jix_Interp *slaveInterp = GetInterp(interp, objv[2]);
    if (slaveInterp == nullptr) {
        return JIX_ERROR;
    }
    if (slaveInterp == interp) {
        Append(interp, "limits apply to child interpreters only");
        return JIX_ERROR;
    }
    return JixLimitCmd(interp, slaveInterp, objc - 3, objv + 3, objv);
}

struct InterpSub {
    const char *name;
    InterpSubProc proc;
};

/* The documented order; `limit` is this system's own addition, at the end. */
constexpr InterpSub kInterpSubs[] = {
    {"alias", InterpAlias},
    {"aliases", InterpAliases},
    {"create", InterpCreate},
    {"delete", InterpDelete},
    {"eval", InterpEval},
    {"exists", InterpExists},
    {"expose", InterpExpose},
    {"hide", InterpHide},
    {"hidden", InterpHidden},
    {"issafe", InterpIsSafe},
    {"invokehidden", InterpInvokeHidden},
    {"marktrusted", InterpMarkTrusted},
    {"slaves", InterpSlaves},
    {"share", InterpShare},
    {"target", InterpTarget},
    {"transfer", InterpTransfer},
    {"limit", InterpLimit},
};

template <typename Row, size_t N>
const char *const *NameTable(const Row (&rows)[N]) {
    static const char *names[N + 1];
    if (names[0] == nullptr) {
        for (size_t i = 0; i < N; i++) {
            names[i] = rows[i].name;
        }
    }
    return names;
}

int InterpObjCmd(ClientData, Jix_Interp *interp, int objc,
                 Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "cmd ?arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], NameTable(kInterpSubs), "option",
                            0, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    return kInterpSubs[index].proc(interp, objc, objv);
}

/* ------------------------------------------------------------------------
 * The command that stands for a child in its master.
 */

using SlaveSubProc = int (*)(Jix_Interp *interp, Jix_Interp *slaveInterp,
                             int objc, Jix_Obj *const objv[]);

int SlaveAliasSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                  Jix_Obj *const objv[]) {
    if (objc == 3) {
        return AliasDescribe(interp, slaveInterp, objv[2]);
    }
    if (objc >= 4 && Jix_GetString(objv[3])[0] != '\0') {
        return AliasCreate(interp, slaveInterp, interp, objv[2], objv[3],
                           objc - 4, objv + 4);
    }
    if (objc == 4) {
        return AliasDelete(interp, slaveInterp, objv[2]);
    }
    Jix_WrongNumArgs(interp, 2, objv, "aliasName ?targetName? ?args..?");
    return JIX_ERROR;
}

int SlaveAliasesSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int,
                    Jix_Obj *const[]) {
    return AliasList(interp, slaveInterp);
}

int SlaveEvalSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                 Jix_Obj *const objv[]) {
    return SlaveEval(interp, slaveInterp, objc - 2, objv + 2);
}

int SlaveExposeSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                   Jix_Obj *const objv[]) {
    return SlaveExpose(interp, slaveInterp, objc - 2, objv + 2);
}

int SlaveHideSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int objc,
                 Jix_Obj *const objv[]) {
    return SlaveHide(interp, slaveInterp, objc - 2, objv + 2);
}

int SlaveHiddenSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int,
                   Jix_Obj *const[]) {
    return SlaveHidden(interp, slaveInterp);
}

int SlaveIsSafeSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int,
                   Jix_Obj *const[]) {
    SetBoolResult(interp, Jix_IsSafe(slaveInterp));
    return JIX_OK;
}

int SlaveInvokeHiddenSub(Jix_Interp *interp, Jix_Interp *slaveInterp,
                         int objc, Jix_Obj *const objv[]) {
    return SlaveInvokeHidden(interp, slaveInterp, objc - 2, objv + 2, 2, objv,
                             "?-global? ?--? cmd ?arg ..?");
}

int SlaveMarkTrustedSub(Jix_Interp *interp, Jix_Interp *slaveInterp, int,
                        Jix_Obj *const[]) {
    return SlaveMarkTrusted(interp, slaveInterp);
}

/* A subcommand with the word counts it takes (maxObjc -1: no upper
 * bound) and its usage; those with minObjc 0 check their own words. */
struct SlaveSub {
    const char *name;
    SlaveSubProc proc;
    int minObjc;
    int maxObjc;
    const char *usage;
};

constexpr SlaveSub kSlaveSubs[] = {
    {"alias", SlaveAliasSub, 0, -1, nullptr},
    {"aliases", SlaveAliasesSub, 0, -1, nullptr},
    {"eval", SlaveEvalSub, 3, -1, "arg ?arg ...?"},
    {"expose", SlaveExposeSub, 3, 4, "hiddenCmdName ?cmdName?"},
    {"hide", SlaveHideSub, 3, 4, "cmdName ?hiddenCmdName?"},
    {"hidden", SlaveHiddenSub, 2, 2, nullptr},
    {"issafe", SlaveIsSafeSub, 0, -1, nullptr},
    {"invokehidden", SlaveInvokeHiddenSub, 0, -1, nullptr},
    {"marktrusted", SlaveMarkTrustedSub, 2, 2, nullptr},
};

int SlaveObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                Jix_Obj *const objv[]) {
    Jix_Interp *slaveInterp = static_cast<Jix_Interp *>(clientData);
    if (slaveInterp == nullptr) {
        Jix_Panic("SlaveObjCmd: interpreter has been deleted");
    }
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "cmd ?arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], NameTable(kSlaveSubs), "option",
                            0, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    const SlaveSub &sub = kSlaveSubs[index];
    if (objc < sub.minObjc || (sub.maxObjc >= 0 && objc > sub.maxObjc)) {
        Jix_WrongNumArgs(interp, 2, objv, sub.usage);
        return JIX_ERROR;
    }
    return sub.proc(interp, slaveInterp, objc, objv);
}

} // namespace

extern "C" {

int JixInterpInit(Jix_Interp *interp) {
    InterpInfo *infoPtr =
        reinterpret_cast<InterpInfo *>(Jix_Alloc(sizeof(InterpInfo)));
    Jix_InitHashTable(&infoPtr->master.slaveTable, JIX_STRING_KEYS);
    Jix_InitHashTable(&infoPtr->master.targetTable, JIX_ONE_WORD_KEYS);
    infoPtr->slave.masterInterp = nullptr;
    infoPtr->slave.slaveEntryPtr = nullptr;
    infoPtr->slave.slaveInterp = interp;
    infoPtr->slave.interpCmd = nullptr;
    Jix_InitHashTable(&infoPtr->slave.aliasTable, JIX_STRING_KEYS);
    AsInterp(interp)->interpInfo = infoPtr;
    Jix_CreateObjCommand(interp, "interp", InterpObjCmd, nullptr, nullptr);
    Jix_CallWhenDeleted(interp, InterpInfoDeleteProc, infoPtr);
    return JIX_OK;
}

int JixPreventAliasLoop(Jix_Interp *interp, Jix_Interp *cmdInterp,
                        Jix_Command cmd) {
    (void)cmdInterp;
    Command *cmdPtr = ToCommand(cmd);
    if (cmdPtr->objProc != AliasObjCmd) {
        return JIX_OK;
    }
    Alias *aliasPtr = static_cast<Alias *>(cmdPtr->objClientData);
    Alias *nextAliasPtr = aliasPtr;
    for (;;) {
        Jix_Obj *cmdNamePtr;
        Jix_ListObjIndex(nullptr, nextAliasPtr->prefixPtr, 0, &cmdNamePtr);
        Jix_Interp *targetInterp = nextAliasPtr->targetInterp;
        Command *aliasCmdPtr = ToCommand(Jix_FindCommand(
            targetInterp, Jix_GetString(cmdNamePtr),
            AsInterp(targetInterp)->globalNs, 0));
        if (aliasCmdPtr == nullptr) {
            return JIX_OK;
        }
        if (aliasCmdPtr == cmdPtr) {
            Append(interp, "cannot define or rename alias \"",
                   Jix_GetString(aliasPtr->namePtr), "\": would create a loop");
            return JIX_ERROR;
        }
        if (aliasCmdPtr->objProc != AliasObjCmd) {
            return JIX_OK;
        }
        nextAliasPtr = static_cast<Alias *>(aliasCmdPtr->objClientData);
    }
}

Jix_Interp *Jix_CreateSlave(Jix_Interp *interp, const char *slaveName,
                            int isSafe) {
    ObjRef pathPtr(Jix_NewStringObj(slaveName, -1));
    return CreateSlave(interp, pathPtr.get(), isSafe);
}

Jix_Interp *Jix_GetSlave(Jix_Interp *interp, const char *slaveName) {
    ObjRef pathPtr(Jix_NewStringObj(slaveName, -1));
    return GetInterp(interp, pathPtr.get());
}

Jix_Interp *Jix_GetMaster(Jix_Interp *interp) {
    if (interp == nullptr || Info(interp) == nullptr) {
        return nullptr;
    }
    return Info(interp)->slave.masterInterp;
}

int Jix_GetInterpPath(Jix_Interp *askingInterp, Jix_Interp *slaveInterp) {
    if (askingInterp == slaveInterp) {
        return JIX_OK;
    }
    if (slaveInterp == nullptr) {
        return JIX_ERROR;
    }
    Slave *slavePtr = &Info(slaveInterp)->slave;
    if (slavePtr->masterInterp == nullptr || slavePtr->slaveEntryPtr == nullptr) {
        return JIX_ERROR;
    }
    if (Jix_GetInterpPath(askingInterp, slavePtr->masterInterp) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_AppendElement(askingInterp,
                      Jix_GetHashKey(&Info(slavePtr->masterInterp)->master.slaveTable,
                                     slavePtr->slaveEntryPtr));
    return JIX_OK;
}

int Jix_CreateAlias(Jix_Interp *slaveInterp, const char *slaveCmd,
                    Jix_Interp *targetInterp, const char *targetCmd, int argc,
                    const char *const *argv) {
    ObjRef namePtr(Jix_NewStringObj(slaveCmd, -1));
    ObjRef targetPtr(Jix_NewStringObj(targetCmd, -1));
    ObjRef argsPtr(Jix_NewListObj(0, nullptr));
    for (int i = 0; i < argc; i++) {
        Jix_ListObjAppendElement(nullptr, argsPtr.get(),
                                 Jix_NewStringObj(argv[i], -1));
    }
    int objc;
    Jix_Obj **objv;
    Jix_ListObjGetElements(nullptr, argsPtr.get(), &objc, &objv);
    return AliasCreate(slaveInterp, slaveInterp, targetInterp, namePtr.get(),
                       targetPtr.get(), objc, objv);
}

int Jix_CreateAliasObj(Jix_Interp *slaveInterp, const char *slaveCmd,
                       Jix_Interp *targetInterp, const char *targetCmd,
                       int objc, Jix_Obj *const objv[]) {
    ObjRef namePtr(Jix_NewStringObj(slaveCmd, -1));
    ObjRef targetPtr(Jix_NewStringObj(targetCmd, -1));
    return AliasCreate(slaveInterp, slaveInterp, targetInterp, namePtr.get(),
                       targetPtr.get(), objc, objv);
}

int Jix_GetAliasObj(Jix_Interp *interp, const char *slaveCmd,
                    Jix_Interp **targetInterpPtr, const char **targetCmdPtr,
                    int *objcPtr, Jix_Obj ***objvPtr) {
    Alias *aliasPtr = FindAlias(interp, slaveCmd);
    if (aliasPtr == nullptr) {
        Append(interp, "alias \"", slaveCmd, "\" not found");
        return JIX_ERROR;
    }
    int objc;
    Jix_Obj **objv;
    Jix_ListObjGetElements(nullptr, aliasPtr->prefixPtr, &objc, &objv);
    if (targetInterpPtr != nullptr) {
        *targetInterpPtr = aliasPtr->targetInterp;
    }
    if (targetCmdPtr != nullptr) {
        *targetCmdPtr = Jix_GetString(objv[0]);
    }
    if (objcPtr != nullptr) {
        *objcPtr = objc - 1;
    }
    if (objvPtr != nullptr) {
        *objvPtr = objv + 1;
    }
    return JIX_OK;
}

int Jix_GetAlias(Jix_Interp *interp, const char *slaveCmd,
                 Jix_Interp **targetInterpPtr, const char **targetCmdPtr,
                 int *argcPtr, const char ***argvPtr) {
    int objc;
    Jix_Obj **objv;
    if (Jix_GetAliasObj(interp, slaveCmd, targetInterpPtr, targetCmdPtr, &objc,
                        &objv) != JIX_OK) {
        return JIX_ERROR;
    }
    if (argcPtr != nullptr) {
        *argcPtr = objc;
    }
    if (argvPtr != nullptr) {
        const char **argv = reinterpret_cast<const char **>(
            Jix_Alloc((unsigned)(sizeof(char *) * (size_t)(objc > 0 ? objc : 1))));
        for (int i = 0; i < objc; i++) {
            argv[i] = Jix_GetString(objv[i]);
        }
        *argvPtr = argv;
    }
    return JIX_OK;
}

int Jix_IsSafe(Jix_Interp *interp) {
    return interp != nullptr && (AsInterp(interp)->flags & SAFE_INTERP) ? 1 : 0;
}

int Jix_MakeSafe(Jix_Interp *interp) {
    /* Hiding a command that is missing is no failure: nothing to undo. */
    (void)JixHideUnsafeCommands(interp);
    AsInterp(interp)->flags |= SAFE_INTERP;
    Jix_UnsetVar(interp, "env", JIX_GLOBAL_ONLY);
    for (const char *key : {"os", "osVersion", "machine", "user"}) {
        Jix_UnsetVar2(interp, "jix_platform", key, JIX_GLOBAL_ONLY);
    }
    for (const char *name : {"jixDefaultLibrary", "jix_library", "jix_pkgPath"}) {
        Jix_UnsetVar(interp, name, JIX_GLOBAL_ONLY);
    }
    for (int type : {JIX_STDIN, JIX_STDOUT, JIX_STDERR}) {
        Jix_Channel chan = Jix_GetStdChannel(type);
        if (chan != nullptr) {
            Jix_UnregisterChannel(interp, chan);
        }
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

} // extern "C"
