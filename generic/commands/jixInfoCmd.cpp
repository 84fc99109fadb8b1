/*
 * jixInfoCmd.cpp --
 *
 *	The `info` command: reports on the interpreter's state by reading the
 *	records of the interpreter, its call frames, procedures and
 *	namespaces. Each subcommand is a small routine; the table at the end
 *	maps the subcommand words (in the order the error message lists them)
 *	to the routines.
 */

#include "jixInt.h"
#include "commands/jixTextCmdsInt.h"
#include "interp/jixInterp.h"
#include "platform/jixPlatform.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"
#include "interp/jixChild.h"


namespace {

using jixtext::SetResultText;

using InfoProc = int (*)(Interp *iPtr, int objc, Jix_Obj *const objv[]);

/* Checks the word count of a subcommand; usage NULL means no text. */
bool CheckArgs(Interp *iPtr, int objc, Jix_Obj *const objv[], int min,
               int max, const char *usage) {
    if (objc >= min && objc <= max) {
        return true;
    }
    Jix_WrongNumArgs(AsPublic(iPtr), 2, objv, usage);
    return false;
}

Proc *FindProcOrFail(Interp *iPtr, Jix_Obj *nameObj) {
    const char *name = Jix_GetString(nameObj);
    Proc *procPtr = JixFindProc(iPtr, name);
    if (procPtr == nullptr) {
        SetResultText(AsPublic(iPtr), "\"", name, "\" isn't a procedure");
    }
    return procPtr;
}

// A NULL pattern means that no pattern word was given and accepts any name; an empty string is
// still a pattern to be matched.
bool Matches(const char *name, const char *pattern) {
    return pattern == nullptr || Jix_StringMatch(name, pattern);
}

/* A list that the routines append names to. */
struct NameList {
    // No reference is counted here and there is no destructor, so a routine that creates a
    // NameList must go on to pass list to Jix_SetObjResult. Checks that can fail therefore come
    // before the NameList is made.
    Jix_Obj *list = Jix_NewObj();
    void Add(const char *name) {
        Jix_ListObjAppendElement(nullptr, list, Jix_NewStringObj(name, -1));
    }
    /* The name qualified by its namespace. */
    void AddQualified(Namespace *nsPtr, const char *name) {
        Jix_Obj *objPtr = Jix_NewStringObj(nsPtr->fullName, -1);
        // The global namespace's full name is already the separator: "::" and "set" give "::set",
        // while "::a" and "b" need one more to give "::a::b".
        if (strcmp(nsPtr->fullName, "::") != 0) {
            Jix_AppendToObj(objPtr, "::", 2);
        }
        Jix_AppendToObj(objPtr, name, -1);
        Jix_ListObjAppendElement(nullptr, list, objPtr);
    }
};

/*
 * Resolves an optional pattern word into a namespace and simple pattern.
 * nsPtr is NULL when the namespace does not exist; qualified tells whether
 * the pattern named one.
 */
struct Scope {
    // Routines that fill a Scope by hand set just the pattern and pass the namespace to ListTable
    // separately, which does not read this field.
    Namespace *nsPtr = nullptr;
    const char *pattern = nullptr;
    bool qualified = false;
};

Scope ResolvePattern(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    Scope s;
    if (objc < 3) {
        s.nsPtr = Jix_GetCurrentNamespace(AsPublic(iPtr));
        return s;
    }
    const char *whole = Jix_GetString(objv[2]);
    Namespace *altNs;
    Namespace *cxtNs;
    const char *simple = whole;
    JixGetNamespaceForQualName(AsPublic(iPtr), whole, nullptr, 0, &s.nsPtr,
                               &altNs, &cxtNs, &simple);
    s.pattern = simple != nullptr ? simple : "";
    s.qualified = s.pattern != whole;
    return s;
}

/* Lists names of a table whose values the filter accepts. */
template <typename Filter>
void ListTable(NameList &out, Jix_HashTable *table, Namespace *nsPtr,
               const Scope &s, Filter keep, Jix_HashTable *exclude = nullptr) {
    // Names come out in the table's own order, unsorted. keep gets the raw table value, so a
    // filter must cast it to the type that table holds, such as Var or Command.
    Jix_HashSearch search;
    for (Jix_HashEntry *h = Jix_FirstHashEntry(table, &search); h != nullptr;
         h = Jix_NextHashEntry(&search)) {
        auto name = static_cast<const char *>(Jix_GetHashKey(table, h));
        if (!Matches(name, s.pattern) || !keep(Jix_GetHashValue(h))) {
            continue;
        }
        // Presence in exclude is enough to hide a name; the filter is not asked about that entry.
        // This is how a namespace's own command hides a global one of the same name.
        if (exclude != nullptr && Jix_FindHashEntry(exclude, name) != nullptr) {
            continue;
        }
        // nsPtr is read in this branch alone, so a caller with an unqualified scope may pass NULL.
        if (s.qualified) {
            out.AddQualified(nsPtr, name);
        } else {
            out.Add(name);
        }
    }
}

int InfoArgs(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 3, 3, "procname")) {
        return JIX_ERROR;
    }
    Proc *procPtr = FindProcOrFail(iPtr, objv[2]);
    if (procPtr == nullptr) {
        return JIX_ERROR;
    }
    NameList out;
    for (CompiledLocal *l = procPtr->firstLocal; l != nullptr; l = l->next) {
        if (l->flags & VAR_ARGUMENT) {
            out.Add(l->name);
        }
    }
    Jix_SetObjResult(AsPublic(iPtr), out.list);
    return JIX_OK;
}

int InfoBody(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 3, 3, "procname")) {
        return JIX_ERROR;
    }
    Proc *procPtr = FindProcOrFail(iPtr, objv[2]);
    if (procPtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr), procPtr->body);
    return JIX_OK;
}

int InfoCmdCount(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 2, nullptr)) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr), Jix_NewIntObj(iPtr->cmdCount));
    return JIX_OK;
}

int InfoCommands(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 3, "?pattern?")) {
        return JIX_ERROR;
    }
    Scope s = ResolvePattern(iPtr, objc, objv);
    NameList out;
    if (s.nsPtr != nullptr) {
        auto any = [](void *) { return true; };
        ListTable(out, &s.nsPtr->commands, s.nsPtr, s, any);
        Namespace *global = iPtr->globalNs;
        if (!s.qualified && s.nsPtr != global) {
            ListTable(out, &global->commands, global, s, any, &s.nsPtr->commands);
        }
    }
    Jix_SetObjResult(AsPublic(iPtr), out.list);
    return JIX_OK;
}

int InfoComplete(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 3, 3, "command")) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr),
                     Jix_NewIntObj(Jix_CommandComplete(Jix_GetString(objv[2])) != 0));
    return JIX_OK;
}

int InfoDefault(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 5, 5, "procname arg varname")) {
        return JIX_ERROR;
    }
    Proc *procPtr = FindProcOrFail(iPtr, objv[2]);
    if (procPtr == nullptr) {
        return JIX_ERROR;
    }
    const char *argName = Jix_GetString(objv[3]);
    for (CompiledLocal *l = procPtr->firstLocal; l != nullptr; l = l->next) {
        if (!(l->flags & VAR_ARGUMENT) || strcmp(l->name, argName) != 0) {
            continue;
        }
        /* A write trace on the variable may redefine the procedure: take
         * what is needed from the local before the store. */
        bool hasDefault = l->defValue != nullptr;
        Jix_Obj *valuePtr = hasDefault ? l->defValue : Jix_NewObj();
        Jix_IncrRefCount(valuePtr);
        Jix_Obj *set = Jix_ObjSetVar2(AsPublic(iPtr), objv[4], nullptr,
                                      valuePtr, 0);
        Jix_DecrRefCount(valuePtr);
        if (set == nullptr) {
            SetResultText(AsPublic(iPtr),
                          "couldn't store default value in variable \"",
                          Jix_GetString(objv[4]), "\"");
            return JIX_ERROR;
        }
        Jix_SetObjResult(AsPublic(iPtr), Jix_NewIntObj(hasDefault));
        return JIX_OK;
    }
    Jix_ResetResult(AsPublic(iPtr));
    Jix_AppendResult(AsPublic(iPtr), "procedure \"", Jix_GetString(objv[2]),
                     "\" doesn't have an argument \"", argName, "\"",
                     static_cast<char *>(nullptr));
    return JIX_ERROR;
}

int InfoExists(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 3, 3, "varName")) {
        return JIX_ERROR;
    }
    Var *varPtr = JixVarTraceExists(AsPublic(iPtr), Jix_GetString(objv[2]));
    bool exists = varPtr != nullptr && !JixIsVarUndefined(varPtr);
    Jix_SetObjResult(AsPublic(iPtr), Jix_NewIntObj(exists));
    return JIX_OK;
}

bool VarDefined(void *value) {
    return !JixIsVarUndefined(static_cast<Var *>(value));
}

// Lets info vars show a namespace variable that was declared but has no value yet; info globals
// uses the stricter VarDefined.
bool VarDefinedOrDeclared(void *value) {
    auto varPtr = static_cast<Var *>(value);
    return !JixIsVarUndefined(varPtr) || (varPtr->flags & VAR_NAMESPACE_VAR);
}

int InfoGlobals(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 3, "?pattern?")) {
        return JIX_ERROR;
    }
    Scope s;
    s.pattern = objc == 3 ? Jix_GetString(objv[2]) : nullptr;
    NameList out;
    ListTable(out, &iPtr->globalNs->variables, iPtr->globalNs, s, VarDefined);
    Jix_SetObjResult(AsPublic(iPtr), out.list);
    return JIX_OK;
}

int InfoHostname(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 2, nullptr)) {
        return JIX_ERROR;
    }
    /* The socket layer's name, so that both say the same. */
    const char *name = Jix_GetHostName();
    if (name[0] == '\0') {
        SetResultText(AsPublic(iPtr), "unable to determine name of host");
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr), Jix_NewStringObj(name, -1));
    return JIX_OK;
}

int InfoLevel(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 3, "?number?")) {
        return JIX_ERROR;
    }
    CallFrame *current = iPtr->varFramePtr;
    int level = current != nullptr ? current->level : 0;
    if (objc == 2) {
        Jix_SetObjResult(AsPublic(iPtr), Jix_NewIntObj(level));
        return JIX_OK;
    }
    int n;
    if (Jix_GetIntFromObj(AsPublic(iPtr), objv[2], &n) != JIX_OK) {
        return JIX_ERROR;
    }
    bool ok = true;
    if (n <= 0) {
        ok = level != 0;
        n += level;
    }
    CallFrame *framePtr = current;
    while (ok && framePtr != nullptr && framePtr->level != n) {
        framePtr = framePtr->callerVar;
    }
    if (!ok || framePtr == nullptr) {
        SetResultText(AsPublic(iPtr), "bad level \"", Jix_GetString(objv[2]), "\"");
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr), Jix_NewListObj(framePtr->objc, framePtr->objv));
    return JIX_OK;
}

int InfoLibrary(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 2, nullptr)) {
        return JIX_ERROR;
    }
    Jix_Obj *valuePtr = Jix_GetVar2Ex(AsPublic(iPtr), "jix_library", nullptr,
                                      JIX_GLOBAL_ONLY);
    if (valuePtr == nullptr) {
        SetResultText(AsPublic(iPtr), "no library has been specified for Jix");
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr), valuePtr);
    return JIX_OK;
}

/* Every package loaded in the process, or those of one interpreter. */
int InfoLoaded(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 3, "?interp?")) {
        return JIX_ERROR;
    }
    return JixGetLoadedPackages(AsPublic(iPtr),
                                objc == 3 ? Jix_GetString(objv[2]) : nullptr);
}

/*
 * The names of a procedure frame's variables; links only when asked.
 * Slots made for names that global, variable or upvar declare come after
 * the other slots, where the run-time locals they stand for would be.
 */
void ListFrameVars(NameList &out, CallFrame *framePtr, const char *pattern,
                   bool withLinks) {
    for (int declared : {0, VAR_DECLARED}) {
        for (int i = 0; i < framePtr->numCompiledLocals; i++) {
            Var *varPtr = &framePtr->compiledLocals[i];
            if ((varPtr->flags & VAR_DECLARED) != declared ||
                (varPtr->flags & VAR_TEMPORARY) || JixIsVarUndefined(varPtr) ||
                (!withLinks && JixIsVarLink(varPtr)) ||
                varPtr->name == nullptr) {
                continue;
            }
            if (Matches(varPtr->name, pattern)) {
                out.Add(varPtr->name);
            }
        }
    }
    if (framePtr->varTable != nullptr) {
        Scope s;
        s.pattern = pattern;
        ListTable(out, framePtr->varTable, nullptr, s, [withLinks](void *v) {
            auto varPtr = static_cast<Var *>(v);
            return !JixIsVarUndefined(varPtr) &&
                   (withLinks || !JixIsVarLink(varPtr));
        });
    }
}

int InfoLocals(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 3, "?pattern?")) {
        return JIX_ERROR;
    }
    NameList out;
    CallFrame *framePtr = iPtr->varFramePtr;
    if (framePtr != nullptr && framePtr->isProcFrame) {
        ListFrameVars(out, framePtr, objc == 3 ? Jix_GetString(objv[2]) : nullptr,
                      false);
    }
    Jix_SetObjResult(AsPublic(iPtr), out.list);
    return JIX_OK;
}

/* Empty until the host has named its executable (Jix_FindExecutable). */
int InfoNameOfExecutable(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 2, nullptr)) {
        return JIX_ERROR;
    }
    const char *name = Jix_GetNameOfExecutable();
    Jix_SetObjResult(AsPublic(iPtr), Jix_NewStringObj(name != nullptr ? name : "", -1));
    return JIX_OK;
}

int ReadGlobal(Interp *iPtr, int objc, Jix_Obj *const objv[], const char *name) {
    if (!CheckArgs(iPtr, objc, objv, 2, 2, nullptr)) {
        return JIX_ERROR;
    }
    Jix_Obj *valuePtr = Jix_GetVar2Ex(AsPublic(iPtr), name, nullptr,
                                      JIX_GLOBAL_ONLY | JIX_LEAVE_ERR_MSG);
    if (valuePtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr), valuePtr);
    return JIX_OK;
}

int InfoPatchLevel(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    return ReadGlobal(iPtr, objc, objv, "jix_patchLevel");
}

int InfoVersion(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    return ReadGlobal(iPtr, objc, objv, "jix_version");
}

int InfoProcs(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 3, "?pattern?")) {
        return JIX_ERROR;
    }
    Namespace *nsPtr = Jix_GetCurrentNamespace(AsPublic(iPtr));
    Scope s;
    s.pattern = objc == 3 ? Jix_GetString(objv[2]) : nullptr;
    NameList out;
    ListTable(out, &nsPtr->commands, nsPtr, s, [](void *value) {
        auto cmdPtr = static_cast<Command *>(value);
        auto original = reinterpret_cast<Command *>(
            JixGetOriginalCommand(reinterpret_cast<Jix_Command>(cmdPtr)));
        return JixIsProc(cmdPtr) != nullptr ||
               (original != nullptr && JixIsProc(original) != nullptr);
    });
    Jix_SetObjResult(AsPublic(iPtr), out.list);
    return JIX_OK;
}

int InfoScript(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 2, nullptr)) {
        return JIX_ERROR;
    }
    const char *file = iPtr->scriptFile != nullptr ? iPtr->scriptFile : "";
    Jix_SetObjResult(AsPublic(iPtr), Jix_NewStringObj(file, -1));
    return JIX_OK;
}

int InfoSharedLibExtension(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 2, nullptr)) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(AsPublic(iPtr),
                     Jix_NewStringObj(JixpSharedLibExtension(), -1));
    return JIX_OK;
}

int InfoVars(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    if (!CheckArgs(iPtr, objc, objv, 2, 3, "?pattern?")) {
        return JIX_ERROR;
    }
    Scope s = ResolvePattern(iPtr, objc, objv);
    NameList out;
    CallFrame *framePtr = iPtr->varFramePtr;
    if (framePtr != nullptr && framePtr->isProcFrame && !s.qualified) {
        ListFrameVars(out, framePtr, s.pattern, true);
    } else if (s.nsPtr != nullptr) {
        ListTable(out, &s.nsPtr->variables, s.nsPtr, s, VarDefinedOrDeclared);
        Namespace *global = iPtr->globalNs;
        if (!s.qualified && s.nsPtr != global) {
            ListTable(out, &global->variables, global, s, VarDefinedOrDeclared,
                      &s.nsPtr->variables);
        }
    }
    Jix_SetObjResult(AsPublic(iPtr), out.list);
    return JIX_OK;
}

// One row of the dispatch table. The routines share one signature and get the full objv, so their
// first argument is objv[2].
struct Subcommand {
    const char *name;
    InfoProc proc;
};

// The array of names searched by Jix_InfoObjCmd is built from these rows, so one index serves
// both, and a new row is all it takes to add a subcommand.
constexpr Subcommand kSubcommands[] = {
    {"args", InfoArgs},
    {"body", InfoBody},
    {"cmdcount", InfoCmdCount},
    {"commands", InfoCommands},
    {"complete", InfoComplete},
    {"default", InfoDefault},
    {"exists", InfoExists},
    {"globals", InfoGlobals},
    {"hostname", InfoHostname},
    {"level", InfoLevel},
    {"library", InfoLibrary},
    {"loaded", InfoLoaded},
    {"locals", InfoLocals},
    {"nameofexecutable", InfoNameOfExecutable},
    {"patchlevel", InfoPatchLevel},
    {"procs", InfoProcs},
    {"script", InfoScript},
    {"sharedlibextension", InfoSharedLibExtension},
    {"jixversion", InfoVersion},
    {"vars", InfoVars},
};

constexpr int kNumSubcommands = sizeof kSubcommands / sizeof kSubcommands[0];

} // namespace

int Jix_InfoObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    static const char *const *names = [] {
        static const char *table[kNumSubcommands + 1];
        for (int i = 0; i < kNumSubcommands; i++) {
            table[i] = kSubcommands[i].name;
        }
        table[kNumSubcommands] = nullptr;
        return table;
    }();
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], names, "option", 0, &index) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    return kSubcommands[index].proc(AsInterp(interp), objc,
                                    objv);
}
