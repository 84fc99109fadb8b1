/*
 * jixProc.h --
 *
 *	What the vars folder offers the rest of the core about procedures and
 *	call frames: their records, the frame stack, and the procedure entry
 *	points. The field orders of Proc and CompiledLocal are part of the
 *	binary interface: the object system and the bytecode loader build
 *	these records directly.
 *
 *	Notes for the other parts of the core:
 *	- A frame is allocated by whoever pushes it (usually on its own
 *	  stack) and lives exactly between Jix_PushCallFrame and
 *	  Jix_PopCallFrame. The interpreter's framePtr is the top of the
 *	  `caller` chain, varFramePtr the frame whose variables are in effect
 *	  (`callerVar` chain); both are NULL at global level.
 *	- A procedure frame's compiledLocals[i] belongs to the i-th
 *	  CompiledLocal of frame->proc; the slot's `name` points at the
 *	  CompiledLocal's name text (the Proc outlives the frame).
 *	- `return` leaves its request in the interpreter (returnCode,
 *	  returnErrorInfo, returnErrorCode); JixUpdateReturnInfo turns it into
 *	  the completion of the procedure, or of the outermost evaluation.
 */

#ifndef JIX_PROC_H
#define JIX_PROC_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CompiledLocal CompiledLocal;

/*
 * One compiled-local slot of a procedure: a fixed header and the name with
 * its NUL, allocated as one block (JixCompiledLocalSize gives its size).
 * Formal parameters come first, in order, with flags VAR_SCALAR |
 * VAR_ARGUMENT exactly.
 */
struct CompiledLocal {
    CompiledLocal *next;
    int nameLength;
    int frameIndex;
    int flags;
    Jix_Obj *defValue; /* one reference held, or NULL */
    struct Jix_ResolvedVarInfo *resolveInfo;
    char name[4];      /* really nameLength + 1 bytes */
};

static inline unsigned int JixCompiledLocalSize(int nameLength) {
    return (unsigned int)(offsetof(CompiledLocal, name) +
                          (size_t)nameLength + 1);
}

/* One defined procedure. */
struct Proc {
    Interp *interp;
    int refCount; /* command + invocations running + "procbody" values */
    Command *cmd;
    Jix_Obj *body; /* one reference held */
    int numArgs;
    int numCompiledLocals;
    CompiledLocal *firstLocal;
    CompiledLocal *lastLocal;
};

/* One activation: a procedure call or code run in a namespace. */
struct CallFrame {
    Namespace *ns;
    int isProcFrame;
    int objc;
    Jix_Obj *const *objv;
    CallFrame *caller;
    CallFrame *callerVar;
    int level;
    Proc *proc;
    Jix_HashTable *varTable; /* run-time locals, created lazily */
    int numCompiledLocals;
    Var *compiledLocals;
};

/* Up to this many slots live on the invoking C frame's stack. */
#define JIX_NUM_STATIC_LOCALS 20

/* ------------------------------------------------------------------------
 * Frames. Pushing one always answers JIX_OK (a dead namespace panics).
 */

JIX_INTERNAL int Jix_PushCallFrame(Jix_Interp *interp, CallFrame *framePtr,
                                   Namespace *nsPtr, int isProcFrame);
JIX_INTERNAL void Jix_PopCallFrame(Jix_Interp *interp);

/*
 * Parses a level word ("1", "#0"): 1 when it was a level, 0 when the
 * default (one up) was used and the word belongs to the caller's next
 * argument, -1 with a message. *framePtrPtr is NULL for global level.
 */
JIX_INTERNAL int JixGetFrame(Jix_Interp *interp, const char *string,
                             CallFrame **framePtrPtr);

/*
 * The words of "uplevel" and "upvar": an optional level in objv[1], then
 * at least minWords more. Gives the index of the first of those, or -1
 * with a message ("wrong # args" with `usage` when too few).
 */
JIX_INTERNAL int JixLevelAndWords(Jix_Interp *interp, int objc,
                                  Jix_Obj *const objv[], int minWords,
                                  const char *usage, CallFrame **framePtrPtr);

/* ------------------------------------------------------------------------
 * Procedures.
 */

[[nodiscard]]
JIX_INTERNAL int JixCreateProc(Jix_Interp *interp, Namespace *nsPtr,
                               const char *procName, Jix_Obj *argsPtr,
                               Jix_Obj *bodyPtr, Proc **procPtrPtr);
JIX_INTERNAL void JixInitCompiledLocals(Jix_Interp *interp,
                                        CallFrame *framePtr,
                                        Namespace *nsPtr);
[[nodiscard]]
JIX_INTERNAL int JixObjInterpProc(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);
[[nodiscard]]
JIX_INTERNAL int JixProcInterpProc(ClientData clientData, Jix_Interp *interp,
                                   int argc, const char *argv[]);
JIX_INTERNAL void JixProcDeleteProc(ClientData clientData);
JIX_INTERNAL void JixProcCleanupProc(Proc *procPtr);
JIX_INTERNAL Proc *JixFindProc(Interp *iPtr, const char *procName);
JIX_INTERNAL Proc *JixIsProc(Command *cmdPtr);
/* The two entry points of every procedure command (compared by callers). */
JIX_INTERNAL Jix_CmdProc *JixGetInterpProc(void);
JIX_INTERNAL Jix_ObjCmdProc *JixGetObjInterpProc(void);
[[nodiscard]]
JIX_INTERNAL int JixUpdateReturnInfo(Interp *iPtr);

/*
 * Turns a procedure body's completion code into the procedure's: the
 * errorInfo line of an error, a pending return, break and continue
 * outside a loop. nameObj is the procedure's name as invoked.
 */
[[nodiscard]]
JIX_INTERNAL int JixProcCompletion(Interp *iPtr, int result, Jix_Obj *nameObj);
JIX_INTERNAL Jix_Obj *JixNewProcBodyObj(Proc *procPtr);
/* The value type of a procedure body handed to the compiler. */
extern Jix_ObjType jixProcBodyType;

#ifdef __cplusplus
}
#endif

#endif /* JIX_PROC_H */
