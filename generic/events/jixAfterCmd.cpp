/*
 * jixAfterCmd.cpp --
 *
 *	The `after` command: scripts run once after a delay or when the loop
 *	is idle, their identifiers "after#N", cancelling and listing them.
 *	Each interpreter keeps its pending scripts in an association
 *	("jixAfter"), newest first; a record leaves that list before its
 *	script runs, so a script never sees or cancels itself. Identifiers
 *	are numbered for the whole process.
 */

#include "events/jixEventInt.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

struct AfterAssocData;

struct AfterInfo {
    AfterAssocData *assocPtr;
    Jix_Obj *commandPtr; /* one reference held */
    int id;
    int token; /* 0: an idle script */
    AfterInfo *nextPtr;
};

struct AfterAssocData {
    Jix_Interp *interp;
    AfterInfo *firstAfterPtr;
};

constexpr char kAssocKey[] = "jixAfter";
constexpr char kIdPrefix[] = "after#";
constexpr int kIdPrefixLength = sizeof(kIdPrefix) - 1;

int afterId = 0;

void AfterProc(ClientData clientData);

void Unlink(AfterInfo *afterPtr) {
    for (AfterInfo **linkPtr = &afterPtr->assocPtr->firstAfterPtr;
         *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == afterPtr) {
            *linkPtr = afterPtr->nextPtr;
            return;
        }
    }
}

/* Stops whatever would run the record's script and frees the record. */
void CancelAndFree(AfterInfo *afterPtr) {
    if (afterPtr->token != 0) {
        Jix_DeleteTimerHandler(afterPtr->token);
    } else {
        Jix_CancelIdleCall(AfterProc, afterPtr);
    }
    Jix_DecrRefCount(afterPtr->commandPtr);
    ckfree(reinterpret_cast<char *>(afterPtr));
}

void AfterCleanupProc(ClientData clientData, Jix_Interp *) {
    AfterAssocData *assocPtr = static_cast<AfterAssocData *>(clientData);
    while (assocPtr->firstAfterPtr != nullptr) {
        AfterInfo *afterPtr = assocPtr->firstAfterPtr;
        assocPtr->firstAfterPtr = afterPtr->nextPtr;
        CancelAndFree(afterPtr);
    }
    ckfree(reinterpret_cast<char *>(assocPtr));
}

void AfterProc(ClientData clientData) {
    AfterInfo *afterPtr = static_cast<AfterInfo *>(clientData);
    AfterAssocData *assocPtr = afterPtr->assocPtr;
    Jix_Interp *interp = assocPtr->interp;
    Unlink(afterPtr);
    {
        jixev::PreserveGuard keep(interp);
        int length;
        const char *script = Jix_GetStringFromObj(afterPtr->commandPtr, &length);
        int code = Jix_EvalEx(interp, script, length, JIX_EVAL_GLOBAL);
        if (code != JIX_OK) {
            Jix_AddErrorInfo(interp, "\n    (\"after\" script)");
            Jix_BackgroundError(interp);
        }
    }
    Jix_DecrRefCount(afterPtr->commandPtr);
    ckfree(reinterpret_cast<char *>(afterPtr));
}

/* The script of `after ms script ...`: one word as it is, or several joined. */
Jix_Obj *ScriptFromWords(int objc, Jix_Obj *const objv[], int first) {
    return (objc == first + 1) ? objv[first]
                               : Jix_ConcatObj(objc - first, objv + first);
}

AfterInfo *NewAfter(AfterAssocData *assocPtr, Jix_Obj *scriptPtr) {
    AfterInfo *afterPtr =
        reinterpret_cast<AfterInfo *>(ckalloc(sizeof(AfterInfo)));
    afterPtr->assocPtr = assocPtr;
    afterPtr->commandPtr = scriptPtr;
    Jix_IncrRefCount(scriptPtr);
    afterPtr->id = afterId++;
    afterPtr->token = 0;
    afterPtr->nextPtr = assocPtr->firstAfterPtr;
    assocPtr->firstAfterPtr = afterPtr;
    return afterPtr;
}

Jix_Obj *IdObj(int id) {
    char buf[kIdPrefixLength + JIX_INTEGER_SPACE];
    snprintf(buf, sizeof(buf), "%s%d", kIdPrefix, id);
    return Jix_NewStringObj(buf, -1);
}

/* "after#N" with nothing else: the first pending record with that id. */
AfterInfo *GetAfterEvent(AfterAssocData *assocPtr, Jix_Obj *objPtr) {
    const char *text = Jix_GetString(objPtr);
    if (strncmp(text, kIdPrefix, kIdPrefixLength) != 0) {
        return nullptr;
    }
    const char *digits = text + kIdPrefixLength;
    char *end;
    unsigned long id = strtoul(digits, &end, 10);
    if (end == digits || *end != '\0') {
        return nullptr;
    }
    for (AfterInfo *afterPtr = assocPtr->firstAfterPtr; afterPtr != nullptr;
         afterPtr = afterPtr->nextPtr) {
        if (static_cast<unsigned long>(static_cast<unsigned>(afterPtr->id)) == id) {
            return afterPtr;
        }
    }
    return nullptr;
}

/* First use in an interpreter: the association becomes the client data. */
AfterAssocData *AttachAssoc(Jix_Interp *interp, Jix_Obj *cmdName) {
    AfterAssocData *assocPtr =
        reinterpret_cast<AfterAssocData *>(ckalloc(sizeof(AfterAssocData)));
    assocPtr->interp = interp;
    assocPtr->firstAfterPtr = nullptr;
    Jix_SetAssocData(interp, kAssocKey, AfterCleanupProc, assocPtr);
    Jix_CmdInfo cmdInfo = {};
    cmdInfo.isNativeObjectProc = 1;
    cmdInfo.objProc = Jix_AfterObjCmd;
    cmdInfo.objClientData = assocPtr;
    cmdInfo.deleteData = assocPtr;
    Jix_SetCommandInfo(interp, Jix_GetString(cmdName), &cmdInfo);
    return assocPtr;
}

int AfterDelay(Jix_Interp *interp, AfterAssocData *assocPtr, int ms, int objc,
               Jix_Obj *const objv[]) {
    if (ms < 0) {
        ms = 0;
    }
    if (objc == 2) {
        Jix_Sleep(ms);
        return JIX_OK;
    }
    AfterInfo *afterPtr = NewAfter(assocPtr, ScriptFromWords(objc, objv, 2));
    afterPtr->token = Jix_CreateTimerHandler(ms, AfterProc, afterPtr);
    Jix_SetObjResult(interp, IdObj(afterPtr->id));
    return JIX_OK;
}

int AfterCancel(Jix_Interp *interp, AfterAssocData *assocPtr, int objc,
                Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 2, objv, "id|command");
        return JIX_ERROR;
    }
    jixev::ObjRef script(ScriptFromWords(objc, objv, 2));
    int length;
    const char *text = Jix_GetStringFromObj(script.get(), &length);
    AfterInfo *afterPtr = assocPtr->firstAfterPtr;
    for (; afterPtr != nullptr; afterPtr = afterPtr->nextPtr) {
        int otherLength;
        const char *other = Jix_GetStringFromObj(afterPtr->commandPtr, &otherLength);
        if (otherLength == length && memcmp(text, other, static_cast<size_t>(length)) == 0) {
            break;
        }
    }
    if (afterPtr == nullptr) {
        afterPtr = GetAfterEvent(assocPtr, script.get());
    }
    if (afterPtr != nullptr) {
        Unlink(afterPtr);
        CancelAndFree(afterPtr);
    }
    return JIX_OK;
}

int AfterIdle(Jix_Interp *interp, AfterAssocData *assocPtr, int objc,
              Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 2, objv, "script script ...");
        return JIX_ERROR;
    }
    AfterInfo *afterPtr = NewAfter(assocPtr, ScriptFromWords(objc, objv, 2));
    Jix_DoWhenIdle(AfterProc, afterPtr);
    Jix_SetObjResult(interp, IdObj(afterPtr->id));
    return JIX_OK;
}

int AfterInfoCmd(Jix_Interp *interp, AfterAssocData *assocPtr, int objc,
                 Jix_Obj *const objv[]) {
    if (objc == 2) {
        Jix_Obj *listPtr = Jix_NewObj();
        for (AfterInfo *afterPtr = assocPtr->firstAfterPtr; afterPtr != nullptr;
             afterPtr = afterPtr->nextPtr) {
            Jix_ListObjAppendElement(nullptr, listPtr, IdObj(afterPtr->id));
        }
        Jix_SetObjResult(interp, listPtr);
        return JIX_OK;
    }
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "?id?");
        return JIX_ERROR;
    }
    AfterInfo *afterPtr = GetAfterEvent(assocPtr, objv[2]);
    if (afterPtr == nullptr) {
        Jix_AppendResult(interp, "event \"", Jix_GetString(objv[2]),
                         "\" doesn't exist", nullptr);
        return JIX_ERROR;
    }
    Jix_Obj *listPtr = Jix_NewObj();
    Jix_ListObjAppendElement(nullptr, listPtr, afterPtr->commandPtr);
    Jix_ListObjAppendElement(
        nullptr, listPtr,
        Jix_NewStringObj(afterPtr->token != 0 ? "timer" : "idle", -1));
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

enum AfterOption { kCancel, kIdle, kInfo };
constexpr const char *kAfterOptions[] = {"cancel", "idle", "info", nullptr};

} // namespace

extern "C" {

int Jix_AfterObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return JIX_ERROR;
    }
    AfterAssocData *assocPtr = static_cast<AfterAssocData *>(clientData);
    if (assocPtr == nullptr) {
        assocPtr = AttachAssoc(interp, objv[0]);
    }
    /*
     * An integer that has no text yet was computed; anything with text is
     * read by its text, since the compiler makes integer literals such as
     * "-5" integers too, and those are to be rejected like any word that
     * does not start with a digit.
     */
    Jix_Obj *argPtr = objv[1];
    if (argPtr->typePtr == &jixIntType && argPtr->bytes == nullptr) {
        return AfterDelay(interp, assocPtr, static_cast<int>(argPtr->internalRep.longValue),
                          objc, objv);
    }
    const char *arg = Jix_GetString(argPtr);
    if (arg[0] >= '0' && arg[0] <= '9') {
        int ms;
        if (Jix_GetIntFromObj(interp, argPtr, &ms) != JIX_OK) {
            return JIX_ERROR;
        }
        return AfterDelay(interp, assocPtr, ms, objc, objv);
    }
    int index;
    if (Jix_GetIndexFromObj(nullptr, argPtr, kAfterOptions, "argument", 0,
                            &index) != JIX_OK) {
        Jix_AppendResult(interp, "bad argument \"", arg,
                         "\": must be cancel, idle, info, or a number",
                         nullptr);
        return JIX_ERROR;
    }
    switch (index) {
    case kCancel:
        return AfterCancel(interp, assocPtr, objc, objv);
    case kIdle:
        return AfterIdle(interp, assocPtr, objc, objv);
    default:
        return AfterInfoCmd(interp, assocPtr, objc, objv);
    }
}

} // extern "C"
