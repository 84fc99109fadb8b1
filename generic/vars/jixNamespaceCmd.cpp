/*
 * jixNamespaceCmd.cpp --
 *
 *	The `namespace` command: one object procedure that dispatches on the
 *	subcommand through a table. Namespaces, name resolution and imports
 *	themselves are in vars/jixNamespace.cpp; this file only parses words
 *	and reports usage errors.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "values/jixValueSize.h"

#include <stdio.h>

namespace {

typedef int(SubCmdProc)(Jix_Interp *interp, int objc, Jix_Obj *const objv[]);

/* Appends a namespace's full name plus "::" (the global one ends in "::"). */
void AppendQualifierPrefix(Jix_Interp *interp, Namespace *nsPtr,
                           Jix_DString *dsPtr) {
    Jix_DStringAppend(dsPtr, nsPtr->fullName, -1);
    if (nsPtr != AsInterp(interp)->globalNs) {
        Jix_DStringAppend(dsPtr, "::", 2);
    }
}

/*
 * The namespace named by objv[index], or the current one when the word is
 * absent. Reports "unknown namespace \"x\" in <where>" itself.
 */
int NamespaceArg(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 int index, const char *where, Namespace **nsPtrPtr) {
    if (index >= objc) {
        *nsPtrPtr = Jix_GetCurrentNamespace(interp);
        return JIX_OK;
    }
    if (JixGetNamespaceFromObj(interp, objv[index], nsPtrPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (*nsPtrPtr == nullptr) {
        Jix_AppendResult(interp, "unknown namespace \"",
                         Jix_GetString(objv[index]), "\" in ", where, nullptr);
        return JIX_ERROR;
    }
    return JIX_OK;
}

/* Adds "\n    (in namespace <kind> \"ns\" script line N)" to errorInfo. */
void AddScriptLineInfo(Jix_Interp *interp, const char *kind,
                       Namespace *nsPtr) {
    char msg[300];
    snprintf(msg, sizeof(msg),
             "\n    (in namespace %s \"%.200s\" script line %d)", kind,
             nsPtr->fullName, interp->errorLine);
    Jix_AddObjErrorInfo(interp, msg, -1);
}

/*
 * Runs a script word (or several, joined like concat and evaluated
 * without compiling) in a non-procedure frame of nsPtr. The frame keeps
 * the namespace alive even if the script deletes it.
 */
int EvalInNamespace(Jix_Interp *interp, Namespace *nsPtr, Jix_Obj *scriptPtr,
                    int evalFlags, const char *kind) {
    CallFrame frame;
    Jix_PushCallFrame(interp, &frame, nsPtr, 0);
    Jix_IncrRefCount(scriptPtr);
    int result = Jix_EvalObjEx(interp, scriptPtr, evalFlags);
    Jix_DecrRefCount(scriptPtr);
    if (result == JIX_ERROR) {
        AddScriptLineInfo(interp, kind, nsPtr);
    }
    Jix_PopCallFrame(interp);
    return result;
}

int ChildrenCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc > 4) {
        Jix_WrongNumArgs(interp, 2, objv, "?name? ?pattern?");
        return JIX_ERROR;
    }
    Namespace *nsPtr;
    if (NamespaceArg(interp, objc, objv, 2, "namespace children command",
                     &nsPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_DString pattern;
    Jix_DStringInit(&pattern);
    const char *patternString = nullptr;
    if (objc == 4) {
        const char *name = Jix_GetString(objv[3]);
        if (!(name[0] == ':' && name[1] == ':')) {
            AppendQualifierPrefix(interp, nsPtr, &pattern);
        }
        Jix_DStringAppend(&pattern, name, -1);
        patternString = Jix_DStringValue(&pattern);
    }
    Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&nsPtr->children, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Namespace *childPtr = static_cast<Namespace *>(Jix_GetHashValue(hPtr));
        if (patternString == nullptr ||
            Jix_StringMatch(childPtr->fullName, patternString)) {
            Jix_ListObjAppendElement(interp, listPtr,
                                     Jix_NewStringObj(childPtr->fullName, -1));
        }
    }
    Jix_DStringFree(&pattern);
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

/* True when the text already is "namespace inscope ..." (spaces between). */
bool IsInscopeScript(const char *arg, int length) {
    if (length <= 17 || strncmp(arg, "namespace", 9) != 0) {
        return false;
    }
    const char *p = arg + 9;
    const char *end = arg + length;
    while (p < end && *p == ' ') {
        p++;
    }
    return end - p >= 7 && strncmp(p, "inscope", 7) == 0;
}

int CodeCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "arg");
        return JIX_ERROR;
    }
    int length;
    const char *arg = Jix_GetStringFromObj(objv[2], &length);
    if (IsInscopeScript(arg, length)) {
        Jix_SetObjResult(interp, objv[2]);
        return JIX_OK;
    }
    Jix_Obj *elems[4] = {
        Jix_NewStringObj("namespace", 9), Jix_NewStringObj("inscope", 7),
        Jix_NewStringObj(Jix_GetCurrentNamespace(interp)->fullName, -1),
        objv[2]};
    Jix_SetObjResult(interp, Jix_NewListObj(4, elems));
    return JIX_OK;
}

int CurrentCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 2, objv, nullptr);
        return JIX_ERROR;
    }
    Jix_SetObjResult(
        interp, Jix_NewStringObj(Jix_GetCurrentNamespace(interp)->fullName, -1));
    return JIX_OK;
}

int DeleteCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    /* All names must exist before any is deleted. */
    for (int i = 2; i < objc; i++) {
        const char *name = Jix_GetString(objv[i]);
        if (Jix_FindNamespace(interp, name, nullptr, 0) == nullptr) {
            Jix_ResetResult(interp);
            Jix_AppendResult(interp, "unknown namespace \"", name,
                             "\" in namespace delete command", nullptr);
            return JIX_ERROR;
        }
    }
    /* Look each up again: deleting one may have deleted a later one. */
    for (int i = 2; i < objc; i++) {
        Namespace *nsPtr =
            Jix_FindNamespace(interp, Jix_GetString(objv[i]), nullptr, 0);
        if (nsPtr != nullptr) {
            Jix_DeleteNamespace(nsPtr);
        }
    }
    return JIX_OK;
}

/*
 * The namespace "eval" and "inscope" run their script in, named by
 * objv[2]: eval creates it when it is missing, inscope reports it.
 */
int ScriptNamespace(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                    bool create, Namespace **nsPtrPtr) {
    if (objc < 4) {
        Jix_WrongNumArgs(interp, 2, objv, "name arg ?arg...?");
        return JIX_ERROR;
    }
    if (!create) {
        return NamespaceArg(interp, objc, objv, 2, "inscope namespace command",
                            nsPtrPtr);
    }
    if (JixGetNamespaceFromObj(interp, objv[2], nsPtrPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (*nsPtrPtr == nullptr) {
        *nsPtrPtr = Jix_CreateNamespace(interp, Jix_GetString(objv[2]),
                                        nullptr, nullptr);
    }
    return *nsPtrPtr != nullptr ? JIX_OK : JIX_ERROR;
}

int EvalCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Namespace *nsPtr;
    if (ScriptNamespace(interp, objc, objv, true, &nsPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (objc == 4) {
        return EvalInNamespace(interp, nsPtr, objv[3], 0, "eval");
    }
    Jix_Obj *scriptPtr = JixConcatObjChecked(interp, objc - 3, objv + 3);
    if (scriptPtr == nullptr) {
        return JIX_ERROR;
    }
    return EvalInNamespace(interp, nsPtr, scriptPtr, JIX_EVAL_DIRECT, "eval");
}

int ExportCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc == 2) {
        Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
        Jix_IncrRefCount(listPtr);
        int result = Jix_AppendExportList(interp, nullptr, listPtr);
        if (result == JIX_OK) {
            Jix_SetObjResult(interp, listPtr);
        }
        Jix_DecrRefCount(listPtr);
        return result;
    }
    int first = 2;
    int resetListFirst = 0;
    if (strcmp(Jix_GetString(objv[2]), "-clear") == 0) {
        resetListFirst = 1;
        first = 3;
    }
    for (int i = first; i < objc; i++) {
        if (Jix_Export(interp, nullptr, Jix_GetString(objv[i]),
                       resetListFirst) != JIX_OK) {
            return JIX_ERROR;
        }
        resetListFirst = 0;
    }
    return JIX_OK;
}

int ForgetCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    for (int i = 2; i < objc; i++) {
        if (Jix_ForgetImport(interp, nullptr, Jix_GetString(objv[i])) !=
            JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

int ImportCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    int first = 2;
    int allowOverwrite = 0;
    if (objc > 2 && strcmp(Jix_GetString(objv[2]), "-force") == 0) {
        allowOverwrite = 1;
        first = 3;
    }
    for (int i = first; i < objc; i++) {
        if (Jix_Import(interp, nullptr, Jix_GetString(objv[i]),
                       allowOverwrite) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

int InscopeCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Namespace *nsPtr;
    if (ScriptNamespace(interp, objc, objv, false, &nsPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (objc == 4) {
        return EvalInNamespace(interp, nsPtr, objv[3], 0, "inscope");
    }
    /* Extra words arrive as properly quoted words of the script. */
    Jix_Obj *listPtr = Jix_NewListObj(objc - 4, objv + 4);
    Jix_IncrRefCount(listPtr);
    Jix_Obj *parts[2] = {objv[3], listPtr};
    Jix_Obj *scriptPtr = Jix_ConcatObj(2, parts);
    Jix_DecrRefCount(listPtr);
    return EvalInNamespace(interp, nsPtr, scriptPtr, JIX_EVAL_DIRECT,
                           "inscope");
}

/* The command named by a word, or NULL with "invalid command name". */
Jix_Command CommandArg(Jix_Interp *interp, Jix_Obj *objPtr, bool report) {
    Jix_Command cmd =
        Jix_FindCommand(interp, Jix_GetString(objPtr), nullptr, 0);
    if (cmd == nullptr && report) {
        Jix_AppendResult(interp, "invalid command name \"",
                         Jix_GetString(objPtr), "\"", nullptr);
    }
    return cmd;
}

int OriginCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "name");
        return JIX_ERROR;
    }
    Jix_Command cmd = CommandArg(interp, objv[2], true);
    if (cmd == nullptr) {
        return JIX_ERROR;
    }
    Jix_Command origCmd = JixGetOriginalCommand(cmd);
    Jix_Obj *resultPtr = Jix_NewObj();
    Jix_GetCommandFullName(interp, origCmd ? origCmd : cmd, resultPtr);
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

int ParentCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc > 3) {
        Jix_WrongNumArgs(interp, 2, objv, "?name?");
        return JIX_ERROR;
    }
    Namespace *nsPtr;
    if (NamespaceArg(interp, objc, objv, 2, "namespace parent command",
                     &nsPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (nsPtr->parent != nullptr) {
        Jix_SetObjResult(interp, Jix_NewStringObj(nsPtr->parent->fullName, -1));
    }
    return JIX_OK;
}

/* Index of the second colon of the last "::" in the text, or -1. */
int LastSeparator(const char *name, int length) {
    for (int i = length - 1; i > 0; i--) {
        if (name[i] == ':' && name[i - 1] == ':') {
            return i;
        }
    }
    return -1;
}

int QualifiersCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "string");
        return JIX_ERROR;
    }
    int length;
    const char *name = Jix_GetStringFromObj(objv[2], &length);
    int end = LastSeparator(name, length);
    if (end < 0) {
        return JIX_OK;
    }
    end -= 2; /* before the pair */
    while (end >= 0 && name[end] == ':') {
        end--;
    }
    Jix_SetObjResult(interp, Jix_NewStringObj(name, end + 1));
    return JIX_OK;
}

int TailCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 2, objv, "string");
        return JIX_ERROR;
    }
    int length;
    const char *name = Jix_GetStringFromObj(objv[2], &length);
    int sep = LastSeparator(name, length);
    if (sep < 0) {
        Jix_SetObjResult(interp, objv[2]);
    } else {
        Jix_SetObjResult(interp,
                         Jix_NewStringObj(name + sep + 1, length - sep - 1));
    }
    return JIX_OK;
}

int WhichCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    bool lookupVariable = false;
    bool usable = objc >= 3;
    int nameIndex = 2;
    if (usable && *Jix_GetString(objv[2]) == '-') {
        const char *arg = Jix_GetString(objv[2]);
        lookupVariable = strncmp(arg, "-variable", 9) == 0;
        usable = lookupVariable || strncmp(arg, "-command", 8) == 0;
        nameIndex = 3;
    }
    if (!usable || objc - nameIndex != 1) {
        Jix_WrongNumArgs(interp, 2, objv, "?-command? ?-variable? name");
        return JIX_ERROR;
    }

    Jix_Obj *resultPtr = Jix_NewObj();
    if (lookupVariable) {
        Jix_Var var = Jix_FindNamespaceVar(
            interp, Jix_GetString(objv[nameIndex]), nullptr, 0);
        if (var != nullptr) {
            Jix_GetVariableFullName(interp, var, resultPtr);
        }
    } else {
        Jix_Command cmd = CommandArg(interp, objv[nameIndex], false);
        if (cmd != nullptr) {
            Jix_GetCommandFullName(interp, cmd, resultPtr);
        }
    }
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

/* Subcommands, in the order of the option list of the error message. */
constexpr const char *kSubCmdNames[] = {
    "children", "code",    "current", "delete",     "eval",
    "export",   "forget",  "import",  "inscope",    "origin",
    "parent",   "qualifiers", "tail", "which",      nullptr};
constexpr SubCmdProc *kSubCmdProcs[] = {
    ChildrenCmd, CodeCmd,   CurrentCmd, DeleteCmd,     EvalCmd,
    ExportCmd,   ForgetCmd, ImportCmd,  InscopeCmd,    OriginCmd,
    ParentCmd,   QualifiersCmd, TailCmd, WhichCmd};
static_assert(sizeof(kSubCmdNames) / sizeof(kSubCmdNames[0]) ==
                  sizeof(kSubCmdProcs) / sizeof(kSubCmdProcs[0]) + 1,
              "one procedure per subcommand");

} // namespace

extern "C" int Jix_NamespaceObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], kSubCmdNames, "option", 0,
                            &index) != JIX_OK) {
        return JIX_ERROR;
    }
    return kSubCmdProcs[index](interp, objc, objv);
}
