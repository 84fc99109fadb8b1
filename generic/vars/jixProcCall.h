/*
 * jixProcCall.h --
 *
 *	The fast path of a procedure call, inline for its two users: the
 *	procedure command (jixProc.cpp) and the execution engine, which runs
 *	a call of a procedure whose body is ready compiled in its own
 *	dispatch loop (compile/jixExecute.cpp) and starts and ends it here.
 *	Pushing and popping a procedure's frame, filling its slots, and
 *	whether a body's bytecode can run as it is. Everything unusual is
 *	left to JixObjInterpProc.
 */

#ifndef JIX_PROC_CALL_H
#define JIX_PROC_CALL_H

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"

namespace jixproc {

/* The fields of a slot that do not depend on its value or kind. */
inline void InitSlotRecord(Var *varPtr, CompiledLocal *localPtr) {
    varPtr->name = localPtr->name;
    varPtr->ns = nullptr;
    varPtr->entry = nullptr;
    varPtr->refCount = 0;
    varPtr->traces = nullptr;
    varPtr->searches = nullptr;
}

/* An empty slot for the local: every slot starts as a scalar. */
inline void InitEmptySlot(Var *varPtr, CompiledLocal *localPtr) {
    InitSlotRecord(varPtr, localPtr);
    varPtr->value.objPtr = nullptr;
    int flags = localPtr->flags | VAR_UNDEFINED;
    if (!(flags & VAR_KIND_BITS)) {
        flags |= VAR_SCALAR;
    }
    varPtr->flags = flags;
}

/* Whether the local is the final parameter "args", which takes the rest. */
inline bool IsRestParameter(const Proc *procPtr, int i,
                            const CompiledLocal *localPtr) {
    return i == procPtr->numArgs && localPtr->nameLength == 4 &&
           memcmp(localPtr->name, "args", 4) == 0;
}

/*
 * Whether the body already holds bytecode compiled for this procedure
 * that JixProcCompileProc would keep as it is: checked here because it
 * holds on nearly every call, and the call costs more than the check.
 */
inline bool BodyReady(Interp *iPtr, Proc *procPtr, Namespace *nsPtr) {
    Jix_Obj *bodyPtr = procPtr->body;
    if (bodyPtr->typePtr != &jixByteCodeType) {
        return false;
    }
    const ByteCode *codePtr = JixByteCodeOf(bodyPtr);
    return codePtr->procPtr == procPtr &&
           !(codePtr->flags &
             (JIX_BYTECODE_EXPRESSION | JIX_BYTECODE_PRECOMPILED)) &&
           codePtr->compileEpoch == iPtr->compileEpoch &&
           codePtr->nsPtr == nsPtr &&
           codePtr->nsEpoch == nsPtr->resolverEpoch &&
           JixHandleGet(codePtr->interpHandle) == iPtr;
}

inline void ReleaseProc(Proc *procPtr) {
    if (--procPtr->refCount <= 0) {
        JixProcCleanupProc(procPtr);
    }
}

/* Jix_PushCallFrame for a procedure's frame, whose namespace is known. */
inline void PushProcFrame(Interp *iPtr, CallFrame *framePtr, Namespace *nsPtr) {
    if (nsPtr->flags & NS_DEAD) {
        Jix_Panic("Trying to push call frame for dead namespace");
    }
    nsPtr->activationCount++;
    framePtr->ns = nsPtr;
    framePtr->isProcFrame = 1;
    framePtr->caller = iPtr->framePtr;
    framePtr->callerVar = iPtr->varFramePtr;
    framePtr->level = iPtr->varFramePtr ? iPtr->varFramePtr->level + 1 : 1;
    framePtr->varTable = nullptr;
    iPtr->framePtr = framePtr;
    iPtr->varFramePtr = framePtr;
}

/* The run-time locals of a frame being popped. */
inline void DeleteFrameVarTable(Interp *iPtr, CallFrame *framePtr) {
    if (framePtr->varTable != nullptr) {
        JixDeleteVars(iPtr, framePtr->varTable);
        Jix_Free(reinterpret_cast<char *>(framePtr->varTable));
        framePtr->varTable = nullptr;
    }
}

/* A popped frame gives up its namespace; the last frame of a namespace
 * being deleted finishes the deletion. */
inline void ReleaseFrameNamespace(CallFrame *framePtr) {
    Namespace *nsPtr = framePtr->ns;
    framePtr->ns = nullptr;
    JIX_ASSERT(nsPtr->activationCount > 0); /* the frame's own */
    if (--nsPtr->activationCount == 0 && (nsPtr->flags & NS_DYING)) {
        Jix_DeleteNamespace(nsPtr);
    }
}

/*
 * Jix_PopCallFrame for the frame PushProcFrame pushed. Plain scalar slots
 * are released here; at the first slot that needs more (a link, an array,
 * traces) the variable layer takes over all of them, finding the ones
 * already released empty.
 */
inline void PopProcFrame(Interp *iPtr, CallFrame *framePtr) {
    iPtr->framePtr = framePtr->caller;
    iPtr->varFramePtr = framePtr->callerVar;
    int errInProgress = iPtr->flags & ERR_IN_PROGRESS;
    DeleteFrameVarTable(iPtr, framePtr);
    Var *slotPtr = framePtr->compiledLocals;
    for (int i = framePtr->numCompiledLocals; i > 0; i--, slotPtr++) {
        if ((slotPtr->flags & (VAR_SCALAR | VAR_LINK)) != VAR_SCALAR ||
            slotPtr->traces != nullptr) {
            JixDeleteCompiledLocalVars(iPtr, framePtr);
            break;
        }
        /* The slot itself is discarded; only the variable layer, should it
         * take over, looks at it again (and passes over a NULL value). */
        Jix_Obj *objPtr = slotPtr->value.objPtr;
        if (objPtr != nullptr) {
            slotPtr->value.objPtr = nullptr;
            Jix_DecrRefCount(objPtr);
        }
    }
    iPtr->flags |= errInProgress;
    ReleaseFrameNamespace(framePtr);
}

/* Gives back the references the first n parameter slots took. */
[[gnu::noinline, gnu::cold]] inline void ForgetBoundSlots(Var *slots, int n) {
    for (int k = 0; k < n; k++) {
        Jix_DecrRefCount(slots[k].value.objPtr);
    }
}

/*
 * Fills the slots of a call whose every argument goes to a plain
 * parameter (the last not named "args") and whose other locals have no
 * resolver records; false, with no references kept, for anything else.
 */
inline bool FillPlainSlots(const Proc *procPtr, Var *slots, int localCt,
                           Jix_Obj *const objv[]) {
    const CompiledLocal *localPtr = procPtr->firstLocal;
    Var *varPtr = slots;
    const int numArgs = procPtr->numArgs;
    int i = 1;
    const CompiledLocal *paramPtr = nullptr;
    for (; i <= numArgs && localPtr != nullptr;
         i++, varPtr++, localPtr = localPtr->next) {
        int flags = localPtr->flags;
        if (JIX_UNLIKELY(
                ((flags & (VAR_ARGUMENT | VAR_TEMPORARY | VAR_KIND_BITS |
                           VAR_UNDEFINED)) ^
                 (VAR_ARGUMENT | VAR_SCALAR)) |
                (localPtr->resolveInfo != nullptr))) {
            break;
        }
        Jix_Obj *valuePtr = objv[i];
        varPtr->value.objPtr = valuePtr;
        Jix_IncrRefCount(valuePtr);
        InitSlotRecord(varPtr, const_cast<CompiledLocal *>(localPtr));
        varPtr->flags = flags;
        paramPtr = localPtr;
    }
    if (JIX_UNLIKELY(i <= numArgs ||
                          (paramPtr != nullptr &&
                           IsRestParameter(procPtr, numArgs, paramPtr)))) {
        ForgetBoundSlots(slots, i - 1);
        return false;
    }
    for (; i <= localCt && localPtr != nullptr;
         i++, varPtr++, localPtr = localPtr->next) {
        if (JIX_UNLIKELY(localPtr->resolveInfo != nullptr)) {
            ForgetBoundSlots(slots, numArgs);
            return false;
        }
        InitEmptySlot(varPtr, const_cast<CompiledLocal *>(localPtr));
    }
    return true;
}

/*
 * The start of a call the engine runs in its own dispatch loop instead of
 * through JixObjInterpProc, with the same effects: pushes *framePtr with
 * the procedure's numCompiledLocals slots at `slots` (storage the caller
 * keeps until the call ends), binds the arguments, takes the run's
 * nesting level and gives the compiled body to run in that frame; the
 * engine then calls EndCall with the body's completion code and
 * *oldCountPtr, and gets the call's. The caller has just reset the
 * interpreter's result. NULL, with nothing done, when the call is for
 * JixObjInterpProc: a body to compile, the nesting limit reached,
 * arguments other than one per plain parameter, resolvers, tracing,
 * direct evaluation.
 */
inline ByteCode *BeginCall(Interp *iPtr, Proc *procPtr, CallFrame *framePtr,
                           Var *slots, int objc, Jix_Obj *const objv[],
                           int *oldCountPtr) {
    Command *cmdPtr = procPtr->cmd;
    const int numArgs = procPtr->numArgs;
    if (JIX_UNLIKELY(cmdPtr == nullptr || objc - 1 != numArgs)) {
        return nullptr;
    }
    Namespace *nsPtr = cmdPtr->nsPtr;
    /* 1 <= numLevels < maxNestingDepth */
    if (JIX_UNLIKELY(
            (unsigned)(iPtr->numLevels - 1) >=
                (unsigned)(iPtr->maxNestingDepth - 1) ||
            (iPtr->flags & (USE_EVAL_DIRECT | DELETED)) ||
            jixTraceExecLevel > 0 ||
            ((uintptr_t)nsPtr->compiledVarResolver |
             (uintptr_t)iPtr->resolverPtr) != 0 ||
            !BodyReady(iPtr, procPtr, nsPtr))) {
        return nullptr;
    }
    ByteCode *codePtr = JixByteCodeOf(procPtr->body);
    const int localCt = procPtr->numCompiledLocals;
    if (JIX_UNLIKELY(
            (codePtr->numSrcBytes == 0 &&
             !(codePtr->flags & JIX_BYTECODE_PRECOMPILED)) ||
            !FillPlainSlots(procPtr, slots, localCt, objv))) {
        return nullptr;
    }
    PushProcFrame(iPtr, framePtr, nsPtr);
    framePtr->objc = objc;
    framePtr->objv = objv;
    framePtr->proc = procPtr;
    framePtr->numCompiledLocals = localCt;
    framePtr->compiledLocals = slots;
    procPtr->refCount++;
    iPtr->returnCode = JIX_OK;

    /* What RunBody does before it runs the image; the engine has just
     * reset the result. */
    *oldCountPtr = iPtr->cmdCount;
    JIX_ASSERT(JixResultIsReset(iPtr));
    iPtr->numLevels++;
    iPtr->evalFlags = 0;
    codePtr->refCount++;
    return codePtr;
}

/* The end of a call BeginCall started, the body having completed with
 * code: the call's completion code. */
inline int EndCall(Interp *iPtr, CallFrame *framePtr, ByteCode *codePtr,
                   int code, int oldCount) {
    Proc *procPtr = framePtr->proc;
    int numSrcBytes = codePtr->numSrcBytes;
    JixReleaseByteCode(codePtr);
    if (iPtr->cmdCount == oldCount && Jix_AsyncReady()) {
        code = Jix_AsyncInvoke(AsPublic(iPtr), code);
    }
    code = JixEndScriptRun(iPtr, code, procPtr->body, numSrcBytes);
    if (code != JIX_OK) {
        /* A plain `return` asks for nothing JixUpdateReturnInfo would do. */
        if (code == JIX_RETURN && iPtr->returnCode == JIX_OK) {
            code = JIX_OK;
        } else {
            code = JixProcCompletion(iPtr, code, framePtr->objv[0]);
        }
    }
    PopProcFrame(iPtr, framePtr);
    ReleaseProc(procPtr);
    return code;
}

} // namespace jixproc

#endif /* JIX_PROC_CALL_H */
