/*
 * jixCommand.cpp --
 *
 *	The command table: creating commands with string-based or
 *	object-based procedures, the two adapters that give every command both
 *	kinds of procedure, deleting, renaming, hiding and exposing commands,
 *	and reading or changing their procedures.
 *
 *	A Command record is named by one hash entry (in a namespace's
 *	`commands` table or in the interpreter's hidden table) and may be held
 *	by cached lookups as well: deletion clears objProc and hPtr and drops
 *	the table's reference, and the record goes when the last holder lets
 *	go (JixCleanupCommand). Epochs tell caches what changed: cmdEpoch for
 *	the command itself, the interpreter's compileEpoch when compiled code
 *	may hold inline code for it.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"
#include "interp/jixChild.h"

namespace {

constexpr int kStaticWords = 20;

inline Command *ToCommand(Jix_Command command) {
    return reinterpret_cast<Command *>(command);
}
inline Jix_Command ToToken(Command *cmdPtr) {
    return reinterpret_cast<Jix_Command>(cmdPtr);
}

void AppendToResult(Jix_Interp *interp, const char *a, const char *b = "",
                    const char *c = "", const char *d = "") {
    Jix_AppendStringsToObj(Jix_GetObjResult(interp), a, b, c, d,
                           static_cast<char *>(nullptr));
}

/*
 * The namespace and simple tail under which a new command goes: a
 * qualified name creates the namespaces on its path, a simple one lands
 * in the global namespace.
 */
bool ResolveNewName(Jix_Interp *interp, const char *name, Namespace **nsPtrPtr,
                    const char **tailPtr) {
    if (strstr(name, "::") == nullptr) {
        *nsPtrPtr = AsInterp(interp)->globalNs;
        *tailPtr = name;
        return true;
    }
    Namespace *altNsPtr, *cxtNsPtr;
    JixGetNamespaceForQualName(interp, name, nullptr, JIX_CREATE_NS_IF_UNKNOWN,
                               nsPtrPtr, &altNsPtr, &cxtNsPtr, tailPtr);
    return *nsPtrPtr != nullptr && *tailPtr != nullptr;
}

Command *NewCommand(Jix_HashEntry *hPtr, Namespace *nsPtr) {
    Command *cmdPtr = reinterpret_cast<Command *>(Jix_Alloc(sizeof(Command)));
    memset(cmdPtr, 0, sizeof(Command));
    cmdPtr->hPtr = hPtr;
    cmdPtr->nsPtr = nsPtr;
    cmdPtr->refCount = 1;
    Jix_SetHashValue(hPtr, cmdPtr);
    return cmdPtr;
}

/*
 * Deletes the command that holds a name so that a new one can take it.
 * Its imports are kept (they follow the redefinition) and returned. If
 * the old command's delete callback created the name again, that newer
 * record is deleted as well, without calling its callback. Returns the
 * entry, now free, for the new command.
 */
Jix_HashEntry *ClearName(Jix_Interp *interp, Namespace *nsPtr,
                         const char *tail, Command *oldPtr,
                         ImportRef **importsPtr) {
    *importsPtr = oldPtr->importRefPtr;
    oldPtr->importRefPtr = nullptr;
    Jix_DeleteCommandFromToken(interp, ToToken(oldPtr));
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(&nsPtr->commands, tail, &isNew);
    while (!isNew) {
        Command *newerPtr = static_cast<Command *>(Jix_GetHashValue(hPtr));
        newerPtr->deleteProc = nullptr;
        Jix_DeleteCommandFromToken(interp, ToToken(newerPtr));
        hPtr = Jix_CreateHashEntry(&nsPtr->commands, tail, &isNew);
    }
    return hPtr;
}

/* Imports of a redefined command forward to its new record. */
void AdoptImports(Command *cmdPtr, ImportRef *imports) {
    cmdPtr->importRefPtr = imports;
    for (ImportRef *refPtr = imports; refPtr != nullptr; refPtr = refPtr->next) {
        ImportedCmdData *dataPtr =
            static_cast<ImportedCmdData *>(refPtr->importedCmd->objClientData);
        dataPtr->realCmd = cmdPtr;
    }
}

/*
 * Finds or frees the entry for a new command. Returns NULL when nothing
 * may be created; *existingPtr receives a command that holds the name and
 * that the caller may update in place instead (only when allowed).
 */
Jix_HashEntry *EntryForNewCommand(Jix_Interp *interp, const char *cmdName,
                                  bool mayUpdateStringCmd,
                                  Namespace **nsPtrPtr, Command **existingPtr,
                                  ImportRef **importsPtr) {
    *existingPtr = nullptr;
    *importsPtr = nullptr;
    if (AsInterp(interp)->flags & DELETED) {
        return nullptr;
    }
    const char *tail;
    if (!ResolveNewName(interp, cmdName, nsPtrPtr, &tail)) {
        return nullptr;
    }
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(&(*nsPtrPtr)->commands, tail, &isNew);
    if (isNew) {
        return hPtr;
    }
    Command *oldPtr = static_cast<Command *>(Jix_GetHashValue(hPtr));
    if (mayUpdateStringCmd && oldPtr->objProc == JixInvokeStringCommand) {
        *existingPtr = oldPtr;
        return hPtr;
    }
    return ClearName(interp, *nsPtrPtr, tail, oldPtr, importsPtr);
}

Command *FinishNewCommand(Jix_Interp *interp, Jix_HashEntry *hPtr,
                          Namespace *nsPtr, ImportRef *imports) {
    Command *cmdPtr = NewCommand(hPtr, nsPtr);
    if (imports != nullptr) {
        AdoptImports(cmdPtr, imports);
    }
    return cmdPtr;
}

/* A command with inline code may be compiled into scripts: recompile. */
inline void NoteCompiledAway(Interp *iPtr, Command *cmdPtr) {
    if (cmdPtr->compileProc != nullptr) {
        iPtr->compileEpoch++;
    }
}

/* Deletes the imported commands listed on a command being deleted. */
void DeleteImports(Jix_Interp *interp, Command *cmdPtr) {
    ImportRef *nextPtr;
    for (ImportRef *refPtr = cmdPtr->importRefPtr; refPtr != nullptr;
         refPtr = nextPtr) {
        /* The imported command's delete callback unlinks and frees refPtr. */
        nextPtr = refPtr->next;
        Jix_DeleteCommandFromToken(interp, ToToken(refPtr->importedCmd));
    }
}

} // namespace

extern "C" {

Jix_Command Jix_CreateCommand(Jix_Interp *interp, const char *cmdName,
                              Jix_CmdProc *proc, ClientData clientData,
                              Jix_CmdDeleteProc *deleteProc) {
    Namespace *nsPtr;
    Command *existingPtr;
    ImportRef *imports;
    Jix_HashEntry *hPtr = EntryForNewCommand(interp, cmdName, false, &nsPtr,
                                             &existingPtr, &imports);
    if (hPtr == nullptr) {
        return nullptr;
    }
    Command *cmdPtr = FinishNewCommand(interp, hPtr, nsPtr, imports);
    cmdPtr->objProc = JixInvokeStringCommand;
    cmdPtr->objClientData = cmdPtr;
    cmdPtr->proc = proc;
    cmdPtr->clientData = clientData;
    cmdPtr->deleteProc = deleteProc;
    cmdPtr->deleteData = clientData;
    JixResetShadowedCmdRefs(interp, cmdPtr);
    return ToToken(cmdPtr);
}

Jix_Command Jix_CreateObjCommand(Jix_Interp *interp, const char *cmdName,
                                 Jix_ObjCmdProc *proc, ClientData clientData,
                                 Jix_CmdDeleteProc *deleteProc) {
    Namespace *nsPtr;
    Command *cmdPtr;
    ImportRef *imports;
    Jix_HashEntry *hPtr = EntryForNewCommand(interp, cmdName, true, &nsPtr,
                                             &cmdPtr, &imports);
    if (hPtr == nullptr) {
        return nullptr;
    }
    if (cmdPtr != nullptr) {
        /* A string command gains an object procedure and keeps its token. */
        cmdPtr->objProc = proc;
        cmdPtr->objClientData = clientData;
        cmdPtr->deleteProc = deleteProc;
        cmdPtr->deleteData = clientData;
        return ToToken(cmdPtr);
    }
    cmdPtr = FinishNewCommand(interp, hPtr, nsPtr, imports);
    cmdPtr->objProc = proc;
    cmdPtr->objClientData = clientData;
    cmdPtr->proc = JixInvokeObjectCommand;
    cmdPtr->clientData = cmdPtr;
    cmdPtr->deleteProc = deleteProc;
    cmdPtr->deleteData = clientData;
    JixResetShadowedCmdRefs(interp, cmdPtr);
    return ToToken(cmdPtr);
}

int JixInvokeStringCommand(ClientData clientData, Jix_Interp *interp,
                           int objc, Jix_Obj *const objv[]) {
    Command *cmdPtr = static_cast<Command *>(clientData);
    const char *staticArgv[kStaticWords];
    const char **argv = staticArgv;
    if (objc + 1 > kStaticWords) {
        argv = reinterpret_cast<const char **>(
            Jix_Alloc((unsigned int)((objc + 1) * sizeof(char *))));
    }
    for (int i = 0; i < objc; i++) {
        argv[i] = Jix_GetString(objv[i]);
    }
    argv[objc] = nullptr;
    int code = cmdPtr->proc(cmdPtr->clientData, interp, objc, argv);
    if (argv != staticArgv) {
        Jix_Free(reinterpret_cast<char *>(argv));
    }
    return code;
}

int JixInvokeObjectCommand(ClientData clientData, Jix_Interp *interp,
                           int argc, const char *argv[]) {
    Command *cmdPtr = static_cast<Command *>(clientData);
    Jix_Obj *staticObjv[kStaticWords];
    Jix_Obj **objv = staticObjv;
    if (argc + 1 > kStaticWords) {
        objv = reinterpret_cast<Jix_Obj **>(
            Jix_Alloc((unsigned int)((argc + 1) * sizeof(Jix_Obj *))));
    }
    for (int i = 0; i < argc; i++) {
        int length = (int)strlen(argv[i]);
        objv[i] = (length == 0) ? Jix_NewObj() : Jix_NewStringObj(argv[i], length);
        Jix_IncrRefCount(objv[i]);
    }
    objv[argc] = nullptr;
    int code = cmdPtr->objProc(cmdPtr->objClientData, interp, argc, objv);
    /* String-based callers read `result` directly. */
    (void)Jix_GetStringResult(interp);
    for (int i = 0; i < argc; i++) {
        Jix_DecrRefCount(objv[i]);
    }
    if (objv != staticObjv) {
        Jix_Free(reinterpret_cast<char *>(objv));
    }
    return code;
}

int Jix_DeleteCommand(Jix_Interp *interp, const char *cmdName) {
    Jix_Command command = Jix_FindCommand(interp, cmdName, nullptr, 0);
    if (command == nullptr) {
        return -1;
    }
    return Jix_DeleteCommandFromToken(interp, command);
}

int Jix_DeleteCommandFromToken(Jix_Interp *interp, Jix_Command command) {
    Interp *iPtr = AsInterp(interp);
    Command *cmdPtr = ToCommand(command);
    if (cmdPtr->deleted) {
        /* A deletion higher up the stack finishes the rest. */
        if (cmdPtr->hPtr != nullptr) {
            Jix_DeleteHashEntry(cmdPtr->hPtr);
            cmdPtr->hPtr = nullptr;
        }
        return 0;
    }
    NoteCompiledAway(iPtr, cmdPtr);
    cmdPtr->deleted = 1;
    if (cmdPtr->deleteProc != nullptr) {
        cmdPtr->deleteProc(cmdPtr->deleteData);
    }
    cmdPtr->cmdEpoch++;
    DeleteImports(interp, cmdPtr);
    /* The callback may have renamed the command: remove its entry now. */
    if (cmdPtr->hPtr != nullptr) {
        Jix_DeleteHashEntry(cmdPtr->hPtr);
        cmdPtr->hPtr = nullptr;
    }
    cmdPtr->objProc = nullptr;
    JixCleanupCommand(cmdPtr);
    return 0;
}

void JixCleanupCommand(Command *cmdPtr) {
    JIX_ASSERT(cmdPtr->refCount > 0);
    /* Only the last holder of a record still in a table would free it. */
    JIX_ASSERT(cmdPtr->refCount > 1 || cmdPtr->hPtr == nullptr);
    if (--cmdPtr->refCount <= 0) {
        Jix_Free(reinterpret_cast<char *>(cmdPtr));
    }
}

int JixRenameCommand(Jix_Interp *interp, const char *oldName,
                     const char *newName) {
    Interp *iPtr = AsInterp(interp);
    bool deleting = (newName == nullptr || *newName == '\0');
    Command *cmdPtr = ToCommand(Jix_FindCommand(interp, oldName, nullptr, 0));
    if (cmdPtr == nullptr) {
        AppendToResult(interp, "can't ", deleting ? "delete" : "rename",
                       " \"", oldName);
        AppendToResult(interp, "\": command doesn't exist");
        return JIX_ERROR;
    }
    if (deleting) {
        Jix_DeleteCommandFromToken(interp, ToToken(cmdPtr));
        return JIX_OK;
    }
    Namespace *newNsPtr, *altNsPtr, *cxtNsPtr;
    const char *newTail;
    JixGetNamespaceForQualName(interp, newName, nullptr,
                               JIX_CREATE_NS_IF_UNKNOWN, &newNsPtr, &altNsPtr,
                               &cxtNsPtr, &newTail);
    if (newNsPtr == nullptr || newTail == nullptr) {
        AppendToResult(interp, "can't rename to \"", newName,
                       "\": bad command name");
        return JIX_ERROR;
    }
    if (Jix_FindHashEntry(&newNsPtr->commands, newTail) != nullptr) {
        AppendToResult(interp, "can't rename to \"", newName,
                       "\": command already exists");
        return JIX_ERROR;
    }
    Jix_HashEntry *oldHPtr = cmdPtr->hPtr;
    Namespace *oldNsPtr = cmdPtr->nsPtr;
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(&newNsPtr->commands, newTail, &isNew);
    Jix_SetHashValue(hPtr, cmdPtr);
    cmdPtr->hPtr = hPtr;
    cmdPtr->nsPtr = newNsPtr;
    JixResetShadowedCmdRefs(interp, cmdPtr);
    /* A renamed alias must not close a loop of aliases. */
    if (JixPreventAliasLoop(interp, interp, ToToken(cmdPtr)) != JIX_OK) {
        Jix_DeleteHashEntry(hPtr);
        cmdPtr->hPtr = oldHPtr;
        cmdPtr->nsPtr = oldNsPtr;
        return JIX_ERROR;
    }
    if (oldHPtr != nullptr) {
        Jix_DeleteHashEntry(oldHPtr);
    }
    cmdPtr->cmdEpoch++;
    NoteCompiledAway(iPtr, cmdPtr);
    return JIX_OK;
}

int Jix_HideCommand(Jix_Interp *interp, const char *cmdName,
                    const char *hiddenCmdName) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->flags & DELETED) {
        return JIX_ERROR;
    }
    if (strstr(hiddenCmdName, "::") != nullptr) {
        AppendToResult(interp, "cannot use namespace qualifiers as hidden "
                               "command token (rename)");
        return JIX_ERROR;
    }
    Command *cmdPtr = ToCommand(Jix_FindCommand(
        interp, cmdName, nullptr, JIX_GLOBAL_ONLY | JIX_LEAVE_ERR_MSG));
    if (cmdPtr == nullptr) {
        return JIX_ERROR;
    }
    if (cmdPtr->nsPtr != iPtr->globalNs) {
        AppendToResult(interp, "can only hide global namespace commands "
                               "(use rename then hide)");
        return JIX_ERROR;
    }
    if (iPtr->hiddenCommands == nullptr) {
        iPtr->hiddenCommands =
            reinterpret_cast<Jix_HashTable *>(Jix_Alloc(sizeof(Jix_HashTable)));
        Jix_InitHashTable(iPtr->hiddenCommands, JIX_STRING_KEYS);
    }
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(iPtr->hiddenCommands, hiddenCmdName, &isNew);
    if (!isNew) {
        AppendToResult(interp, "hidden command named \"", hiddenCmdName,
                       "\" already exists");
        return JIX_ERROR;
    }
    if (cmdPtr->hPtr != nullptr) {
        Jix_DeleteHashEntry(cmdPtr->hPtr);
    }
    cmdPtr->cmdEpoch++;
    cmdPtr->hPtr = hPtr;
    Jix_SetHashValue(hPtr, cmdPtr);
    NoteCompiledAway(iPtr, cmdPtr);
    return JIX_OK;
}

int Jix_ExposeCommand(Jix_Interp *interp, const char *hiddenCmdName,
                      const char *cmdName) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->flags & DELETED) {
        return JIX_ERROR;
    }
    if (strstr(cmdName, "::") != nullptr) {
        AppendToResult(interp, "can not expose to a namespace (use expose to "
                               "toplevel, then rename)");
        return JIX_ERROR;
    }
    Jix_HashEntry *hiddenPtr = nullptr;
    if (iPtr->hiddenCommands != nullptr) {
        hiddenPtr = Jix_FindHashEntry(iPtr->hiddenCommands, hiddenCmdName);
    }
    if (hiddenPtr == nullptr) {
        AppendToResult(interp, "unknown hidden command \"", hiddenCmdName,
                       "\"");
        return JIX_ERROR;
    }
    Command *cmdPtr = static_cast<Command *>(Jix_GetHashValue(hiddenPtr));
    if (cmdPtr->nsPtr != iPtr->globalNs) {
        AppendToResult(interp, "trying to expose a non global command name "
                               "space command");
        return JIX_ERROR;
    }
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(&iPtr->globalNs->commands, cmdName, &isNew);
    if (!isNew) {
        AppendToResult(interp, "exposed command \"", cmdName,
                       "\" already exists");
        return JIX_ERROR;
    }
    Jix_DeleteHashEntry(hiddenPtr);
    cmdPtr->hPtr = hPtr;
    Jix_SetHashValue(hPtr, cmdPtr);
    NoteCompiledAway(iPtr, cmdPtr);
    return JIX_OK;
}

int Jix_GetCommandInfo(Jix_Interp *interp, const char *cmdName,
                       Jix_CmdInfo *infoPtr) {
    Command *cmdPtr = ToCommand(Jix_FindCommand(interp, cmdName, nullptr, 0));
    if (cmdPtr == nullptr) {
        return 0;
    }
    infoPtr->isNativeObjectProc = (cmdPtr->objProc != JixInvokeStringCommand);
    infoPtr->objProc = cmdPtr->objProc;
    infoPtr->objClientData = cmdPtr->objClientData;
    infoPtr->proc = cmdPtr->proc;
    infoPtr->clientData = cmdPtr->clientData;
    infoPtr->deleteProc = cmdPtr->deleteProc;
    infoPtr->deleteData = cmdPtr->deleteData;
    infoPtr->namespacePtr = reinterpret_cast<Jix_Namespace *>(cmdPtr->nsPtr);
    return 1;
}

/*
 * Every command keeps both procedures: a missing one is replaced by the
 * adapter to the other. When both are missing the procedures are left as
 * they were, since two adapters would call each other without end.
 */
int Jix_SetCommandInfo(Jix_Interp *interp, const char *cmdName,
                       const Jix_CmdInfo *infoPtr) {
    Command *cmdPtr = ToCommand(Jix_FindCommand(interp, cmdName, nullptr, 0));
    if (cmdPtr == nullptr) {
        return 0;
    }
    if (infoPtr->proc != nullptr || infoPtr->objProc != nullptr) {
        if (infoPtr->proc != nullptr) {
            cmdPtr->proc = infoPtr->proc;
            cmdPtr->clientData = infoPtr->clientData;
        } else {
            cmdPtr->proc = JixInvokeObjectCommand;
            cmdPtr->clientData = cmdPtr;
        }
        if (infoPtr->objProc != nullptr) {
            cmdPtr->objProc = infoPtr->objProc;
            cmdPtr->objClientData = infoPtr->objClientData;
        } else {
            cmdPtr->objProc = JixInvokeStringCommand;
            cmdPtr->objClientData = cmdPtr;
        }
    }
    cmdPtr->deleteProc = infoPtr->deleteProc;
    cmdPtr->deleteData = infoPtr->deleteData;
    return 1;
}

const char *Jix_GetCommandName(Jix_Interp *interp, Jix_Command command) {
    (void)interp;
    Command *cmdPtr = ToCommand(command);
    if (cmdPtr == nullptr || cmdPtr->hPtr == nullptr) {
        return "";
    }
    return Jix_GetHashKey(cmdPtr->hPtr->tablePtr, cmdPtr->hPtr);
}

void Jix_GetCommandFullName(Jix_Interp *interp, Jix_Command command,
                            Jix_Obj *objPtr) {
    Interp *iPtr = AsInterp(interp);
    Command *cmdPtr = ToCommand(command);
    if (cmdPtr == nullptr) {
        return;
    }
    if (cmdPtr->nsPtr != nullptr) {
        Jix_AppendToObj(objPtr, cmdPtr->nsPtr->fullName, -1);
        if (cmdPtr->nsPtr != iPtr->globalNs) {
            Jix_AppendToObj(objPtr, "::", 2);
        }
    }
    if (cmdPtr->hPtr != nullptr) {
        Jix_AppendToObj(objPtr,
                        Jix_GetHashKey(cmdPtr->hPtr->tablePtr, cmdPtr->hPtr),
                        -1);
    }
}

} // extern "C"
