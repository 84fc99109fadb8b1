/*
 * jixInterpInt.h --
 *
 *	Private records of the interpreter core: commands, command traces,
 *	associated data, math functions, handles, and the evaluation entry
 *	points that take private flags.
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

#ifndef JIX_INTERP_INT_H
#define JIX_INTERP_INT_H

#include "jixInt.h"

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

JIX_INTERNAL int JixInvokeStringCommand(ClientData clientData,
                                        Jix_Interp *interp, int objc,
                                        Jix_Obj *const objv[]);
JIX_INTERNAL int JixInvokeObjectCommand(ClientData clientData,
                                        Jix_Interp *interp, int argc,
                                        const char *argv[]);
JIX_INTERNAL void JixCleanupCommand(Command *cmdPtr);
JIX_INTERNAL int JixRenameCommand(Jix_Interp *interp, const char *oldName,
                                  const char *newName);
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

/* Wakes the thread that waits for events after a handler was marked. */
JIX_INTERNAL void JixpAsyncMark(Jix_AsyncHandler async);

/* ------------------------------------------------------------------------
 * Evaluation.
 */

/* Invoke flags of the JixObjInvoke family. */
#define JIX_INVOKE_HIDDEN 1
#define JIX_INVOKE_NO_UNKNOWN 2
#define JIX_INVOKE_NO_TRACEBACK 4

JIX_INTERNAL int JixObjInvoke(Jix_Interp *interp, int objc,
                              Jix_Obj *const objv[], int flags);
JIX_INTERNAL int JixInvoke(Jix_Interp *interp, int argc,
                           const char *const argv[], int flags);
JIX_INTERNAL int JixObjInvokeGlobal(Jix_Interp *interp, int objc,
                                    Jix_Obj *const objv[], int flags);
JIX_INTERNAL int JixGlobalInvoke(Jix_Interp *interp, int argc,
                                 const char *const argv[], int flags);

/* 1 while at least the probe's margin of native stack remains. */
JIX_INTERNAL int JixpCheckStackSpace(void);

/* Frees the cached evaluation records (process finalisation). */
JIX_INTERNAL void JixFinalizeEvaluation(void);

/* ------------------------------------------------------------------------
 * Built-in command procedures, one per row of the built-in table. Each
 * lives in the file of the subsystem that owns the command.
 */

/* Variable commands (generic/commands/jixVarCmds.cpp, jixTraceCmd.cpp). */
JIX_INTERNAL int Jix_AppendObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ArrayObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_GlobalObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LappendObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_SetObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_TraceObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_UnsetObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_UpvarObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_VariableObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);

/* Namespaces and procedures (jixNamespaceCmd.cpp, jixProcCmds.cpp). */
JIX_INTERNAL int Jix_NamespaceObjCmd(ClientData clientData,
                                     Jix_Interp *interp, int objc,
                                     Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ProcObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ReturnObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_UplevelObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);

/* The encoding command (jixEncodingCmd.cpp). */
JIX_INTERNAL int Jix_EncodingObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);

/* Control and evaluation commands (jixControlCmds.cpp, jixEvalCmds.cpp,
 * jixSwitch.cpp). */
JIX_INTERNAL int Jix_BreakObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_CatchObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ContinueObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ForObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ForeachObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_IfObjCmd(ClientData clientData, Jix_Interp *interp,
                              int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_IncrObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_WhileObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ConcatObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ErrorObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_EvalObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ExitObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ExprObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_RenameObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_SubstObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_TimeObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_CaseObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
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
JIX_INTERNAL int Jix_CloseObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_EofObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_FblockedObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_FconfigureObjCmd(ClientData clientData,
                                      Jix_Interp *interp, int objc,
                                      Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_FlushObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_GetsObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_OpenObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_PutsObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ReadObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_SeekObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_TellObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_SourceObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* List and string commands (jixListCmds.cpp, jixLsort.cpp, jixStringCmd.cpp). */
JIX_INTERNAL int Jix_JoinObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LindexObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LinsertObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ListObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LlengthObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LrangeObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LreplaceObjCmd(ClientData clientData, Jix_Interp *interp,
                                    int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LsearchObjCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_LsortObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_SplitObjCmd(ClientData clientData, Jix_Interp *interp,
                                 int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_StringObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* Regular-expression commands (regex/jixRegexpCmds.cpp). */
JIX_INTERNAL int Jix_RegexpObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_RegsubObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

/* format, scan, binary and info (generic/commands/jixFormat.cpp,
 * jixScan.cpp, jixBinary.cpp, jixInfoCmd.cpp). */
JIX_INTERNAL int Jix_BinaryObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_FormatObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_InfoObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_ScanObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* JIX_INTERP_INT_H */
