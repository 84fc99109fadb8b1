/*
 * jixTraceCmd.cpp --
 *
 *	The `trace` command: scripts attached to variables. Each trace is a
 *	TraceVarInfo (the operations asked for and the command text, in one
 *	block) registered with the variable layer. Every trace also watches
 *	unsets, so the record is freed when its variable goes away.
 *
 *	A trace's command may unset its own variable or remove its own trace
 *	while it runs; the record then outlives that evaluation (busy/doomed)
 *	and is freed by the evaluation that finishes last.
 */

#include "interp/jixInterp.h"

namespace {

struct TraceVarInfo {
    int flags;          /* operations asked for: reads, writes, unsets */
    char *errorMessage; /* last failure of the command, owned, or NULL */
    int length;         /* of command */
    int busy;           /* evaluations of the command under way */
    int doomed;         /* removed or destroyed while busy */
    char command[1];    /* really length + 1 bytes */
};

constexpr int kOpBits = JIX_TRACE_READS | JIX_TRACE_WRITES | JIX_TRACE_UNSETS;

/* Letters of the operations, in the order vinfo lists them. */
struct OpLetter {
    char letter;
    int flag;
    const char *suffix;
};
constexpr OpLetter kOpLetters[] = {
    {'r', JIX_TRACE_READS, " r"},
    {'w', JIX_TRACE_WRITES, " w"},
    {'u', JIX_TRACE_UNSETS, " u"},
};

/*
 * The message of a record freed by the evaluation that produced it: it
 * must outlive the record until the variable layer has reported it.
 */
char *orphanMessage = nullptr;

char *KeepOrphan(char *message) {
    Jix_Free(orphanMessage);
    orphanMessage = message;
    return message;
}

void FreeTraceInfo(TraceVarInfo *tviPtr) {
    Jix_Free(tviPtr->errorMessage);
    Jix_Free(reinterpret_cast<char *>(tviPtr));
}

char *CopyResultText(Jix_Interp *interp) {
    const char *text = Jix_GetStringResult(interp);
    size_t size = strlen(text) + 1;
    char *copy = Jix_Alloc(static_cast<unsigned>(size));
    memcpy(copy, text, size);
    return copy;
}

/* Runs the trace's command; its failure text, newly allocated, or NULL. */
char *RunTraceCommand(TraceVarInfo *tviPtr, Jix_Interp *interp,
                      const char *name1, const char *name2, int flags) {
    Jix_DString cmd;
    Jix_DStringInit(&cmd);
    Jix_DStringAppend(&cmd, tviPtr->command, tviPtr->length);
    Jix_DStringAppendElement(&cmd, name1);
    Jix_DStringAppendElement(&cmd, name2 != nullptr ? name2 : "");
    for (const OpLetter &op : kOpLetters) {
        if (flags & op.flag) {
            Jix_DStringAppend(&cmd, op.suffix, 2);
            break;
        }
    }
    Jix_SavedResult state;
    Jix_SaveResult(interp, &state);
    tviPtr->busy++;
    int code = Jix_Eval(interp, Jix_DStringValue(&cmd));
    tviPtr->busy--;
    char *message = code != JIX_OK ? CopyResultText(interp) : nullptr;
    Jix_RestoreResult(interp, &state);
    Jix_DStringFree(&cmd);
    return message;
}

char *TraceVarProc(ClientData clientData, Jix_Interp *interp, const char *name1,
                   const char *name2, int flags) {
    TraceVarInfo *tviPtr = static_cast<TraceVarInfo *>(clientData);
    char *result = nullptr;
    if (tviPtr->errorMessage != nullptr) {
        Jix_Free(tviPtr->errorMessage);
        tviPtr->errorMessage = nullptr;
    }
    if ((tviPtr->flags & flags) && !(flags & JIX_INTERP_DESTROYED) &&
        !Jix_InterpDeleted(interp)) {
        char *message = RunTraceCommand(tviPtr, interp, name1, name2, flags);
        if (tviPtr->doomed && tviPtr->busy == 0) {
            /* The command removed this trace; nothing else holds it. */
            FreeTraceInfo(tviPtr);
            return message != nullptr ? KeepOrphan(message) : nullptr;
        }
        if (message != nullptr) {
            Jix_Free(tviPtr->errorMessage);
            tviPtr->errorMessage = result = message;
        }
    }
    if (flags & JIX_TRACE_DESTROYED) {
        if (tviPtr->busy > 0) {
            tviPtr->doomed = 1;
        } else {
            FreeTraceInfo(tviPtr);
        }
        return nullptr;
    }
    return result;
}

/* The operation letters as flags; 0 for empty or unknown letters. */
int ParseOps(const char *ops) {
    int flags = 0;
    for (const char *p = ops; *p != '\0'; p++) {
        int flag = 0;
        for (const OpLetter &op : kOpLetters) {
            if (*p == op.letter) {
                flag = op.flag;
            }
        }
        if (flag == 0) {
            return 0;
        }
        flags |= flag;
    }
    return flags;
}

int TraceVariable(Jix_Interp *interp, const char *name, int flags,
                  Jix_Obj *commandObj) {
    int length;
    const char *command = Jix_GetStringFromObj(commandObj, &length);
    auto *tviPtr = reinterpret_cast<TraceVarInfo *>(Jix_Alloc(
        static_cast<unsigned>(offsetof(TraceVarInfo, command) + length + 1)));
    tviPtr->flags = flags;
    tviPtr->errorMessage = nullptr;
    tviPtr->length = length;
    tviPtr->busy = 0;
    tviPtr->doomed = 0;
    memcpy(tviPtr->command, command, static_cast<size_t>(length) + 1);
    if (Jix_TraceVar(interp, name, flags | JIX_TRACE_UNSETS, TraceVarProc,
                     tviPtr) != JIX_OK) {
        FreeTraceInfo(tviPtr);
        return JIX_ERROR;
    }
    return JIX_OK;
}

int TraceVdelete(Jix_Interp *interp, const char *name, int flags,
                 Jix_Obj *commandObj) {
    int length;
    const char *command = Jix_GetStringFromObj(commandObj, &length);
    ClientData clientData = nullptr;
    while ((clientData = Jix_VarTraceInfo(interp, name, 0, TraceVarProc,
                                          clientData)) != nullptr) {
        TraceVarInfo *tviPtr = static_cast<TraceVarInfo *>(clientData);
        if (tviPtr->flags == flags && tviPtr->length == length &&
            memcmp(tviPtr->command, command, static_cast<size_t>(length)) ==
                0) {
            Jix_UntraceVar(interp, name, flags | JIX_TRACE_UNSETS, TraceVarProc,
                           tviPtr);
            if (tviPtr->busy > 0) {
                tviPtr->doomed = 1;
            } else {
                FreeTraceInfo(tviPtr);
            }
            break;
        }
    }
    return JIX_OK;
}

int TraceVinfo(Jix_Interp *interp, const char *name) {
    Jix_Obj *resultPtr = Jix_NewObj();
    ClientData clientData = nullptr;
    while ((clientData = Jix_VarTraceInfo(interp, name, 0, TraceVarProc,
                                          clientData)) != nullptr) {
        TraceVarInfo *tviPtr = static_cast<TraceVarInfo *>(clientData);
        char ops[4];
        int n = 0;
        for (const OpLetter &op : kOpLetters) {
            if (tviPtr->flags & op.flag) {
                ops[n++] = op.letter;
            }
        }
        Jix_Obj *pair[2] = {Jix_NewStringObj(ops, n),
                            Jix_NewStringObj(tviPtr->command, tviPtr->length)};
        Jix_ListObjAppendElement(interp, resultPtr, Jix_NewListObj(2, pair));
    }
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

} // namespace

extern "C" int Jix_TraceObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]) {
    static const char *const options[] = {"variable", "vdelete", "vinfo",
                                          nullptr};
    enum { TRACE_VARIABLE, TRACE_VDELETE, TRACE_VINFO };
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option [arg arg ...]");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    switch (index) {
    case TRACE_VARIABLE:
    case TRACE_VDELETE: {
        if (objc != 5) {
            Jix_WrongNumArgs(interp, 2, objv, "name ops command");
            return JIX_ERROR;
        }
        const char *ops = Jix_GetString(objv[3]);
        int flags = ParseOps(ops);
        if (flags == 0) {
            Jix_ResetResult(interp);
            Jix_AppendResult(interp, "bad operations \"", ops,
                             "\": should be one or more of rwu", nullptr);
            return JIX_ERROR;
        }
        const char *name = Jix_GetString(objv[2]);
        return index == TRACE_VARIABLE
                   ? TraceVariable(interp, name, flags & kOpBits, objv[4])
                   : TraceVdelete(interp, name, flags & kOpBits, objv[4]);
    }
    case TRACE_VINFO:
        if (objc != 3) {
            Jix_WrongNumArgs(interp, 2, objv, "name");
            return JIX_ERROR;
        }
        return TraceVinfo(interp, Jix_GetString(objv[2]));
    default:
        Jix_Panic("Jix_TraceObjCmd: bad option index to TraceOptions");
        return JIX_ERROR;
    }
}
