/*
 * jixInterp.cpp --
 *
 *	Creating and deleting interpreters, and the built-in command table.
 *	An interpreter owns its global namespace (with the commands and
 *	variables in it), its hidden commands, result, math functions,
 *	associated data, command traces and resolver schemes. Deletion is
 *	deferred through the preserve/release protocol: Jix_DeleteInterp only
 *	marks the record, and the deletion routine runs once nobody preserves
 *	it any more. Process-wide subsystems are brought up by the first
 *	interpreter.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "platform/jixPlatform.h"
#include "startup/jixStartup.h"
#include "vars/jixNamespace.h"
#include "vars/jixVar.h"
#include "files/jixFile.h"
#include "interp/jixChild.h"
#include "startup/jixDecls.h"

#include <stdint.h>

namespace {

/*
 * The built-in commands, in this order: append array binary break case
 * catch clock concat continue encoding error eval exit expr fcopy
 * fileevent for foreach format global if incr info join lappend lindex
 * linsert list llength load lrange lreplace lsearch lsort namespace package
 * proc regexp regsub rename return scan set split string subst switch trace
 * unset uplevel upvar variable while after cd close eof fblocked fconfigure
 * file flush gets glob open pid puts pwd read seek socket tell time update
 * vwait exec source. A row is added when its command exists. Unsafe (safe
 * flag 0): encoding exit load cd fconfigure file glob open pwd socket exec
 * source. The row with a NULL name ends the table.
 */
constexpr BuiltinCmd builtinCmds[] = {
    {"append", nullptr, Jix_AppendObjCmd, nullptr, 1},
    {"array", nullptr, Jix_ArrayObjCmd, nullptr, 1},
    {"binary", nullptr, Jix_BinaryObjCmd, nullptr, 1},
    {"break", nullptr, Jix_BreakObjCmd, JixCompileBreakCmd, 1},
    {"case", nullptr, Jix_CaseObjCmd, nullptr, 1},
    {"catch", nullptr, Jix_CatchObjCmd, JixCompileCatchCmd, 1},
    {"clock", nullptr, Jix_ClockObjCmd, nullptr, 1},
    {"concat", nullptr, Jix_ConcatObjCmd, nullptr, 1},
    {"continue", nullptr, Jix_ContinueObjCmd, JixCompileContinueCmd, 1},
    {"encoding", nullptr, Jix_EncodingObjCmd, nullptr, 0},
    {"error", nullptr, Jix_ErrorObjCmd, nullptr, 1},
    {"eval", nullptr, Jix_EvalObjCmd, nullptr, 1},
    {"exec", nullptr, Jix_ExecObjCmd, nullptr, 0},
    {"exit", nullptr, Jix_ExitObjCmd, nullptr, 0},
    {"expr", nullptr, Jix_ExprObjCmd, JixCompileExprCmd, 1},
    {"fcopy", nullptr, Jix_FcopyObjCmd, nullptr, 1},
    {"fileevent", nullptr, Jix_FileEventObjCmd, nullptr, 1},
    {"for", nullptr, Jix_ForObjCmd, JixCompileForCmd, 1},
    {"foreach", nullptr, Jix_ForeachObjCmd, JixCompileForeachCmd, 1},
    {"format", nullptr, Jix_FormatObjCmd, nullptr, 1},
    {"global", nullptr, Jix_GlobalObjCmd, JixCompileGlobalCmd, 1},
    {"if", nullptr, Jix_IfObjCmd, JixCompileIfCmd, 1},
    {"incr", nullptr, Jix_IncrObjCmd, JixCompileIncrCmd, 1},
    {"info", nullptr, Jix_InfoObjCmd, nullptr, 1},
    {"join", nullptr, Jix_JoinObjCmd, nullptr, 1},
    {"lappend", nullptr, Jix_LappendObjCmd, nullptr, 1},
    {"lindex", nullptr, Jix_LindexObjCmd, nullptr, 1},
    {"linsert", nullptr, Jix_LinsertObjCmd, nullptr, 1},
    {"list", nullptr, Jix_ListObjCmd, nullptr, 1},
    {"llength", nullptr, Jix_LlengthObjCmd, nullptr, 1},
    {"load", nullptr, Jix_LoadObjCmd, nullptr, 0},
    {"lrange", nullptr, Jix_LrangeObjCmd, nullptr, 1},
    {"lreplace", nullptr, Jix_LreplaceObjCmd, nullptr, 1},
    {"lsearch", nullptr, Jix_LsearchObjCmd, nullptr, 1},
    {"lsort", nullptr, Jix_LsortObjCmd, nullptr, 1},
    {"namespace", nullptr, Jix_NamespaceObjCmd, nullptr, 1},
    {"package", nullptr, Jix_PackageObjCmd, nullptr, 1},
    {"proc", nullptr, Jix_ProcObjCmd, nullptr, 1},
    {"regexp", nullptr, Jix_RegexpObjCmd, nullptr, 1},
    {"regsub", nullptr, Jix_RegsubObjCmd, nullptr, 1},
    {"rename", nullptr, Jix_RenameObjCmd, nullptr, 1},
    {"return", nullptr, Jix_ReturnObjCmd, JixCompileReturnCmd, 1},
    {"scan", nullptr, Jix_ScanObjCmd, nullptr, 1},
    {"set", nullptr, Jix_SetObjCmd, JixCompileSetCmd, 1},
    {"split", nullptr, Jix_SplitObjCmd, nullptr, 1},
    {"string", nullptr, Jix_StringObjCmd, nullptr, 1},
    {"subst", nullptr, Jix_SubstObjCmd, nullptr, 1},
    {"switch", nullptr, Jix_SwitchObjCmd, nullptr, 1},
    {"trace", nullptr, Jix_TraceObjCmd, nullptr, 1},
    {"unset", nullptr, Jix_UnsetObjCmd, nullptr, 1},
    {"uplevel", nullptr, Jix_UplevelObjCmd, nullptr, 1},
    {"upvar", nullptr, Jix_UpvarObjCmd, JixCompileUpvarCmd, 1},
    {"variable", nullptr, Jix_VariableObjCmd, JixCompileVariableCmd, 1},
    {"while", nullptr, Jix_WhileObjCmd, JixCompileWhileCmd, 1},
    {"cd", nullptr, Jix_CdObjCmd, nullptr, 0},
    {"after", nullptr, Jix_AfterObjCmd, nullptr, 1},
    {"close", nullptr, Jix_CloseObjCmd, nullptr, 1},
    {"eof", nullptr, Jix_EofObjCmd, nullptr, 1},
    {"fblocked", nullptr, Jix_FblockedObjCmd, nullptr, 1},
    {"fconfigure", nullptr, Jix_FconfigureObjCmd, nullptr, 0},
    {"file", nullptr, Jix_FileObjCmd, nullptr, 0},
    {"flush", nullptr, Jix_FlushObjCmd, nullptr, 1},
    {"gets", nullptr, Jix_GetsObjCmd, nullptr, 1},
    {"glob", nullptr, Jix_GlobObjCmd, nullptr, 0},
    {"open", nullptr, Jix_OpenObjCmd, nullptr, 0},
    {"pid", nullptr, Jix_PidObjCmd, nullptr, 1},
    {"puts", nullptr, Jix_PutsObjCmd, nullptr, 1},
    {"pwd", nullptr, Jix_PwdObjCmd, nullptr, 0},
    {"read", nullptr, Jix_ReadObjCmd, nullptr, 1},
    {"seek", nullptr, Jix_SeekObjCmd, nullptr, 1},
    {"socket", nullptr, Jix_SocketObjCmd, nullptr, 0},
    {"tell", nullptr, Jix_TellObjCmd, nullptr, 1},
    {"time", nullptr, Jix_TimeObjCmd, nullptr, 1},
    {"update", nullptr, Jix_UpdateObjCmd, nullptr, 1},
    {"vwait", nullptr, Jix_VwaitObjCmd, nullptr, 1},
    {"source", nullptr, Jix_SourceObjCmd, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, 0},
};

/* Process-wide state is brought up by the start-up code, once. */
void InitSubsystems() { JixInitSubsystems(nullptr); }

void RegisterBuiltinCommands(Interp *iPtr) {
    Jix_HashTable *tablePtr = &iPtr->globalNs->commands;
    for (const BuiltinCmd *cmdInfoPtr = builtinCmds; cmdInfoPtr->name != nullptr;
         cmdInfoPtr++) {
        if (cmdInfoPtr->proc == nullptr && cmdInfoPtr->objProc == nullptr &&
            cmdInfoPtr->compileProc == nullptr) {
            Jix_Panic("Jix_CreateInterp: builtin command with NULL string and "
                      "object command procs and a NULL compile proc\n");
        }
        int isNew;
        Jix_HashEntry *hPtr =
            Jix_CreateHashEntry(tablePtr, cmdInfoPtr->name, &isNew);
        if (!isNew) {
            continue;
        }
        Command *cmdPtr = reinterpret_cast<Command *>(Jix_Alloc(sizeof(Command)));
        memset(cmdPtr, 0, sizeof(Command));
        cmdPtr->hPtr = hPtr;
        cmdPtr->nsPtr = iPtr->globalNs;
        cmdPtr->refCount = 1;
        cmdPtr->compileProc = cmdInfoPtr->compileProc;
        if (cmdInfoPtr->objProc != nullptr) {
            cmdPtr->objProc = cmdInfoPtr->objProc;
            cmdPtr->objClientData = nullptr;
        } else {
            cmdPtr->objProc = JixInvokeStringCommand;
            cmdPtr->objClientData = cmdPtr;
        }
        if (cmdInfoPtr->proc != nullptr) {
            cmdPtr->proc = cmdInfoPtr->proc;
            cmdPtr->clientData = nullptr;
        } else {
            cmdPtr->proc = JixInvokeObjectCommand;
            cmdPtr->clientData = cmdPtr;
        }
        Jix_SetHashValue(hPtr, cmdPtr);
    }
}

void SetPlatformVariables(Jix_Interp *interp) {
    const uint16_t probe = 1;
    bool littleEndian = *reinterpret_cast<const unsigned char *>(&probe) == 1;
    Jix_SetVar2Ex(interp, "jix_platform", "byteOrder",
                  Jix_NewStringObj(littleEndian ? "littleEndian" : "bigEndian",
                                   -1),
                  JIX_GLOBAL_ONLY);
    Jix_SetVar2Ex(interp, "jix_patchLevel", nullptr,
                  Jix_NewStringObj(JIX_PATCH_LEVEL, -1), JIX_GLOBAL_ONLY);
    Jix_SetVar2Ex(interp, "jix_version", nullptr,
                  Jix_NewStringObj(JIX_VERSION, -1), JIX_GLOBAL_ONLY);
    JixpSetVariables(interp);
}

void DeleteHiddenCommands(Interp *iPtr) {
    Jix_HashTable *hTablePtr = iPtr->hiddenCommands;
    if (hTablePtr == nullptr) {
        return;
    }
    /* Each deletion removes its own entry; callbacks may add new ones. */
    Jix_HashSearch search;
    Jix_HashEntry *hPtr;
    while ((hPtr = Jix_FirstHashEntry(hTablePtr, &search)) != nullptr) {
        Jix_DeleteCommandFromToken(
            AsPublic(iPtr),
            static_cast<Jix_Command>(Jix_GetHashValue(hPtr)));
    }
    Jix_DeleteHashTable(hTablePtr);
    Jix_Free(reinterpret_cast<char *>(hTablePtr));
    iPtr->hiddenCommands = nullptr;
}

void DeleteMathFuncs(Interp *iPtr) {
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&iPtr->mathFuncs, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Jix_Free(static_cast<char *>(Jix_GetHashValue(hPtr)));
    }
    Jix_DeleteHashTable(&iPtr->mathFuncs);
}

/*
 * Callbacks may add associated data while they run: the table is detached
 * first, so additions start a fresh table that the outer loop takes next.
 */
void RunAssocDataCallbacks(Interp *iPtr) {
    Jix_Interp *interp = AsPublic(iPtr);
    while (iPtr->assocData != nullptr) {
        Jix_HashTable *hTablePtr = iPtr->assocData;
        iPtr->assocData = nullptr;
        Jix_HashSearch search;
        Jix_HashEntry *hPtr;
        while ((hPtr = Jix_FirstHashEntry(hTablePtr, &search)) != nullptr) {
            AssocData *dPtr = static_cast<AssocData *>(Jix_GetHashValue(hPtr));
            Jix_DeleteHashEntry(hPtr);
            if (dPtr->proc != nullptr) {
                dPtr->proc(dPtr->clientData, interp);
            }
            Jix_Free(reinterpret_cast<char *>(dPtr));
        }
        Jix_DeleteHashTable(hTablePtr);
        Jix_Free(reinterpret_cast<char *>(hTablePtr));
    }
}

void FreeTracesAndResolvers(Interp *iPtr) {
    Trace *nextTracePtr;
    for (Trace *tracePtr = iPtr->tracePtr; tracePtr != nullptr;
         tracePtr = nextTracePtr) {
        nextTracePtr = tracePtr->nextPtr;
        Jix_Free(reinterpret_cast<char *>(tracePtr));
    }
    iPtr->tracePtr = nullptr;
    ResolverScheme *nextResPtr;
    for (ResolverScheme *resPtr = iPtr->resolverPtr; resPtr != nullptr;
         resPtr = nextResPtr) {
        nextResPtr = resPtr->next;
        Jix_Free(resPtr->name);
        Jix_Free(reinterpret_cast<char *>(resPtr));
    }
    iPtr->resolverPtr = nullptr;
}

/* Runs once the interpreter is marked deleted and nobody preserves it. */
void DeleteInterpProc(char *blockPtr) {
    Interp *iPtr = reinterpret_cast<Interp *>(blockPtr);
    Jix_Interp *interp = AsPublic(iPtr);
    if (iPtr->numLevels > 0) {
        Jix_Panic("DeleteInterpProc called with active evals");
    }
    if (!(iPtr->flags & DELETED)) {
        Jix_Panic("DeleteInterpProc called on interpreter not marked deleted");
    }
    JixHandleFree(iPtr->handle);
    iPtr->handle = nullptr;
    JixTeardownNamespace(iPtr->globalNs);
    DeleteHiddenCommands(iPtr);
    DeleteMathFuncs(iPtr);
    RunAssocDataCallbacks(iPtr);
    Jix_DeleteNamespace(iPtr->globalNs);
    iPtr->globalNs = nullptr;

    Jix_FreeResult(interp);
    iPtr->result = nullptr;
    Jix_DecrRefCount(iPtr->objResultPtr);
    iPtr->objResultPtr = nullptr;
    Jix_Free(iPtr->returnErrorInfo);
    Jix_Free(iPtr->returnErrorCode);
    Jix_Free(iPtr->appendResult);
    iPtr->returnErrorInfo = iPtr->returnErrorCode = iPtr->appendResult =
        nullptr;

    JixFreePackageInfo(interp);

    FreeTracesAndResolvers(iPtr);
    JixDeleteExecEnv(iPtr->execEnvPtr);
    iPtr->execEnvPtr = nullptr;
    Jix_DecrRefCount(iPtr->emptyObjPtr);
    iPtr->emptyObjPtr = nullptr;
    JixDeleteLiteralTable(interp, &iPtr->literalTable);
    Jix_Free(reinterpret_cast<char *>(iPtr));
}

} // namespace

extern "C" {

Jix_Interp *Jix_CreateInterp(void) {
    InitSubsystems();

    Interp *iPtr = reinterpret_cast<Interp *>(Jix_Alloc(sizeof(Interp)));
    memset(iPtr, 0, sizeof(Interp));
    Jix_Interp *interp = AsPublic(iPtr);
    iPtr->result = iPtr->resultSpace;
    iPtr->objResultPtr = Jix_NewObj();
    Jix_IncrRefCount(iPtr->objResultPtr);
    iPtr->handle = JixHandleCreate(iPtr);
    Jix_InitHashTable(&iPtr->mathFuncs, JIX_STRING_KEYS);
    Jix_InitHashTable(&iPtr->packageTable, JIX_STRING_KEYS);
    iPtr->maxNestingDepth = 1000;
    JixInitLiteralTable(&iPtr->literalTable);
    iPtr->emptyObjPtr = Jix_NewObj();
    Jix_IncrRefCount(iPtr->emptyObjPtr);

    iPtr->globalNs = Jix_CreateNamespace(interp, "", nullptr, nullptr);
    if (iPtr->globalNs == nullptr) {
        Jix_Panic("Jix_CreateInterp: can't create global namespace");
    }

    iPtr->execEnvPtr = JixCreateExecEnv(interp);
    /* Extensions find the core through this table (see jixStubInit.cpp). */
    iPtr->stubTable = const_cast<JixStubs *>(&jixStubs);
    RegisterBuiltinCommands(iPtr);
    /* The built-in math functions, in the order of their table. */
    JixRegisterBuiltinMathFuncs(interp);
    iPtr->flags |= EXPR_INITIALIZED;

    JixInterpInit(interp);
    JixSetupEnv(interp);
    SetPlatformVariables(interp);
    Jix_TraceVar2(interp, "jix_precision", nullptr,
                  JIX_GLOBAL_ONLY | JIX_TRACE_READS | JIX_TRACE_WRITES |
                      JIX_TRACE_UNSETS,
                  JixPrecTraceProc, nullptr);
    /* Extensions find the public stub table as the package's data. */
    Jix_PkgProvideEx(interp, "Jix", JIX_VERSION,
                     const_cast<JixStubs *>(&jixStubs));
    /* The core's own table pointers, by the routine extensions use. */
    if (Jix_InitStubTables(interp, JIX_VERSION, 1) == nullptr) {
        Jix_Panic("Jix_CreateInterp: can't initialise the stub tables: %s",
                  Jix_GetStringResult(interp));
    }
    return interp;
}

int Jix_InterpDeleted(Jix_Interp *interp) {
    return (AsInterp(interp)->flags & DELETED) != 0;
}

void Jix_DeleteInterp(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->flags & DELETED) {
        return;
    }
    iPtr->flags |= DELETED;
    Jix_EventuallyFree(interp, DeleteInterpProc);
}

const BuiltinCmd *JixBuiltinCommands(void) {
    return builtinCmds;
}

int JixHideUnsafeCommands(Jix_Interp *interp) {
    if (interp == nullptr) {
        return JIX_ERROR;
    }
    for (const BuiltinCmd *cmdInfoPtr = builtinCmds; cmdInfoPtr->name != nullptr;
         cmdInfoPtr++) {
        if (!cmdInfoPtr->isSafe) {
            Jix_HideCommand(interp, cmdInfoPtr->name, cmdInfoPtr->name);
        }
    }
    return JIX_OK;
}

int Jix_SetRecursionLimit(Jix_Interp *interp, int depth) {
    Interp *iPtr = AsInterp(interp);
    int old = iPtr->maxNestingDepth;
    if (depth > 0) {
        iPtr->maxNestingDepth = depth;
    }
    return old;
}

void Jix_AllowExceptions(Jix_Interp *interp) {
    AsInterp(interp)->evalFlags |= JIX_ALLOW_EXCEPTIONS;
}

void Jix_GetVersion(int *majorPtr, int *minorPtr, int *patchLevelPtr,
                    int *typePtr) {
    if (majorPtr != nullptr) {
        *majorPtr = JIX_MAJOR_VERSION;
    }
    if (minorPtr != nullptr) {
        *minorPtr = JIX_MINOR_VERSION;
    }
    if (patchLevelPtr != nullptr) {
        *patchLevelPtr = JIX_RELEASE_SERIAL;
    }
    if (typePtr != nullptr) {
        *typePtr = JIX_RELEASE_LEVEL;
    }
}

} // extern "C"
