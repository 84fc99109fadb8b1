/*
 * jixNamespace.cpp --
 *
 *	The namespace tree of an interpreter and the resolution of qualified
 *	names ("a::b::c") that every command and namespace-variable lookup
 *	goes through: creating and deleting namespaces (deletion is deferred
 *	while frames still run in one), exporting and importing commands,
 *	the command epochs that make cached lookups notice a new command that
 *	shadows an old one, the resolver hooks of extensions, and the "nsName"
 *	value type that caches a namespace lookup. The `namespace` command
 *	lives in commands/jixNamespaceCmd.cpp.
 *
 *	Lifetime of a record: live; dying (NS_DYING: deleted while frames run
 *	in it, unlinked from its parent so it cannot be found by name); torn
 *	down (everything in it deleted, nsId 0); then freed, or dead (NS_DEAD)
 *	until the last "nsName" value lets go. Freeing goes through
 *	Jix_EventuallyFree, so code that preserved the record across a call
 *	that may delete it still finds the memory valid and can test NS_DEAD.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"
#include "vars/jixVar.h"

namespace {

/* Process-wide: ids only need to differ within one process. */
int numNsCreated = 0;

char *CopyString(const char *string, size_t length) {
    char *copy = Jix_Alloc((unsigned)(length + 1));
    memcpy(copy, string, length);
    copy[length] = '\0';
    return copy;
}

/* Keeps a record allocated across calls that may ask to free it. */
class Preserved {
  public:
    explicit Preserved(void *ptr) : ptr_(ptr) { Jix_Preserve(ptr_); }
    ~Preserved() { Jix_Release(ptr_); }
    Preserved(const Preserved &) = delete;
    Preserved &operator=(const Preserved &) = delete;

  private:
    void *ptr_;
};

/* True once the namespace's contents are gone (or going). */
inline bool IsTornDown(const Namespace *nsPtr) {
    // An nsId of 0 counts as torn down because ids are handed out from 1 up and
    // JixTeardownNamespace sets 0 when it is done. NS_DYING alone does not count: such a namespace
    // still has its contents.
    return (nsPtr->flags & (NS_DEAD | NS_KILLED)) != 0 || nsPtr->nsId == 0;
}

void FreeNamespaceRecord(char *blockPtr) {
    Namespace *nsPtr = reinterpret_cast<Namespace *>(blockPtr);
    Jix_Free(nsPtr->name);
    Jix_Free(nsPtr->fullName);
    Jix_Free(blockPtr);
}

void UnlinkFromParent(Namespace *nsPtr) {
    Namespace *parentPtr = nsPtr->parent;
    if (parentPtr == nullptr) {
        return;
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&parentPtr->children, nsPtr->name);
    // The entry is removed when it still leads to this very record, so that a different namespace
    // entered under the same name keeps its place.
    if (hPtr != nullptr && Jix_GetHashValue(hPtr) == nsPtr) {
        Jix_DeleteHashEntry(hPtr);
    }
    nsPtr->parent = nullptr;
}

void FreeExportPatterns(Namespace *nsPtr) {
    for (int i = 0; i < nsPtr->numExportPatterns; i++) {
        Jix_Free(nsPtr->exportPatterns[i]);
    }
    Jix_Free(reinterpret_cast<char *>(nsPtr->exportPatterns));
    nsPtr->exportPatterns = nullptr;
    nsPtr->numExportPatterns = 0;
    nsPtr->maxExportPatterns = 0;
}

/* Builds and enters a new namespace named `simpleName` under parentPtr. */
Namespace *NewNamespace(Interp *iPtr, Namespace *parentPtr,
                        const char *simpleName, ClientData clientData,
                        Jix_NamespaceDeleteProc *deleteProc) {
    Namespace *nsPtr = reinterpret_cast<Namespace *>(Jix_Alloc(sizeof(Namespace)));
    memset(nsPtr, 0, sizeof(Namespace));
    nsPtr->name = CopyString(simpleName, strlen(simpleName));
    nsPtr->clientData = clientData;
    nsPtr->deleteProc = deleteProc;
    nsPtr->parent = parentPtr;
    Jix_InitHashTable(&nsPtr->children, JIX_STRING_KEYS);
    nsPtr->nsId = ++numNsCreated;
    nsPtr->interp = iPtr;
    Jix_InitHashTable(&nsPtr->commands, JIX_STRING_KEYS);
    Jix_InitHashTable(&nsPtr->variables, JIX_STRING_KEYS);

    if (parentPtr == nullptr) {
        nsPtr->fullName = CopyString("::", 2);
        return nsPtr;
    }
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(&parentPtr->children, simpleName, &isNew);
    Jix_SetHashValue(hPtr, nsPtr);

    /* The parent's full name is already complete: extend it by one step. */
    Jix_DString buffer;
    Jix_DStringInit(&buffer);
    if (parentPtr != iPtr->globalNs) {
        Jix_DStringAppend(&buffer, parentPtr->fullName, -1);
    }
    Jix_DStringAppend(&buffer, "::", 2);
    Jix_DStringAppend(&buffer, simpleName, -1);
    nsPtr->fullName = CopyString(Jix_DStringValue(&buffer),
                                 (size_t)Jix_DStringLength(&buffer));
    Jix_DStringFree(&buffer);
    return nsPtr;
}

/* The child of nsPtr named `name`, or NULL. */
inline Namespace *FindChild(Namespace *nsPtr, const char *name) {
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&nsPtr->children, name);
    return hPtr ? static_cast<Namespace *>(Jix_GetHashValue(hPtr)) : nullptr;
}

/* Empties the global namespace's variables, keeping errorInfo and errorCode. */
void DeleteGlobalVars(Interp *iPtr, Namespace *nsPtr) {
    Jix_Interp *interp = AsPublic(iPtr);
    static constexpr const char *kKept[] = {"errorInfo", "errorCode"};
    Jix_Obj *saved[2];
    for (int i = 0; i < 2; i++) {
        // A reference is taken on each value found, as deleting the variables below could
        // otherwise drop the last one. A variable that is not set stays null here and is not
        // recreated.
        saved[i] = Jix_GetVar2Ex(interp, kKept[i], nullptr, JIX_GLOBAL_ONLY);
        if (saved[i] != nullptr) {
            Jix_IncrRefCount(saved[i]);
        }
    }
    JixDeleteVars(iPtr, &nsPtr->variables);
    // The table is initialised afresh after JixDeleteVars, since the sets below need an empty
    // working table to enter the two variables in.
    Jix_InitHashTable(&nsPtr->variables, JIX_STRING_KEYS);
    for (int i = 0; i < 2; i++) {
        if (saved[i] != nullptr) {
            Jix_SetVar2Ex(interp, kKept[i], nullptr, saved[i],
                          JIX_GLOBAL_ONLY);
            Jix_DecrRefCount(saved[i]);
        }
    }
}

// Raises the command epoch of nsPtr and of the whole tree below it. A change of interpreter
// resolvers can alter what a command name means wherever it is used, so callers start from the
// global namespace.
void BumpCmdRefEpochs(Namespace *nsPtr) {
    nsPtr->cmdRefEpoch++;
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&nsPtr->children, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        BumpCmdRefEpochs(static_cast<Namespace *>(Jix_GetHashValue(hPtr)));
    }
}

/* The context in which resolvers are asked about a name. */
inline Namespace *ResolverContext(Jix_Interp *interp, Namespace *contextNsPtr,
                                  int flags) {
    if (flags & JIX_GLOBAL_ONLY) {
        return AsInterp(interp)->globalNs;
    }
    return contextNsPtr ? contextNsPtr : Jix_GetCurrentNamespace(interp);
}

/*
 * The namespace a qualified name lies in (by the flags), and in
 * *simpleNamePtr its last component; without the alternate namespace.
 */
inline Namespace *QualifierNamespace(Jix_Interp *interp, const char *name,
                                     Namespace *cxtNsPtr, int flags,
                                     const char **simpleNamePtr) {
    Namespace *nsPtr, *altNsPtr, *actualCxtPtr;
    JixGetNamespaceForQualName(interp, name, cxtNsPtr, flags, &nsPtr,
                               &altNsPtr, &actualCxtPtr, simpleNamePtr);
    return nsPtr;
}

/*
 * Asks the context namespace's resolver, then each interpreter scheme's
 * (newest first), while the answer is JIX_CONTINUE.
 */
template <typename ResolveProc, typename Answer>
int AskResolvers(Jix_Interp *interp, const char *name, Namespace *cxtNsPtr,
                 int flags, ResolveProc *Namespace::*nsMember,
                 ResolveProc *ResolverScheme::*schemeMember, Answer *answerPtr) {
    int result = JIX_CONTINUE;
    // The namespace's own resolver has the first say. JIX_OK or an error ends the search at once,
    // so the interpreter's schemes are then not asked.
    if (cxtNsPtr->*nsMember != nullptr) {
        result = (cxtNsPtr->*nsMember)(interp, name, cxtNsPtr, flags, answerPtr);
    }
    for (ResolverScheme *resPtr = AsInterp(interp)->resolverPtr;
         result == JIX_CONTINUE && resPtr != nullptr; resPtr = resPtr->next) {
        if (resPtr->*schemeMember != nullptr) {
            result =
                (resPtr->*schemeMember)(interp, name, cxtNsPtr, flags, answerPtr);
        }
    }
    return result;
}

/*
 * Looks `name` up in the table `table` of the namespace that
 * holds it, then in the alternate (global-rooted) one.
 */
void *FindInNamespaceTables(Jix_Interp *interp, const char *name,
                            Namespace *contextNsPtr, int flags,
                            Jix_HashTable Namespace::*table) {
    Namespace *nsPtr, *altNsPtr, *dummyNsPtr;
    const char *simpleName;
    JixGetNamespaceForQualName(interp, name, contextNsPtr, flags, &nsPtr,
                               &altNsPtr, &dummyNsPtr, &simpleName);
    if (simpleName == nullptr) {
        return nullptr;
    }
    // Order matters: from ::x the name a::f is tried as ::x::a::f and then as ::a::f, so a local
    // entry hides the global one. Either pointer may be null when that path does not exist.
    Namespace *const searchOrder[2] = {nsPtr, altNsPtr};
    for (Namespace *searchNs : searchOrder) {
        if (searchNs == nullptr) {
            continue;
        }
        Jix_HashEntry *hPtr = Jix_FindHashEntry(&(searchNs->*table), simpleName);
        if (hPtr != nullptr) {
            return Jix_GetHashValue(hPtr);
        }
    }
    return nullptr;
}

void ReportUnknown(Jix_Interp *interp, const char *kind, const char *name) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "unknown ", kind, " \"", name, "\"", nullptr);
}

/*
 * A command or variable by name: the resolvers first, when there are any,
 * then the namespace tables; `kind` names it in the error message.
 */
template <typename ResolveProc, typename Answer>
inline Answer FindResolved(Jix_Interp *interp, const char *name,
                           Namespace *contextNsPtr, int flags,
                           ResolveProc *Namespace::*nsMember,
                           ResolveProc *ResolverScheme::*schemeMember,
                           Jix_HashTable Namespace::*table, const char *kind) {
    Namespace *cxtNsPtr = ResolverContext(interp, contextNsPtr, flags);
    if (cxtNsPtr->*nsMember != nullptr ||
        AsInterp(interp)->resolverPtr != nullptr) {
        Answer answer = nullptr;
        int result = AskResolvers(interp, name, cxtNsPtr, flags, nsMember,
                                  schemeMember, &answer);
        if (result != JIX_CONTINUE) {
            // A resolver's answer is final. On an error the result is null and no unknown-name
            // message is added here, which leaves the reporting to the resolver.
            return result == JIX_OK ? answer : nullptr;
        }
    }
    void *found =
        FindInNamespaceTables(interp, name, contextNsPtr, flags, table);
    if (found == nullptr && (flags & JIX_LEAVE_ERR_MSG)) {
        ReportUnknown(interp, kind, name);
    }
    return static_cast<Answer>(found);
}

/* ------------------------------------------------------------------------
 * Imported commands.
 */

int InvokeImportedCmd(ClientData clientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    ImportedCmdData *dataPtr = static_cast<ImportedCmdData *>(clientData);
    // The procedure and client data are read at call time, so the import follows whatever the real
    // command holds now. If realCmd is itself an import, its objProc is this function again and
    // the call moves one step down the chain.
    Command *realCmdPtr = dataPtr->realCmd;
    return realCmdPtr->objProc(realCmdPtr->objClientData, interp, objc, objv);
}

void DeleteImportedCmd(ClientData clientData) {
    ImportedCmdData *dataPtr = static_cast<ImportedCmdData *>(clientData);
    Command *realCmdPtr = dataPtr->realCmd;
    ImportRef **linkPtr = &realCmdPtr->importRefPtr;
    for (ImportRef *refPtr = *linkPtr; refPtr != nullptr;
         linkPtr = &refPtr->next, refPtr = *linkPtr) {
        if (refPtr->importedCmd == dataPtr->selfCmd) {
            *linkPtr = refPtr->next;
            Jix_Free(reinterpret_cast<char *>(refPtr));
            Jix_Free(reinterpret_cast<char *>(dataPtr));
            return;
        }
    }
    Jix_Panic("DeleteImportedCmd: did not find cmd in real cmd's list of "
              "import references");
}

// The delete callback doubles as the type mark of an import. A command registered with
// DeleteImportedCmd must therefore carry an ImportedCmdData record as its client data.
inline bool IsImported(const Command *cmdPtr) {
    return cmdPtr->deleteProc == DeleteImportedCmd;
}

// With no patterns the answer is false, so a namespace exports nothing until Jix_Export has added
// a pattern to it.
bool MatchesExportPatterns(const Namespace *nsPtr, const char *cmdName) {
    for (int i = 0; i < nsPtr->numExportPatterns; i++) {
        if (Jix_StringMatch(cmdName, nsPtr->exportPatterns[i])) {
            return true;
        }
    }
    return false;
}

/*
 * The names of the commands of nsPtr that match the pattern, collected
 * first so that deleting or creating commands on the way cannot disturb
 * a walk over the table. Returns a list value holding one reference.
 */
Jix_Obj *MatchingCommandNames(Namespace *nsPtr, const char *pattern) {
    Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
    Jix_IncrRefCount(listPtr);
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&nsPtr->commands, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        const char *cmdName = Jix_GetHashKey(&nsPtr->commands, hPtr);
        if (Jix_StringMatch(cmdName, pattern)) {
            Jix_ListObjAppendElement(nullptr, listPtr,
                                     Jix_NewStringObj(cmdName, -1));
        }
    }
    return listPtr;
}

/* Imports one command of importNsPtr into nsPtr (see Jix_Import). */
int ImportOne(Jix_Interp *interp, Namespace *nsPtr, Namespace *importNsPtr,
              const char *cmdName, const char *pattern, int allowOverwrite) {
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&importNsPtr->commands, cmdName);
    if (hPtr == nullptr || !MatchesExportPatterns(importNsPtr, cmdName)) {
        return JIX_OK;
    }
    Command *cmdPtr = static_cast<Command *>(Jix_GetHashValue(hPtr));
    if (!allowOverwrite && Jix_FindHashEntry(&nsPtr->commands, cmdName)) {
        Jix_AppendResult(interp, "can't import command \"", cmdName,
                         "\": already exists", nullptr);
        return JIX_ERROR;
    }

    Jix_DString fullName;
    Jix_DStringInit(&fullName);
    Jix_DStringAppend(&fullName, nsPtr->fullName, -1);
    if (nsPtr != AsInterp(interp)->globalNs) {
        Jix_DStringAppend(&fullName, "::", 2);
    }
    Jix_DStringAppend(&fullName, cmdName, -1);

    if (IsImported(cmdPtr)) {
        Command *realCmdPtr =
            reinterpret_cast<Command *>(JixGetOriginalCommand(
                reinterpret_cast<Jix_Command>(cmdPtr)));
        Namespace *currNsPtr = Jix_GetCurrentNamespace(interp);
        if (realCmdPtr->nsPtr == currNsPtr &&
            Jix_FindHashEntry(&currNsPtr->commands, cmdName) != nullptr) {
            Jix_AppendResult(interp, "import pattern \"", pattern,
                             "\" would create a loop containing command \"",
                             Jix_DStringValue(&fullName), "\"", nullptr);
            Jix_DStringFree(&fullName);
            return JIX_ERROR;
        }
    }

    ImportedCmdData *dataPtr =
        reinterpret_cast<ImportedCmdData *>(Jix_Alloc(sizeof(ImportedCmdData)));
    dataPtr->realCmd = cmdPtr;
    dataPtr->selfCmd = nullptr;
    Command *importedCmdPtr = reinterpret_cast<Command *>(
        Jix_CreateObjCommand(interp, Jix_DStringValue(&fullName),
                             InvokeImportedCmd, dataPtr, DeleteImportedCmd));
    Jix_DStringFree(&fullName);
    if (importedCmdPtr == nullptr) {
        Jix_Free(reinterpret_cast<char *>(dataPtr));
        return JIX_OK; /* deleted interpreter: nothing is created */
    }
    dataPtr->selfCmd = importedCmdPtr;
    ImportRef *refPtr = reinterpret_cast<ImportRef *>(Jix_Alloc(sizeof(ImportRef)));
    refPtr->importedCmd = importedCmdPtr;
    refPtr->next = cmdPtr->importRefPtr;
    cmdPtr->importRefPtr = refPtr;
    return JIX_OK;
}

/* Runs the autoloader's auto_import, if there is one, before matching. */
int CallAutoImport(Jix_Interp *interp, const char *pattern) {
    Command *autoCmdPtr = reinterpret_cast<Command *>(
        Jix_FindCommand(interp, "auto_import", nullptr, JIX_GLOBAL_ONLY));
    if (autoCmdPtr == nullptr) {
        return JIX_OK;
    }
    Jix_Obj *objv[2] = {Jix_NewStringObj("auto_import", -1),
                        Jix_NewStringObj(pattern, -1)};
    Jix_IncrRefCount(objv[0]);
    Jix_IncrRefCount(objv[1]);
    int result =
        autoCmdPtr->objProc(autoCmdPtr->objClientData, interp, 2, objv);
    Jix_DecrRefCount(objv[0]);
    Jix_DecrRefCount(objv[1]);
    // The result is kept on an error so that Jix_Import passes the message on; otherwise it is
    // reset, and the autoloader's output does not show up as the import's result.
    if (result == JIX_ERROR) {
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * The "nsName" type.
 */

void FreeNsNameInternalRep(Jix_Obj *objPtr);
void DupNsNameInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr);
void UpdateStringOfNsName(Jix_Obj *objPtr);
int SetNsNameFromAny(Jix_Interp *interp, Jix_Obj *objPtr);

inline ResolvedNsName *NsNameRecord(const Jix_Obj *objPtr) {
    return static_cast<ResolvedNsName *>(objPtr->internalRep.otherValuePtr);
}

void FreeNsNameInternalRep(Jix_Obj *objPtr) {
    ResolvedNsName *resPtr = NsNameRecord(objPtr);
    if (resPtr != nullptr && --resPtr->refCount <= 0) {
        Namespace *nsPtr = resPtr->ns;
        if (--nsPtr->refCount <= 0 && (nsPtr->flags & NS_DEAD)) {
            Jix_EventuallyFree(nsPtr, FreeNamespaceRecord);
        }
        Jix_Free(reinterpret_cast<char *>(resPtr));
    }
    objPtr->internalRep.otherValuePtr = nullptr;
    objPtr->typePtr = nullptr;
}

void DupNsNameInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr) {
    ResolvedNsName *resPtr = NsNameRecord(srcPtr);
    if (resPtr != nullptr) {
        // The copy shares the record, so the record's count rises while the namespace's own
        // refCount stays as it is.
        resPtr->refCount++;
    }
    copyPtr->internalRep.otherValuePtr = resPtr;
    copyPtr->typePtr = &jixNsNameType;
}

void UpdateStringOfNsName(Jix_Obj *objPtr) {
    ResolvedNsName *resPtr = NsNameRecord(objPtr);
    const char *name = "";
    // The text stays empty when no namespace was found or when it has been torn down since: its
    // nsId is then 0 and no longer equals the recorded one.
    if (resPtr != nullptr && resPtr->ns->nsId == resPtr->nsId &&
        !(resPtr->ns->flags & NS_DEAD)) {
        name = resPtr->ns->fullName;
    }
    size_t length = strlen(name);
    objPtr->bytes = CopyString(name, length);
    objPtr->length = (int)length;
}

int SetNsNameFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    if (interp == nullptr) {
        return JIX_ERROR; /* names resolve only within an interpreter */
    }
    const char *name = Jix_GetString(objPtr);
    const char *simpleName;
    Namespace *nsPtr = QualifierNamespace(interp, name, nullptr,
                                          JIX_FIND_ONLY_NS, &simpleName);

    ResolvedNsName *resPtr = nullptr;
    if (nsPtr != nullptr) {
        resPtr = reinterpret_cast<ResolvedNsName *>(
            Jix_Alloc(sizeof(ResolvedNsName)));
        resPtr->ns = nsPtr;
        resPtr->nsId = nsPtr->nsId;
        resPtr->refNs = Jix_GetCurrentNamespace(interp);
        resPtr->refCount = 1;
        nsPtr->refCount++;
    }
    if (objPtr->typePtr != nullptr &&
        objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.otherValuePtr = resPtr;
    objPtr->typePtr = &jixNsNameType;
    return JIX_OK;
}

} // namespace

Jix_ObjType jixNsNameType = {"nsName", FreeNsNameInternalRep,
                             DupNsNameInternalRep, UpdateStringOfNsName,
                             SetNsNameFromAny};

extern "C" {

void JixInitNamespaceSubsystem(void) { Jix_RegisterObjType(&jixNsNameType); }

Namespace *Jix_GetCurrentNamespace(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    return iPtr->varFramePtr ? iPtr->varFramePtr->ns : iPtr->globalNs;
}

Namespace *Jix_GetGlobalNamespace(Jix_Interp *interp) {
    return AsInterp(interp)->globalNs;
}

/* ------------------------------------------------------------------------
 * Creating and deleting.
 */

Namespace *Jix_CreateNamespace(Jix_Interp *interp, const char *name,
                               ClientData clientData,
                               Jix_NamespaceDeleteProc *deleteProc) {
    Interp *iPtr = AsInterp(interp);
    // The first call builds the global namespace, whatever name was passed; it gets no parent and
    // an empty name. It is not stored in globalNs here.
    if (iPtr->globalNs == nullptr && iPtr->varFramePtr == nullptr) {
        return NewNamespace(iPtr, nullptr, "", clientData, deleteProc);
    }
    if (*name == '\0') {
        Jix_AppendResult(interp,
                         "can't create namespace \"\": only global namespace "
                         "can have empty name",
                         nullptr);
        return nullptr;
    }
    const char *simpleName;
    // Creates the qualifiers that are missing: for a::b::c it may add a and a::b, with null client
    // data and delete callback, and leaves c as the simple name.
    Namespace *parentPtr = QualifierNamespace(
        interp, name, nullptr, JIX_CREATE_NS_IF_UNKNOWN | JIX_LEAVE_ERR_MSG,
        &simpleName);
    if (parentPtr == nullptr || simpleName == nullptr) {
        return nullptr; /* not reached: missing parents are created */
    }
    // A name ending in :: has an empty last component: a::b:: has already led to a::b during the
    // walk, and that namespace is returned. clientData and deleteProc are not attached to it.
    if (*simpleName == '\0') {
        return parentPtr;
    }
    if (Jix_FindHashEntry(&parentPtr->children, simpleName) != nullptr) {
        Jix_AppendResult(interp, "can't create namespace \"", name,
                         "\": already exists", nullptr);
        return nullptr;
    }
    return NewNamespace(iPtr, parentPtr, simpleName, clientData, deleteProc);
}

void Jix_DeleteNamespace(Namespace *nsPtr) {
    // Frames still run in this namespace, so its contents must stay. It becomes unreachable by
    // name at once, which lets a new namespace take that name.
    if (nsPtr->activationCount > 0) {
        nsPtr->flags |= NS_DYING;
        UnlinkFromParent(nsPtr);
        return;
    }
    if (nsPtr->flags & NS_KILLED) {
        /* A deletion further up the stack is tearing it down already. */
        UnlinkFromParent(nsPtr);
        return;
    }
    Interp *iPtr = nsPtr->interp;
    // Callbacks run during the teardown may ask to free the record; the hold keeps it readable
    // until this function returns.
    Preserved hold(nsPtr);
    nsPtr->flags |= NS_KILLED;
    // The global namespace of a live interpreter is emptied but not removed: its flags are cleared
    // again below and its tables stay usable.
    bool liveGlobal =
        nsPtr == iPtr->globalNs && !(iPtr->flags & DELETED);

    /*
     * Unset traces and delete callbacks run scripts while the namespace
     * is emptied; children or commands they put back are torn down again
     * (variables go below).
     */
    do {
        JixTeardownNamespace(nsPtr);
    } while (!liveGlobal && (nsPtr->children.numEntries > 0 ||
                             nsPtr->commands.numEntries > 0));
    if (liveGlobal) {
        nsPtr->flags &= ~(NS_KILLED | NS_DYING);
        return;
    }
    // Teardown left an empty variable table behind, and later callbacks may have filled it again.
    // This time the table is not set up afresh, as the namespace is finished.
    JixDeleteVars(iPtr, &nsPtr->variables);
    Jix_DeleteHashTable(&nsPtr->children);
    Jix_DeleteHashTable(&nsPtr->commands);
    // NS_DEAD is set before the count is tested: with nsName values outstanding, the record stays,
    // and FreeNsNameInternalRep sees the flag and frees it when the last one goes.
    nsPtr->flags |= NS_DEAD;
    if (nsPtr->refCount <= 0) {
        Jix_EventuallyFree(nsPtr, FreeNamespaceRecord);
    }
}

void JixTeardownNamespace(Namespace *nsPtr) {
    Interp *iPtr = nsPtr->interp;
    /* Called directly (interpreter deletion), it guards itself the same way. */
    Preserved hold(nsPtr);
    // Jix_DeleteNamespace has set NS_KILLED before calling, a direct caller may not have; at the
    // end the flag is put back to what it was on entry.
    int wasKilled = nsPtr->flags & NS_KILLED;
    nsPtr->flags |= NS_KILLED;

    if (nsPtr == iPtr->globalNs) {
        DeleteGlobalVars(iPtr, nsPtr);
    } else {
        // Variables go first and the table is made usable again at once, because the child
        // deletions and command callbacks that follow can create new ones.
        JixDeleteVars(iPtr, &nsPtr->variables);
        Jix_InitHashTable(&nsPtr->variables, JIX_STRING_KEYS);
    }

    UnlinkFromParent(nsPtr);

    /* Each deletion removes the child's own entry. */
    Jix_HashSearch search;
    // The search starts over from the first entry each time, since a deletion can change the table
    // under a running walk. A child still in use does not stall the loop, because
    // Jix_DeleteNamespace unlinks that one too.
    for (Jix_HashEntry *hPtr; (hPtr = Jix_FirstHashEntry(&nsPtr->children,
                                                         &search)) != nullptr;) {
        Jix_DeleteNamespace(static_cast<Namespace *>(Jix_GetHashValue(hPtr)));
    }

    for (Jix_HashEntry *hPtr; (hPtr = Jix_FirstHashEntry(&nsPtr->commands,
                                                         &search)) != nullptr;) {
        Jix_DeleteCommandFromToken(
            AsPublic(iPtr),
            static_cast<Jix_Command>(Jix_GetHashValue(hPtr)));
    }
    Jix_DeleteHashTable(&nsPtr->commands);
    Jix_InitHashTable(&nsPtr->commands, JIX_STRING_KEYS);

    FreeExportPatterns(nsPtr);

    // Both fields are cleared before the call, so the callback runs at most once even when
    // Jix_DeleteNamespace repeats the teardown or the callback deletes the namespace again.
    Jix_NamespaceDeleteProc *deleteProc = nsPtr->deleteProc;
    ClientData clientData = nsPtr->clientData;
    nsPtr->deleteProc = nullptr;
    nsPtr->clientData = nullptr;
    if (deleteProc != nullptr) {
        deleteProc(clientData);
    }

    // Cached nsName records hold the old id, so from here on they no longer match and are looked
    // up afresh.
    nsPtr->nsId = 0;
    if (!wasKilled) {
        nsPtr->flags &= ~NS_KILLED;
    }
}

/* ------------------------------------------------------------------------
 * Name resolution.
 */

int JixGetNamespaceForQualName(Jix_Interp *interp, const char *qualName,
                               Namespace *cxtNsPtr, int flags,
                               Namespace **nsPtrPtr, Namespace **altNsPtrPtr,
                               Namespace **actualCxtPtrPtr,
                               const char **simpleNamePtr) {
    Interp *iPtr = AsInterp(interp);
    Namespace *globalNsPtr = iPtr->globalNs;
    // onlyHere switches off the alternate path; findNs makes the last component a namespace too,
    // instead of splitting it off as the simple name.
    const bool onlyHere = (flags & (JIX_NAMESPACE_ONLY | JIX_FIND_ONLY_NS)) != 0;
    const bool findNs = (flags & JIX_FIND_ONLY_NS) != 0;

    Namespace *nsPtr;
    // Picks where a relative name starts: the current namespace under the two restricting flags,
    // the global one for JIX_GLOBAL_ONLY, otherwise the given context or, if that is null, the
    // current namespace.
    if (onlyHere) {
        nsPtr = Jix_GetCurrentNamespace(interp);
    } else if (flags & JIX_GLOBAL_ONLY) {
        nsPtr = globalNsPtr;
    } else {
        nsPtr = cxtNsPtr ? cxtNsPtr : Jix_GetCurrentNamespace(interp);
    }

    const char *start = qualName;
    // A leading :: makes the name absolute and overrides the starting point; further colons are
    // swallowed, so :::a reads as ::a. If nothing follows, the answer is the global namespace with
    // an empty simple name.
    if (qualName[0] == ':' && qualName[1] == ':') {
        start = qualName + 2;
        while (*start == ':') {
            start++;
        }
        nsPtr = globalNsPtr;
        if (*start == '\0') {
            *nsPtrPtr = globalNsPtr;
            *altNsPtrPtr = nullptr;
            *actualCxtPtrPtr = globalNsPtr;
            *simpleNamePtr = start;
            return JIX_OK;
        }
    }
    *actualCxtPtrPtr = nsPtr;
    // The second path starts from the global namespace and runs in step with the first. It is left
    // out when the first path starts there already or the flags forbid it.
    Namespace *altNsPtr =
        (nsPtr == globalNsPtr || onlyHere) ? nullptr : globalNsPtr;

    Jix_DString buffer;
    Jix_DStringInit(&buffer);
    // For a::b::c two rounds step into a and b, and the third leaves c as the simple name, a
    // pointer into qualName that is valid as long as the caller's string. With JIX_FIND_ONLY_NS
    // the third round steps into c as well and a fourth ends the walk.
    for (;;) {
        const char *end = start;
        // A component ends at two colons in a row, so a single colon belongs to the name: a:b is
        // one component.
        while (*end != '\0' && !(end[0] == ':' && end[1] == ':')) {
            end++;
        }
        if (*end == '\0') {
            if (!findNs) {
                *simpleNamePtr = start;
                break;
            }
            // Nothing is left after the last component or a trailing ::, so the namespace reached
            // is the answer; a and a:: name the same one.
            if (end == start) {
                *simpleNamePtr = nullptr;
                break;
            }
        }

        Jix_DStringSetLength(&buffer, 0);
        Jix_DStringAppend(&buffer, start, (int)(end - start));
        const char *component = Jix_DStringValue(&buffer);
        if (*end != '\0') {
            end += 2;
            while (*end == ':') {
                end++;
            }
        }
        start = end;

        // The two paths advance on their own: one may end while the other goes on. Missing
        // namespaces are created on the first path and not on the alternate one.
        if (nsPtr != nullptr) {
            Namespace *childPtr = FindChild(nsPtr, component);
            if (childPtr == nullptr && (flags & JIX_CREATE_NS_IF_UNKNOWN)) {
                childPtr = NewNamespace(iPtr, nsPtr, component, nullptr,
                                        nullptr);
            }
            nsPtr = childPtr;
        }
        if (altNsPtr != nullptr) {
            altNsPtr = FindChild(altNsPtr, component);
        }
        if (nsPtr == nullptr && altNsPtr == nullptr) {
            *simpleNamePtr = nullptr;
            break;
        }
    }
    Jix_DStringFree(&buffer);

    // An empty name stands for the global namespace alone. The walk leaves nsPtr at the starting
    // point, so from elsewhere the result is turned into not found.
    if (findNs && *qualName == '\0' && nsPtr != globalNsPtr) {
        nsPtr = nullptr;
    }
    *nsPtrPtr = nsPtr;
    *altNsPtrPtr = altNsPtr;
    return JIX_OK;
}

Namespace *Jix_FindNamespace(Jix_Interp *interp, const char *name,
                             Namespace *contextNsPtr, int flags) {
    const char *simpleName;
    Namespace *nsPtr = QualifierNamespace(
        interp, name, contextNsPtr, flags | JIX_FIND_ONLY_NS, &simpleName);
    if (nsPtr == nullptr && (flags & JIX_LEAVE_ERR_MSG)) {
        ReportUnknown(interp, "namespace", name);
    }
    return nsPtr;
}

Jix_Command Jix_FindCommand(Jix_Interp *interp, const char *name,
                            Namespace *contextNsPtr, int flags) {
    return FindResolved<Jix_ResolveCmdProc, Jix_Command>(
        interp, name, contextNsPtr, flags, &Namespace::cmdResolver,
        &ResolverScheme::cmdResolver, &Namespace::commands, "command");
}

Jix_Var Jix_FindNamespaceVar(Jix_Interp *interp, const char *name,
                             Namespace *contextNsPtr, int flags) {
    return FindResolved<Jix_ResolveVarProc, Jix_Var>(
        interp, name, contextNsPtr, flags, &Namespace::varResolver,
        &ResolverScheme::varResolver, &Namespace::variables, "variable");
}

void JixResetShadowedCmdRefs(Jix_Interp *interp, Command *newCmdPtr) {
    Interp *iPtr = AsInterp(interp);
    Namespace *globalNsPtr = iPtr->globalNs;
    Namespace *cmdNsPtr = newCmdPtr->nsPtr;
    if (newCmdPtr->hPtr == nullptr || cmdNsPtr == nullptr) {
        return;
    }
    const char *cmdName = Jix_GetHashKey(&cmdNsPtr->commands, newCmdPtr->hPtr);

    /* The namespaces passed so far, innermost first. */
    Namespace *trailStorage[5];
    Namespace **trail = trailStorage;
    int trailSize = 5;
    int trailLength = 0;

    for (Namespace *nsPtr = cmdNsPtr; nsPtr != nullptr && nsPtr != globalNsPtr;
         nsPtr = nsPtr->parent) {
        Namespace *shadowNsPtr = globalNsPtr;
        for (int i = trailLength - 1; i >= 0 && shadowNsPtr != nullptr; i--) {
            shadowNsPtr = FindChild(shadowNsPtr, trail[i]->name);
        }
        if (shadowNsPtr != nullptr &&
            Jix_FindHashEntry(&shadowNsPtr->commands, cmdName) != nullptr) {
            nsPtr->cmdRefEpoch++;
        }
        if (trailLength == trailSize) {
            int newSize = 2 * trailSize;
            Namespace **newTrail = reinterpret_cast<Namespace **>(
                Jix_Alloc((unsigned)(newSize * sizeof(Namespace *))));
            memcpy(newTrail, trail, (size_t)trailLength * sizeof(Namespace *));
            if (trail != trailStorage) {
                Jix_Free(reinterpret_cast<char *>(trail));
            }
            trail = newTrail;
            trailSize = newSize;
        }
        trail[trailLength++] = nsPtr;
    }
    if (trail != trailStorage) {
        Jix_Free(reinterpret_cast<char *>(trail));
    }
}

// The result is JIX_OK with a null namespace when the name is unknown, so callers must test both.
// Unknown names carry no record and are looked up again on each call.
int JixGetNamespaceFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                           Namespace **nsPtrPtr) {
    if (objPtr->typePtr != &jixNsNameType &&
        SetNsNameFromAny(interp, objPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    /*
     * A cached answer stands only while it is what a lookup by name would
     * give: same context, same namespace incarnation, still reachable.
     */
    ResolvedNsName *resPtr = NsNameRecord(objPtr);
    Namespace *currNsPtr = Jix_GetCurrentNamespace(interp);
    Namespace *nsPtr = nullptr;
    if (resPtr != nullptr && resPtr->refNs == currNsPtr &&
        resPtr->ns->nsId == resPtr->nsId &&
        !(resPtr->ns->flags & (NS_DEAD | NS_DYING | NS_KILLED))) {
        nsPtr = resPtr->ns;
    }
    if (nsPtr == nullptr) {
        if (SetNsNameFromAny(interp, objPtr) != JIX_OK) {
            return JIX_ERROR;
        }
        resPtr = NsNameRecord(objPtr);
        nsPtr = resPtr ? resPtr->ns : nullptr;
    }
    *nsPtrPtr = nsPtr;
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * Export and import.
 */

int Jix_Export(Jix_Interp *interp, Namespace *nsPtr, const char *pattern,
               int resetListFirst) {
    if (nsPtr == nullptr) {
        nsPtr = Jix_GetCurrentNamespace(interp);
    }
    if (resetListFirst) {
        FreeExportPatterns(nsPtr);
    }
    const char *simplePattern;
    Namespace *exportNsPtr = QualifierNamespace(
        interp, pattern, nsPtr, JIX_LEAVE_ERR_MSG, &simplePattern);
    if (exportNsPtr != nsPtr || simplePattern == nullptr ||
        strcmp(pattern, simplePattern) != 0) {
        Jix_AppendResult(interp, "invalid export pattern \"", pattern,
                         "\": pattern can't specify a namespace", nullptr);
        return JIX_ERROR;
    }
    if (nsPtr->numExportPatterns == nsPtr->maxExportPatterns) {
        int newMax = nsPtr->maxExportPatterns ? 2 * nsPtr->maxExportPatterns : 5;
        char **newPatterns = reinterpret_cast<char **>(
            Jix_Alloc((unsigned)(newMax * sizeof(char *))));
        if (nsPtr->numExportPatterns > 0) {
            memcpy(newPatterns, nsPtr->exportPatterns,
                   (size_t)nsPtr->numExportPatterns * sizeof(char *));
        }
        Jix_Free(reinterpret_cast<char *>(nsPtr->exportPatterns));
        nsPtr->exportPatterns = newPatterns;
        nsPtr->maxExportPatterns = newMax;
    }
    nsPtr->exportPatterns[nsPtr->numExportPatterns++] =
        CopyString(pattern, strlen(pattern));
    return JIX_OK;
}

int Jix_AppendExportList(Jix_Interp *interp, Namespace *nsPtr,
                         Jix_Obj *objPtr) {
    if (nsPtr == nullptr) {
        nsPtr = Jix_GetCurrentNamespace(interp);
    }
    for (int i = 0; i < nsPtr->numExportPatterns; i++) {
        int result = Jix_ListObjAppendElement(
            interp, objPtr, Jix_NewStringObj(nsPtr->exportPatterns[i], -1));
        if (result != JIX_OK) {
            return result;
        }
    }
    return JIX_OK;
}

int Jix_Import(Jix_Interp *interp, Namespace *nsPtr, const char *pattern,
               int allowOverwrite) {
    if (nsPtr == nullptr) {
        nsPtr = Jix_GetCurrentNamespace(interp);
    }
    // auto_import runs before the pattern is resolved and may delete nsPtr; the hold keeps the
    // record readable for the IsTornDown test.
    Preserved hold(nsPtr);
    if (CallAutoImport(interp, pattern) != JIX_OK) {
        return JIX_ERROR;
    }
    if (IsTornDown(nsPtr)) {
        return JIX_OK; /* the autoloader deleted the importing namespace */
    }
    if (*pattern == '\0') {
        Jix_AppendResult(interp, "empty import pattern", nullptr);
        return JIX_ERROR;
    }

    const char *simplePattern;
    // The alternate namespace is dropped: in ::x the pattern a::* refers to ::x::a, and ::a has to
    // be written with the leading colons.
    Namespace *importNsPtr = QualifierNamespace(
        interp, pattern, nsPtr, JIX_LEAVE_ERR_MSG, &simplePattern);
    if (importNsPtr == nullptr) {
        Jix_AppendResult(interp, "unknown namespace in import pattern \"",
                         pattern, "\"", nullptr);
        return JIX_ERROR;
    }
    if (importNsPtr == nsPtr) {
        // simplePattern points into pattern, so equal pointers mean that no qualifier was skipped;
        // the two cases get different messages.
        if (pattern == simplePattern) {
            Jix_AppendResult(interp,
                             "no namespace specified in import pattern \"",
                             pattern, "\"", nullptr);
        } else {
            Jix_AppendResult(interp, "import pattern \"", pattern,
                             "\" tries to import from namespace \"",
                             importNsPtr->name, "\" into itself", nullptr);
        }
        return JIX_ERROR;
    }

    Preserved holdSource(importNsPtr);
    Jix_Obj *namesPtr = MatchingCommandNames(importNsPtr, simplePattern);
    int numNames;
    Jix_Obj **names;
    Jix_ListObjGetElements(nullptr, namesPtr, &numNames, &names);
    int result = JIX_OK;
    for (int i = 0; i < numNames && result == JIX_OK; i++) {
        // Creating an import can replace a command and run its delete callback, which may delete
        // either namespace, so both are tested before each step. The import then stops without an
        // error.
        if (IsTornDown(nsPtr) || IsTornDown(importNsPtr)) {
            break;
        }
        result = ImportOne(interp, nsPtr, importNsPtr, Jix_GetString(names[i]),
                           pattern, allowOverwrite);
    }
    Jix_DecrRefCount(namesPtr);
    return result;
}

int Jix_ForgetImport(Jix_Interp *interp, Namespace *nsPtr,
                     const char *pattern) {
    if (nsPtr == nullptr) {
        nsPtr = Jix_GetCurrentNamespace(interp);
    }
    const char *simplePattern;
    Namespace *importNsPtr = QualifierNamespace(
        interp, pattern, nsPtr, JIX_LEAVE_ERR_MSG, &simplePattern);
    if (importNsPtr == nullptr) {
        Jix_AppendResult(interp,
                         "unknown namespace in namespace forget pattern \"",
                         pattern, "\"", nullptr);
        return JIX_ERROR;
    }

    Preserved hold(nsPtr);
    // The names come from the source namespace, while the commands deleted are those of nsPtr. A
    // command of the same name that is not an import is left alone.
    Jix_Obj *namesPtr = MatchingCommandNames(importNsPtr, simplePattern);
    int numNames;
    Jix_Obj **names;
    Jix_ListObjGetElements(nullptr, namesPtr, &numNames, &names);
    for (int i = 0; i < numNames && !IsTornDown(nsPtr); i++) {
        Jix_HashEntry *hPtr =
            Jix_FindHashEntry(&nsPtr->commands, Jix_GetString(names[i]));
        if (hPtr == nullptr) {
            continue;
        }
        Command *cmdPtr = static_cast<Command *>(Jix_GetHashValue(hPtr));
        if (IsImported(cmdPtr)) {
            Jix_DeleteCommandFromToken(interp,
                                       reinterpret_cast<Jix_Command>(cmdPtr));
        }
    }
    Jix_DecrRefCount(namesPtr);
    return JIX_OK;
}

Jix_Command JixGetOriginalCommand(Jix_Command command) {
    Command *cmdPtr = reinterpret_cast<Command *>(command);
    // A command that is not an import gives null and not itself, so callers test for an import
    // first or for null afterwards.
    if (!IsImported(cmdPtr)) {
        return nullptr;
    }
    // Follows the chain link by link and ends at the first command that is not an import. A chain
    // leading back to itself would not end, which is why ImportOne refuses imports that would
    // close a loop.
    while (IsImported(cmdPtr)) {
        cmdPtr = static_cast<ImportedCmdData *>(cmdPtr->objClientData)->realCmd;
    }
    return reinterpret_cast<Jix_Command>(cmdPtr);
}

/* ------------------------------------------------------------------------
 * Resolvers.
 */

void Jix_AddInterpResolvers(Jix_Interp *interp, const char *name,
                            Jix_ResolveCmdProc *cmdProc,
                            Jix_ResolveVarProc *varProc,
                            Jix_ResolveCompiledVarProc *compiledVarProc) {
    Interp *iPtr = AsInterp(interp);
    if (compiledVarProc != nullptr) {
        iPtr->compileEpoch++;
    }
    if (cmdProc != nullptr) {
        BumpCmdRefEpochs(iPtr->globalNs);
    }
    for (ResolverScheme *resPtr = iPtr->resolverPtr; resPtr != nullptr;
         resPtr = resPtr->next) {
        if (*name == *resPtr->name && strcmp(name, resPtr->name) == 0) {
            resPtr->cmdResolver = cmdProc;
            resPtr->varResolver = varProc;
            resPtr->compiledVarResolver = compiledVarProc;
            return;
        }
    }
    ResolverScheme *resPtr =
        reinterpret_cast<ResolverScheme *>(Jix_Alloc(sizeof(ResolverScheme)));
    resPtr->name = CopyString(name, strlen(name));
    resPtr->cmdResolver = cmdProc;
    resPtr->varResolver = varProc;
    resPtr->compiledVarResolver = compiledVarProc;
    resPtr->next = iPtr->resolverPtr;
    iPtr->resolverPtr = resPtr;
}

int Jix_GetInterpResolvers(Jix_Interp *interp, const char *name,
                           Jix_ResolverInfo *resInfo) {
    for (ResolverScheme *resPtr = AsInterp(interp)->resolverPtr;
         resPtr != nullptr; resPtr = resPtr->next) {
        if (*name == *resPtr->name && strcmp(name, resPtr->name) == 0) {
            resInfo->cmdResolver = resPtr->cmdResolver;
            resInfo->varResolver = resPtr->varResolver;
            resInfo->compiledVarResolver = resPtr->compiledVarResolver;
            return 1;
        }
    }
    return 0;
}

int Jix_RemoveInterpResolvers(Jix_Interp *interp, const char *name) {
    Interp *iPtr = AsInterp(interp);
    for (ResolverScheme **linkPtr = &iPtr->resolverPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->next) {
        ResolverScheme *resPtr = *linkPtr;
        if (*name != *resPtr->name || strcmp(name, resPtr->name) != 0) {
            continue;
        }
        if (resPtr->compiledVarResolver != nullptr) {
            iPtr->compileEpoch++;
        }
        if (resPtr->cmdResolver != nullptr) {
            BumpCmdRefEpochs(iPtr->globalNs);
        }
        *linkPtr = resPtr->next;
        Jix_Free(resPtr->name);
        Jix_Free(reinterpret_cast<char *>(resPtr));
        return 1;
    }
    return 0;
}

void Jix_SetNamespaceResolvers(Namespace *nsPtr, Jix_ResolveCmdProc *cmdProc,
                               Jix_ResolveVarProc *varProc,
                               Jix_ResolveCompiledVarProc *compiledVarProc) {
    nsPtr->cmdResolver = cmdProc;
    nsPtr->varResolver = varProc;
    nsPtr->compiledVarResolver = compiledVarProc;
    // Raised on each call, also when resolvers are taken away by passing null, since results
    // cached under the old ones may no longer hold.
    nsPtr->cmdRefEpoch++;
    nsPtr->resolverEpoch++;
}

int Jix_GetNamespaceResolvers(Namespace *nsPtr, Jix_ResolverInfo *resInfo) {
    resInfo->cmdResolver = nsPtr->cmdResolver;
    resInfo->varResolver = nsPtr->varResolver;
    resInfo->compiledVarResolver = nsPtr->compiledVarResolver;
    return nsPtr->cmdResolver != nullptr || nsPtr->varResolver != nullptr ||
           nsPtr->compiledVarResolver != nullptr;
}

} // extern "C"
