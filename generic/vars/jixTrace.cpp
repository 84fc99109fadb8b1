/*
 * jixTrace.cpp --
 *
 *	Variable traces: registering, removing and enumerating the VarTrace
 *	records of a variable, and the dispatch that runs them on every read,
 *	write, unset and array-wide operation.
 *
 *	A dispatch keeps an ActiveVarTrace on the interpreter's chain whose
 *	nextTrace names the record to run after the current one. A trace
 *	procedure may remove any trace, unset or delete its own variable, or
 *	delete the whole table; whoever frees trace records first repairs
 *	nextTrace of the running dispatches (SkipActiveTrace when one record
 *	goes, ClearActiveTraces when a variable loses all of them), so a
 *	dispatch never reads a freed record. The variable and its array are
 *	held (refCount) for the length of the dispatch.
 */

#include "jixInt.h"
#include "vars/jixVar.h"
#include "vars/jixVarInt.h"

namespace jixvar {

namespace {

constexpr int kScopeFlags = JIX_GLOBAL_ONLY | JIX_NAMESPACE_ONLY;

/*
 * Runs the matching traces of one list. The next record is fetched into
 * the active record before each call and the current one is not touched
 * after it, since the call may free it.
 */
char *RunTraceList(Jix_Interp *interp, ActiveVarTrace *activePtr,
                   VarTrace *tracePtr, const char *name1, const char *name2,
                   int flags) {
    for (; tracePtr != nullptr; tracePtr = activePtr->nextTrace) {
        activePtr->nextTrace = tracePtr->next;
        if (!(tracePtr->flags & flags)) {
            continue;
        }
        Jix_VarTraceProc *proc = tracePtr->proc;
        char *result = proc(tracePtr->clientData, interp, name1, name2, flags);
        if (result != nullptr && !(flags & JIX_TRACE_UNSETS)) {
            return result;
        }
    }
    return nullptr;
}

Var *LookupExisting(Jix_Interp *interp, const char *part1, const char *part2,
                    int flags, Var **arrayPtrPtr) {
    return JixLookupVar(interp, part1, part2, flags & kScopeFlags, "", 0, 0,
                        arrayPtrPtr);
}

} // namespace

char *CallVarTraces(Interp *iPtr, Var *arrayPtr, Var *varPtr, const char *part1,
                    const char *part2, int flags) {
    if (varPtr->flags & VAR_TRACE_ACTIVE) {
        return nullptr;
    }
    varPtr->flags |= VAR_TRACE_ACTIVE;
    varPtr->refCount++;
    SplitName names(part1, part2);
    Jix_Interp *interp = AsPublic(iPtr);

    ActiveVarTrace active;
    active.next = iPtr->activeTracePtr;
    active.nextTrace = nullptr;
    iPtr->activeTracePtr = &active;

    char *result = nullptr;
    if (arrayPtr != nullptr) {
        arrayPtr->refCount++;
        active.var = arrayPtr;
        result = RunTraceList(interp, &active, arrayPtr->traces, names.part1,
                              names.part2, flags);
    }
    if (result == nullptr) {
        int varFlags = flags;
        if (flags & JIX_TRACE_UNSETS) {
            varFlags |= JIX_TRACE_DESTROYED;
        }
        active.var = varPtr;
        result = RunTraceList(interp, &active, varPtr->traces, names.part1,
                              names.part2, varFlags);
    }

    if (arrayPtr != nullptr) {
        arrayPtr->refCount--;
    }
    varPtr->flags &= ~VAR_TRACE_ACTIVE;
    varPtr->refCount--;
    iPtr->activeTracePtr = active.next;
    return result;
}

void ClearActiveTraces(Interp *iPtr, Var *varPtr) {
    for (ActiveVarTrace *activePtr = iPtr->activeTracePtr; activePtr != nullptr;
         activePtr = activePtr->next) {
        if (activePtr->var == varPtr) {
            activePtr->nextTrace = nullptr;
        }
    }
}

void SkipActiveTrace(Interp *iPtr, VarTrace *tracePtr) {
    for (ActiveVarTrace *activePtr = iPtr->activeTracePtr; activePtr != nullptr;
         activePtr = activePtr->next) {
        if (activePtr->nextTrace == tracePtr) {
            activePtr->nextTrace = tracePtr->next;
        }
    }
}

void FreeVarTraces(Interp *iPtr, Var *varPtr) {
    VarTrace *tracePtr = varPtr->traces;
    varPtr->traces = nullptr;
    varPtr->flags &= ~VAR_TRACED;
    while (tracePtr != nullptr) {
        VarTrace *nextPtr = tracePtr->next;
        Jix_Free(reinterpret_cast<char *>(tracePtr));
        tracePtr = nextPtr;
    }
    ClearActiveTraces(iPtr, varPtr);
}

} // namespace jixvar

using namespace jixvar;

extern "C" {

int Jix_TraceVar(Jix_Interp *interp, const char *varName, int flags,
                 Jix_VarTraceProc *proc, ClientData clientData) {
    return Jix_TraceVar2(interp, varName, nullptr, flags, proc, clientData);
}

int Jix_TraceVar2(Jix_Interp *interp, const char *part1, const char *part2,
                  int flags, Jix_VarTraceProc *proc, ClientData clientData) {
    Var *arrayPtr;
    Var *varPtr = JixLookupVar(interp, part1, part2,
                               (flags & kScopeFlags) | JIX_LEAVE_ERR_MSG,
                               "trace", 1, 1, &arrayPtr);
    if (varPtr == nullptr) {
        return JIX_ERROR;
    }
    auto *tracePtr = reinterpret_cast<VarTrace *>(Jix_Alloc(sizeof(VarTrace)));
    tracePtr->proc = proc;
    tracePtr->clientData = clientData;
    tracePtr->flags = flags & JIX_TRACE_KIND_MASK;
    tracePtr->next = varPtr->traces;
    varPtr->traces = tracePtr;
    varPtr->flags |= VAR_TRACED;
    return JIX_OK;
}

void Jix_UntraceVar(Jix_Interp *interp, const char *varName, int flags,
                    Jix_VarTraceProc *proc, ClientData clientData) {
    Jix_UntraceVar2(interp, varName, nullptr, flags, proc, clientData);
}

void Jix_UntraceVar2(Jix_Interp *interp, const char *part1, const char *part2,
                     int flags, Jix_VarTraceProc *proc, ClientData clientData) {
    Var *arrayPtr;
    Var *varPtr = LookupExisting(interp, part1, part2, flags, &arrayPtr);
    if (varPtr == nullptr) {
        return;
    }
    const int kinds = flags & JIX_TRACE_KIND_MASK;
    for (VarTrace **linkPtr = &varPtr->traces; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->next) {
        VarTrace *tracePtr = *linkPtr;
        if (tracePtr->proc == proc && tracePtr->flags == kinds &&
            tracePtr->clientData == clientData) {
            SkipActiveTrace(AsInterp(interp), tracePtr);
            *linkPtr = tracePtr->next;
            Jix_Free(reinterpret_cast<char *>(tracePtr));
            if (varPtr->traces == nullptr) {
                varPtr->flags &= ~VAR_TRACED;
            }
            if (JixIsVarUndefined(varPtr)) {
                ReleaseIdleVar(varPtr, nullptr);
            }
            return;
        }
    }
}

ClientData Jix_VarTraceInfo(Jix_Interp *interp, const char *varName, int flags,
                            Jix_VarTraceProc *proc, ClientData prevClientData) {
    return Jix_VarTraceInfo2(interp, varName, nullptr, flags, proc,
                             prevClientData);
}

ClientData Jix_VarTraceInfo2(Jix_Interp *interp, const char *part1,
                             const char *part2, int flags,
                             Jix_VarTraceProc *proc,
                             ClientData prevClientData) {
    Var *arrayPtr;
    Var *varPtr = LookupExisting(interp, part1, part2, flags, &arrayPtr);
    if (varPtr == nullptr) {
        return nullptr;
    }
    VarTrace *tracePtr = varPtr->traces;
    if (prevClientData != nullptr) {
        while (tracePtr != nullptr &&
               !(tracePtr->clientData == prevClientData &&
                 tracePtr->proc == proc)) {
            tracePtr = tracePtr->next;
        }
        if (tracePtr == nullptr) {
            return nullptr;
        }
        tracePtr = tracePtr->next;
    }
    for (; tracePtr != nullptr; tracePtr = tracePtr->next) {
        if (tracePtr->proc == proc) {
            return tracePtr->clientData;
        }
    }
    return nullptr;
}

} // extern "C"
