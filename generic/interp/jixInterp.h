/*
 * jixInterp.h --
 *
 *	What the interpreter core offers the rest of the core: the records of
 *	commands, command traces, associated data, math functions and handles,
 *	results moved between interpreters, the evaluation entry points that
 *	take private flags, and the procedures of the built-in command table.
 *
 *	Notes for the other parts of the core:
 *	- A command token (Jix_Command) is a Command *. The record outlives
 *	  its deletion while cached references hold it (refCount above 1):
 *	  after deletion objProc is NULL and hPtr is NULL; cmdEpoch changes on
 *	  every delete, hide and rename so that caches can tell.
 *	- Built-in commands: declare the object procedure in the section
 *	  "Built-in command procedures" below and add its row to the table in
 *	  jixInterp.cpp, in the order the table's comment gives.
 *	- An evaluation holds the interpreter (Jix_Preserve) while it runs at
 *	  the outermost level, so a command may delete its own interpreter:
 *	  the record is freed once the evaluation has returned.
 */

#ifndef JIX_INTERP_H
#define JIX_INTERP_H

#include "jixInt.h"
#include "values/jixValues.h"

#ifdef __cplusplus
extern "C" {
#endif

struct CompileEnv;
struct ImportRef;

/* Inline compiler of a command (the compile procedure of a built-in). */
typedef int(CompileProc)(Jix_Interp *interp, Jix_Parse *parsePtr,
                         struct CompileEnv *compEnvPtr);

struct Command {
    Jix_HashEntry *hPtr; /* names it in its table; NULL once removed */
    Namespace *nsPtr;
    int refCount;        /* the table's, plus one per cached reference */
    int cmdEpoch;        /* changes on delete, hide and rename */
    CompileProc *compileProc;
    Jix_ObjCmdProc *objProc; /* NULL once the command is deleted */
    ClientData objClientData;
    Jix_CmdProc *proc;
    ClientData clientData;
    Jix_CmdDeleteProc *deleteProc;
    ClientData deleteData;
    int deleted;
    struct ImportRef *importRefPtr; /* commands imported from this one */
};

/* One command trace; the interpreter's list is newest first. */
struct Trace {
    int level;
    Jix_CmdTraceProc *proc;
    ClientData clientData;
    Trace *nextPtr;
};

/* Value of an entry of the interpreter's assocData table. */
typedef struct AssocData {
    Jix_InterpDeleteProc *proc;
    ClientData clientData;
} AssocData;

/* Value of an entry of the interpreter's mathFuncs table. */
typedef struct MathFunc {
    int builtinFuncIndex; /* -1 for a function registered by an extension */
    int numArgs;
    int argTypes[JIX_MAX_MATH_ARGS];
    Jix_MathProc *proc;
    ClientData clientData;
} MathFunc;

/* One row of the built-in command table. */
typedef struct BuiltinCmd {
    const char *name;
    Jix_CmdProc *proc;
    Jix_ObjCmdProc *objProc;
    CompileProc *compileProc;
    int isSafe;
} BuiltinCmd;

/* ------------------------------------------------------------------------
 * Commands.
 */

[[nodiscard]]
JIX_INTERNAL int JixInvokeStringCommand(ClientData clientData,
                                        Jix_Interp *interp, int objc,
                                        Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int JixInvokeObjectCommand(ClientData clientData,
                                        Jix_Interp *interp, int argc,
                                        const char *argv[]);
JIX_INTERNAL void JixCleanupCommand(Command *cmdPtr);
[[nodiscard]]
JIX_INTERNAL int JixRenameCommand(Jix_Interp *interp, const char *oldName,
                                  const char *newName);
[[nodiscard]]
JIX_INTERNAL int JixHideUnsafeCommands(Jix_Interp *interp);

/* The built-in command table, ended by a row whose name is NULL. */
JIX_INTERNAL const BuiltinCmd *JixBuiltinCommands(void);

/* ------------------------------------------------------------------------
 * Handles: a record that outlives the record it tracks. Holding a handle
 * means holding a pointer to a pointer: JixHandleGet reads NULL once the
 * tracked record has been freed.
 */

typedef struct JixHandle {
    ClientData ptr; /* the tracked record, NULL once it is gone */
    int refCount;   /* holders */
} JixHandle;

JIX_INTERNAL Jix_Handle JixHandleCreate(ClientData ptr);
JIX_INTERNAL void JixHandleFree(Jix_Handle handle);
JIX_INTERNAL Jix_Handle JixHandlePreserve(Jix_Handle handle);
JIX_INTERNAL void JixHandleRelease(Jix_Handle handle);

/* Frees the preservation table (process finalisation). */
JIX_INTERNAL void JixFinalizePreserve(void);

static inline ClientData JixHandleGet(Jix_Handle handle) {
    return ((JixHandle *)handle)->ptr;
}

/* ------------------------------------------------------------------------
 * Evaluation.
 */

/*
 * Moves the result, and with an error its errorInfo and errorCode, from
 * one interpreter to another (the source is reset).
 */
JIX_INTERNAL void JixTransferResult(Jix_Interp *sourceInterp, int result,
                                    Jix_Interp *targetInterp);

/* Invoke flags of the JixObjInvoke family. */
#define JIX_INVOKE_HIDDEN 1
#define JIX_INVOKE_NO_UNKNOWN 2
#define JIX_INVOKE_NO_TRACEBACK 4

[[nodiscard]]
JIX_INTERNAL int JixObjInvoke(Jix_Interp *interp, int objc,
                              Jix_Obj *const objv[], int flags);
[[nodiscard]]
JIX_INTERNAL int JixInvoke(Jix_Interp *interp, int argc,
                           const char *const argv[], int flags);
[[nodiscard]]
JIX_INTERNAL int JixObjInvokeGlobal(Jix_Interp *interp, int objc,
                                    Jix_Obj *const objv[], int flags);
[[nodiscard]]
JIX_INTERNAL int JixGlobalInvoke(Jix_Interp *interp, int argc,
                                 const char *const argv[], int flags);

/* Frees the cached evaluation records (process finalisation). */
JIX_INTERNAL void JixFinalizeEvaluation(void);

/* ------------------------------------------------------------------------
 * Built-in command procedures, one per row of the built-in table. Each
 * lives in the file of the subsystem that owns the command.
 */

/* Variable commands (generic/commands/jixVarCmds.cpp, jixTraceCmd.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_AppendObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ArrayObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_GlobalObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LappendObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_SetObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_TraceObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_UnsetObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_UpvarObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_VariableObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);

/* Namespaces and procedures (jixNamespaceCmd.cpp, jixProcCmds.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_NamespaceObjCmd(ClientData clientData,
                                     Jix_Interp *interp, int objc,
                                     Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ProcObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ReturnObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_UplevelObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);

/* The encoding command (jixEncodingCmd.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_EncodingObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);

/* Control and evaluation commands (jixControlCmds.cpp, jixEvalCmds.cpp,
 * jixSwitch.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_BreakObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_CatchObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ContinueObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ForObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ForeachObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_IfObjCmd(ClientData clientData, Jix_Interp *interp,
                              int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_IncrObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_WhileObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ConcatObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ErrorObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_EvalObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ExitObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ExprObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_RenameObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_SubstObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_TimeObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_CaseObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_SwitchObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* Event commands (generic/events/, generic/io/jixFileEvent.cpp, jixFcopy.cpp). */
JIX_INTERNAL int Jix_AfterObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_UpdateObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_VwaitObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_FileEventObjCmd(ClientData clientData, Jix_Interp *interp,
                                     int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_FcopyObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);

/* Channel commands (generic/io/jixIOCmds.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_CloseObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_EofObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_FblockedObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_FconfigureObjCmd(ClientData clientData,
                                      Jix_Interp *interp, int objc,
                                      Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_FlushObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_GetsObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_OpenObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_PutsObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ReadObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_SeekObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_TellObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_SourceObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* Processes and sockets (generic/io/jixExecCmd.cpp, jixSocketCmd.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_ExecObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_PidObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_SocketObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* List and string commands (jixListCmds.cpp, jixLsort.cpp, jixStringCmd.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_JoinObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LindexObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LinsertObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ListObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LlengthObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LrangeObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LreplaceObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LsearchObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_LsortObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_SplitObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_StringObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* Regular-expression commands (regex/jixRegexpCmds.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_RegexpObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_RegsubObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* format, scan, binary and info (generic/commands/jixFormat.cpp,
 * jixScan.cpp, jixBinary.cpp, jixInfoCmd.cpp). */
[[nodiscard]]
JIX_INTERNAL int Jix_BinaryObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_FormatObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_InfoObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int Jix_ScanObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);

/* ------------------------------------------------------------------------
 * Results and the end of a script's run, inline for the hot paths of the
 * engine and of procedure calls (jixResult.cpp and jixEval.cpp own them).
 */

/*
 * Adds "while executing" and the script's first numSrcBytes bytes to
 * errorInfo, as Jix_EvalObjEx does for a script that failed (jixEval.cpp).
 */
JIX_INTERNAL void JixLogScriptError(Interp *iPtr, Jix_Obj *objPtr,
                                    int numSrcBytes);
/* The clock command (generic/commands/jixClock.cpp). */
JIX_INTERNAL int Jix_ClockObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);

#ifdef __cplusplus
/*
 * The end of a script value's run, shared by Jix_EvalObjEx and the direct
 * run of a procedure body: an error not yet logged is logged, and the
 * nesting level taken for the run is given back. Returns code. Inline:
 * it ends every procedure call.
 */
inline int JixEndScriptRun(Interp *iPtr, int code, Jix_Obj *objPtr,
                           int numSrcBytes) {
    if (code == JIX_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        JixLogScriptError(iPtr, objPtr, numSrcBytes);
    }
    iPtr->termOffset = numSrcBytes;
    iPtr->flags &= ~ERR_ALREADY_LOGGED;
    JIX_ASSERT(iPtr->numLevels > 0); /* the level the run took */
    iPtr->numLevels--;
    return code;
}
#endif

/*
 * Whether Jix_ResetResult would change nothing: an unshared empty object
 * result with no internal form, an empty static string result and no
 * error flags. Evaluations reset on entry, and a procedure body's usually
 * starts with the result its invoker has just reset.
 */
static inline int JixResultIsReset(const Interp *iPtr) {
    const Jix_Obj *objResultPtr = iPtr->objResultPtr;
    return objResultPtr->refCount <= 1 &&
           objResultPtr->bytes == jixEmptyStringRep &&
           objResultPtr->length == 0 && objResultPtr->typePtr == NULL &&
           iPtr->freeProc == NULL && iPtr->result == iPtr->resultSpace &&
           iPtr->resultSpace[0] == 0 &&
           !(iPtr->flags &
             (ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET));
}

#ifdef __cplusplus
}

namespace jixinterp {

/*
 * Jix_ResetResult before a command. Usually the last command's value is
 * still held by the stack as well: the interpreter then takes a fresh
 * empty value straight off the free list. A result that is already empty
 * is left alone; anything else goes through Jix_ResetResult.
 */
JIX_ALWAYS_INLINE void ResetResult(Interp *iPtr) {
    constexpr int kErrorFlags =
        ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET;
    Jix_Obj *objResultPtr = iPtr->objResultPtr;
    if (JIX_LIKELY(iPtr->freeProc == nullptr)) {
        if (objResultPtr->refCount > 1) {
            if (Jix_Obj *freshPtr = jixobj::PopFreeCell()) {
                freshPtr->refCount = 1;
                freshPtr->bytes = jixEmptyStringRep;
                freshPtr->length = 0;
                freshPtr->typePtr = nullptr;
                objResultPtr->refCount--;
                iPtr->objResultPtr = freshPtr;
                iPtr->resultSpace[0] = 0;
                iPtr->result = iPtr->resultSpace;
                iPtr->flags &= ~kErrorFlags;
                return;
            }
        } else if (objResultPtr->bytes == jixEmptyStringRep &&
                   objResultPtr->length == 0 &&
                   objResultPtr->typePtr == nullptr) {
            iPtr->resultSpace[0] = 0;
            iPtr->result = iPtr->resultSpace;
            iPtr->flags &= ~kErrorFlags;
            return;
        }
    }
    Jix_ResetResult(AsPublic(iPtr));
}

} // namespace jixinterp
#endif

#endif /* JIX_INTERP_H */
