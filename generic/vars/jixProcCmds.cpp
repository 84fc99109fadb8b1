/*
 * jixProcCmds.cpp --
 *
 *	The commands that define procedures and steer their frames: `proc`,
 *	`uplevel` and `return`. Building and invoking procedures, the level
 *	syntax and the translation of a pending return are in
 *	vars/jixProc.cpp.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "values/jixValueSize.h"

#include <stdio.h>

namespace {

/* Completion codes by name, in code order, for `return -code`. */
constexpr const char *kCodeNames[] = {"ok", "error", "return", "break",
                                      "continue"};

int ParseCompletionCode(Jix_Interp *interp, Jix_Obj *valuePtr, int *codePtr) {
    const char *value = Jix_GetString(valuePtr);
    for (int code = 0; code < (int)(sizeof(kCodeNames) / sizeof(*kCodeNames));
         code++) {
        if (strcmp(value, kCodeNames[code]) == 0) {
            *codePtr = code;
            return JIX_OK;
        }
    }
    if (Jix_GetIntFromObj(nullptr, valuePtr, codePtr) == JIX_OK) {
        return JIX_OK;
    }
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "bad completion code \"", value,
                     "\": must be ok, error, return, break, ",
                     "continue, or an integer", nullptr);
    return JIX_ERROR;
}

/* Replaces a saved -errorinfo/-errorcode text with a private copy. */
void SaveReturnText(char **slotPtr, Jix_Obj *valuePtr) {
    int length;
    const char *value = Jix_GetStringFromObj(valuePtr, &length);
    Jix_Free(*slotPtr);
    *slotPtr = Jix_Alloc((unsigned)length + 1);
    memcpy(*slotPtr, value, (size_t)length + 1);
}

} // namespace

extern "C" {

int Jix_ProcObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc != 4) {
        Jix_WrongNumArgs(interp, 1, objv, "name args body");
        return JIX_ERROR;
    }
    Interp *iPtr = AsInterp(interp);
    const char *fullName = Jix_GetString(objv[1]);
    Namespace *nsPtr, *altNsPtr, *cxtNsPtr;
    const char *procName;
    JixGetNamespaceForQualName(interp, fullName, nullptr, 0, &nsPtr, &altNsPtr,
                               &cxtNsPtr, &procName);
    if (nsPtr == nullptr) {
        Jix_AppendResult(interp, "can't create procedure \"", fullName,
                         "\": unknown namespace", nullptr);
        return JIX_ERROR;
    }
    if (procName == nullptr) {
        Jix_AppendResult(interp, "can't create procedure \"", fullName,
                         "\": bad procedure name", nullptr);
        return JIX_ERROR;
    }
    if (nsPtr != iPtr->globalNs && procName[0] == ':') {
        Jix_AppendResult(interp, "can't create procedure \"", procName,
                         "\" in non-global namespace with name starting with "
                         "\":\"",
                         nullptr);
        return JIX_ERROR;
    }

    Proc *procPtr;
    if (JixCreateProc(interp, nsPtr, procName, objv[2], objv[3], &procPtr) !=
        JIX_OK) {
        return JIX_ERROR;
    }

    Jix_DString cmdName;
    Jix_DStringInit(&cmdName);
    if (nsPtr != iPtr->globalNs) {
        Jix_DStringAppend(&cmdName, nsPtr->fullName, -1);
        Jix_DStringAppend(&cmdName, "::", 2);
    }
    Jix_DStringAppend(&cmdName, procName, -1);

    /* The object registration fills in the record the first one made. */
    Jix_Command cmd =
        Jix_CreateCommand(interp, Jix_DStringValue(&cmdName),
                          JixProcInterpProc, procPtr, JixProcDeleteProc);
    if (cmd != nullptr) {
        cmd = Jix_CreateObjCommand(interp, Jix_DStringValue(&cmdName),
                                   JixObjInterpProc, procPtr,
                                   JixProcDeleteProc);
    }
    Jix_DStringFree(&cmdName);
    if (cmd == nullptr) {
        JixProcCleanupProc(procPtr); /* deleted interpreter */
        return JIX_ERROR;
    }
    procPtr->cmd = reinterpret_cast<Command *>(cmd);
    return JIX_OK;
}

int Jix_UplevelObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    static constexpr const char *kUsage = "?level? command ?arg ...?";
    CallFrame *framePtr;
    int first = JixLevelAndWords(interp, objc, objv, 1, kUsage, &framePtr);
    if (first == -1) {
        return JIX_ERROR;
    }
    int numWords = objc - first;
    Jix_Obj *const *words = objv + first;
    Jix_Obj *scriptPtr = nullptr;
    if (numWords > 1) {
        scriptPtr = JixConcatObjChecked(interp, numWords, words);
        if (scriptPtr == nullptr) {
            return JIX_ERROR;
        }
    }

    int result;
    Interp *iPtr = AsInterp(interp);
    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    iPtr->varFramePtr = framePtr;
    if (numWords == 1) {
        result = Jix_EvalObjEx(interp, words[0], 0);
    } else {
        Jix_IncrRefCount(scriptPtr);
        result = Jix_EvalObjEx(interp, scriptPtr, JIX_EVAL_DIRECT);
        Jix_DecrRefCount(scriptPtr);
    }
    if (result == JIX_ERROR) {
        char msg[32 + JIX_INTEGER_SPACE];
        snprintf(msg, sizeof(msg), "\n    (\"uplevel\" body line %d)",
                 interp->errorLine);
        Jix_AddObjErrorInfo(interp, msg, -1);
    }
    iPtr->varFramePtr = savedVarFramePtr;
    return result;
}

int Jix_ReturnObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    Interp *iPtr = AsInterp(interp);
    Jix_Free(iPtr->returnErrorInfo);
    iPtr->returnErrorInfo = nullptr;
    Jix_Free(iPtr->returnErrorCode);
    iPtr->returnErrorCode = nullptr;

    int code = JIX_OK;
    int i = 1;
    for (; objc - i > 1; i += 2) {
        const char *option = Jix_GetString(objv[i]);
        if (strcmp(option, "-code") == 0) {
            if (ParseCompletionCode(interp, objv[i + 1], &code) != JIX_OK) {
                return JIX_ERROR;
            }
        } else if (strcmp(option, "-errorinfo") == 0) {
            SaveReturnText(&iPtr->returnErrorInfo, objv[i + 1]);
        } else if (strcmp(option, "-errorcode") == 0) {
            SaveReturnText(&iPtr->returnErrorCode, objv[i + 1]);
        } else {
            Jix_AppendResult(interp, "bad option \"", option,
                             "\": must be -code, -errorcode, or -errorinfo",
                             nullptr);
            return JIX_ERROR;
        }
    }
    if (objc - i == 1) {
        Jix_SetObjResult(interp, objv[objc - 1]);
    }
    iPtr->returnCode = code;
    return JIX_RETURN;
}

} // extern "C"
