/*
 * jixProc.cpp --
 *
 *	Script procedures and the call-frame stack: pushing and popping
 *	frames, the level syntax of uplevel and upvar, building a Proc from
 *	an argument list and a body, invoking it (slots on the caller's stack,
 *	arguments bound by slot index as the slots are made, the compiled
 *	body run directly rather than through Jix_EvalObjEx when nothing
 *	unusual is in effect), turning a pending `return` into the
 *	procedure's completion, and freeing procedures. The commands proc,
 *	uplevel and return are in commands/jixProcCmds.cpp.
 *
 *	Lifetimes: a Proc is held by its command, by each invocation running
 *	it and by each "procbody" value; an invocation keeps its reference
 *	until its frame is popped, because the frame's slots use the names
 *	stored in the Proc's CompiledLocals. A frame keeps its namespace from
 *	being torn down (the activation count).
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "platform/jixPlatform.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixProcCall.h"
#include "vars/jixVar.h"

#include <ctype.h>
#include <stdio.h>

using namespace jixproc;

namespace {

#if defined(__GNUC__)
#define JIX_NOINLINE_PROC __attribute__((noinline, cold))
#else
#define JIX_NOINLINE_PROC
#endif

void FreeLocals(CompiledLocal *localPtr) {
    while (localPtr != nullptr) {
        CompiledLocal *nextPtr = localPtr->next;
        Jix_ResolvedVarInfo *vinfoPtr = localPtr->resolveInfo;
        if (vinfoPtr != nullptr) {
            if (vinfoPtr->deleteProc != nullptr) {
                vinfoPtr->deleteProc(vinfoPtr);
            } else {
                Jix_Free(reinterpret_cast<char *>(vinfoPtr));
            }
        }
        if (localPtr->defValue != nullptr) {
            Jix_DecrRefCount(localPtr->defValue);
        }
        Jix_Free(reinterpret_cast<char *>(localPtr));
        localPtr = nextPtr;
    }
}

/* Appends "procedure \"name" + text formatted with one or two numbers. */
void ReportPrecompiledMismatch(Jix_Interp *interp, const char *procName,
                               const char *format, int a, int b) {
    char buf[128];
    snprintf(buf, sizeof(buf), format, a, b);
    Jix_AppendResult(interp, "procedure \"", procName, buf, nullptr);
}

/* Checks one formal parameter specifier, already split into its fields. */
int CheckParameter(Jix_Interp *interp, const char *procName, const char *spec,
                   int fieldCount, char **fields) {
    if (fieldCount > 2) {
        Jix_AppendResult(interp, "too many fields in argument specifier \"",
                         spec, "\"", nullptr);
        return JIX_ERROR;
    }
    if (fieldCount == 0 || *fields[0] == '\0') {
        Jix_AppendResult(interp, "procedure \"", procName,
                         "\" has argument with no name", nullptr);
        return JIX_ERROR;
    }
    const char *name = fields[0];
    size_t nameLength = strlen(name);
    if (strchr(name, '(') != nullptr && name[nameLength - 1] == ')') {
        Jix_AppendResult(interp, "procedure \"", procName,
                         "\" has formal parameter \"", name,
                         "\" that is an array element", nullptr);
        return JIX_ERROR;
    }
    return JIX_OK;
}

/* Compares parameter i with the stored local of a precompiled body. */
int CheckPrecompiledLocal(Jix_Interp *interp, const char *procName, int i,
                          const CompiledLocal *localPtr, int fieldCount,
                          char **fields) {
    const char *name = fields[0];
    int nameLength = (int)strlen(name);
    bool hasDefault = fieldCount == 2;
    if (localPtr == nullptr || localPtr->nameLength != nameLength ||
        strcmp(localPtr->name, name) != 0 || localPtr->frameIndex != i ||
        localPtr->flags != (VAR_SCALAR | VAR_ARGUMENT) ||
        (localPtr->defValue != nullptr) != hasDefault) {
        ReportPrecompiledMismatch(
            interp, procName,
            "\": formal parameter %d is inconsistent with precompiled body", i,
            0);
        return JIX_ERROR;
    }
    if (hasDefault) {
        int storedLength;
        const char *stored =
            Jix_GetStringFromObj(localPtr->defValue, &storedLength);
        size_t valueLength = strlen(fields[1]);
        if ((size_t)storedLength != valueLength ||
            memcmp(stored, fields[1], valueLength) != 0) {
            Jix_AppendResult(interp, "procedure \"", procName,
                             "\": formal parameter \"", name,
                             "\" has default value inconsistent with "
                             "precompiled body",
                             nullptr);
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

CompiledLocal *NewParameterLocal(int i, int fieldCount, char **fields) {
    int nameLength = (int)strlen(fields[0]);
    CompiledLocal *localPtr = reinterpret_cast<CompiledLocal *>(
        Jix_Alloc(JixCompiledLocalSize(nameLength)));
    localPtr->next = nullptr;
    localPtr->nameLength = nameLength;
    localPtr->frameIndex = i;
    localPtr->flags = VAR_SCALAR | VAR_ARGUMENT;
    localPtr->resolveInfo = nullptr;
    localPtr->defValue = nullptr;
    if (fieldCount == 2) {
        localPtr->defValue = Jix_NewStringObj(fields[1], -1);
        Jix_IncrRefCount(localPtr->defValue);
    }
    memcpy(localPtr->name, fields[0], (size_t)nameLength + 1);
    return localPtr;
}

/* Asks the namespace's, then the interpreter's, compiled-variable resolvers. */
void ResolveCompiledLocal(Jix_Interp *interp, CompiledLocal *localPtr,
                          Namespace *nsPtr) {
    Interp *iPtr = AsInterp(interp);
    Jix_ResolvedVarInfo *vinfoPtr = nullptr;
    int result = JIX_CONTINUE;
    if (nsPtr->compiledVarResolver != nullptr) {
        result = nsPtr->compiledVarResolver(interp, localPtr->name,
                                            localPtr->nameLength, nsPtr,
                                            &vinfoPtr);
    }
    for (ResolverScheme *resPtr = iPtr->resolverPtr;
         result == JIX_CONTINUE && resPtr != nullptr; resPtr = resPtr->next) {
        if (resPtr->compiledVarResolver != nullptr) {
            result = resPtr->compiledVarResolver(interp, localPtr->name,
                                                 localPtr->nameLength, nsPtr,
                                                 &vinfoPtr);
        }
    }
    if (result == JIX_OK) {
        localPtr->resolveInfo = vinfoPtr;
        localPtr->flags |= VAR_RESOLVED;
    }
}



/*
 * A slot whose local the resolvers may supply: a link to the variable
 * its resolver record fetches, or else empty. Kept out of the loop of
 * JixInitCompiledLocals, which nearly always has no resolvers to ask.
 */
void InitResolvableSlot(Jix_Interp *interp, Var *varPtr,
                        CompiledLocal *localPtr, Namespace *nsPtr,
                        bool mayResolve) {
    if (mayResolve &&
        !(localPtr->flags & (VAR_ARGUMENT | VAR_TEMPORARY | VAR_RESOLVED))) {
        ResolveCompiledLocal(interp, localPtr, nsPtr);
    }
    Var *resolvedVarPtr = nullptr;
    Jix_ResolvedVarInfo *vinfoPtr = localPtr->resolveInfo;
    if (vinfoPtr != nullptr && vinfoPtr->fetchProc != nullptr) {
        resolvedVarPtr =
            reinterpret_cast<Var *>(vinfoPtr->fetchProc(interp, vinfoPtr));
    }
    InitEmptySlot(varPtr, localPtr);
    if (resolvedVarPtr != nullptr) {
        varPtr->value.linkPtr = resolvedVarPtr;
        varPtr->flags = VAR_LINK;
        resolvedVarPtr->refCount++;
    }
}

/* A parameter local that is not one: the Proc is corrupt. */
JIX_NOINLINE_PROC void ReportBadParameter(const CompiledLocal *localPtr, int i) {
    if (localPtr == nullptr || !(localPtr->flags & VAR_ARGUMENT)) {
        Jix_Panic("JixObjInterpProc: local variable %s is not argument "
                  "but should be",
                  localPtr ? localPtr->name : "");
    } else {
        Jix_Panic("JixObjInterpProc: local variable %d is temporary but "
                  "should be an argument",
                  i);
    }
}


/*
 * The value parameter i takes, argCt being the actual arguments left once
 * it is counted (the rest parameter takes them all); nullptr, with the
 * message, when there is none.
 */
Jix_Obj *ParameterValue(Jix_Interp *interp, const Proc *procPtr, int i,
                        const CompiledLocal *localPtr, int *argCtPtr,
                        Jix_Obj *const objv[]) {
    const int argCt = *argCtPtr;
    if (IsRestParameter(procPtr, i, localPtr)) {
        *argCtPtr = 0;
        return Jix_NewListObj(argCt < 0 ? 0 : argCt + 1, objv + i);
    }
    if (argCt >= 0) {
        return objv[i];
    }
    if (localPtr->defValue != nullptr) {
        return localPtr->defValue;
    }
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "no value given for parameter \"",
                     localPtr->name, "\" to \"", Jix_GetString(objv[0]),
                     "\"", nullptr);
    return nullptr;
}

/*
 * Binds the actual arguments to the parameter slots. The count of actual
 * arguments left is decremented once per parameter before it is looked at.
 */
int BindArguments(Jix_Interp *interp, Proc *procPtr, Var *slots, int objc,
                  Jix_Obj *const objv[]) {
    int argCt = objc - 1;
    CompiledLocal *localPtr = procPtr->firstLocal;
    for (int i = 1; i <= procPtr->numArgs; i++, localPtr = localPtr->next) {
        if (localPtr == nullptr || !(localPtr->flags & VAR_ARGUMENT)) {
            Jix_Panic("JixObjInterpProc: local variable %s is not argument "
                      "but should be",
                      localPtr ? localPtr->name : "");
            return JIX_ERROR;
        }
        if (localPtr->flags & VAR_TEMPORARY) {
            Jix_Panic("JixObjInterpProc: local variable %d is temporary but "
                      "should be an argument",
                      i);
            return JIX_ERROR;
        }
        argCt--;
        Jix_Obj *valuePtr =
            ParameterValue(interp, procPtr, i, localPtr, &argCt, objv);
        if (valuePtr == nullptr) {
            return JIX_ERROR;
        }
        Var *varPtr = &slots[i - 1];
        varPtr->value.objPtr = valuePtr;
        Jix_IncrRefCount(valuePtr);
        JixSetVarDefined(varPtr);
    }
    if (argCt > 0) {
        Jix_AppendResult(interp, "called \"", Jix_GetString(objv[0]),
                         "\" with too many arguments", nullptr);
        return JIX_ERROR;
    }
    return JIX_OK;
}









/*
 * JixInitCompiledLocals and BindArguments in one pass, for a call with no
 * resolvers to ask: each parameter slot is filled with its argument as it
 * is made. Every slot is initialised even when binding fails. *readyPtr
 * is cleared when a resolved local's fetch callback ran.
 */
int FillSlots(Jix_Interp *interp, Proc *procPtr, Var *slots, int localCt,
              int objc, Jix_Obj *const objv[], bool *readyPtr) {
    CompiledLocal *localPtr = procPtr->firstLocal;
    Var *varPtr = slots;
    const int numArgs = procPtr->numArgs;
    int i = 1;

    /*
     * The usual call gives every parameter its argument: each slot becomes
     * a defined scalar holding it. The first parameter that is anything
     * else (the last one named "args", one with a resolver record, a
     * corrupt one) ends this loop; the general one below goes on from it.
     */
    if (JIX_LIKELY(objc - 1 == numArgs)) {
        for (; i <= numArgs && localPtr != nullptr;
             i++, varPtr++, localPtr = localPtr->next) {
            int flags = localPtr->flags;
            if (JIX_UNLIKELY(
                    (flags & (VAR_ARGUMENT | VAR_TEMPORARY | VAR_KIND_BITS |
                              VAR_UNDEFINED)) !=
                        (VAR_ARGUMENT | VAR_SCALAR) ||
                    localPtr->resolveInfo != nullptr ||
                    (i == numArgs && IsRestParameter(procPtr, i, localPtr)))) {
                break;
            }
            Jix_Obj *valuePtr = objv[i];
            varPtr->value.objPtr = valuePtr;
            Jix_IncrRefCount(valuePtr);
            InitSlotRecord(varPtr, localPtr);
            varPtr->flags = flags;
        }
    }

    int argCt = objc - i;
    int result = JIX_OK;
    for (; i <= numArgs; i++, varPtr++, localPtr = localPtr->next) {
        if (JIX_UNLIKELY(localPtr == nullptr ||
                              (localPtr->flags &
                               (VAR_ARGUMENT | VAR_TEMPORARY)) !=
                                  VAR_ARGUMENT)) {
            ReportBadParameter(localPtr, i);
            result = JIX_ERROR;
            break;
        }
        if (JIX_UNLIKELY(localPtr->resolveInfo != nullptr)) {
            InitResolvableSlot(interp, varPtr, localPtr, nullptr, false);
            *readyPtr = false;
        } else {
            InitEmptySlot(varPtr, localPtr);
        }
        argCt--;
        Jix_Obj *valuePtr =
            ParameterValue(interp, procPtr, i, localPtr, &argCt, objv);
        if (valuePtr == nullptr) {
            result = JIX_ERROR;
            i++, varPtr++, localPtr = localPtr->next;
            break;
        }
        varPtr->value.objPtr = valuePtr;
        Jix_IncrRefCount(valuePtr);
        JixSetVarDefined(varPtr);
    }
    for (; i <= localCt && localPtr != nullptr;
         i++, varPtr++, localPtr = localPtr->next) {
        if (JIX_UNLIKELY(localPtr->resolveInfo != nullptr)) {
            InitResolvableSlot(interp, varPtr, localPtr, nullptr, false);
            *readyPtr = false;
        } else {
            InitEmptySlot(varPtr, localPtr);
        }
    }
    if (result == JIX_OK && argCt > 0) {
        Jix_AppendResult(interp, "called \"", Jix_GetString(objv[0]),
                         "\" with too many arguments", nullptr);
        return JIX_ERROR;
    }
    return result;
}

/*
 * Runs the body whose bytecode BodyReady accepted, in the frame just
 * pushed for it: Jix_EvalObjEx without the steps that cannot apply (the
 * Proc, held by the invocation, holds the body; below the outermost level
 * no stray completion code is reported). Whatever is unusual (the
 * outermost level, direct evaluation, the nesting limit or the native
 * stack near, a deleted interpreter) goes through Jix_EvalObjEx itself,
 * which also reports the errors.
 */
inline int RunBody(Interp *iPtr, Jix_Obj *bodyPtr) {
    Jix_Interp *interp = AsPublic(iPtr);
    if (JIX_UNLIKELY(
            iPtr->numLevels == 0 ||
            (iPtr->flags & (USE_EVAL_DIRECT | DELETED)) ||
            iPtr->numLevels >= iPtr->maxNestingDepth ||
            !JixpCheckStackSpace())) {
        return Jix_EvalObjEx(interp, bodyPtr, 0);
    }
    ByteCode *codePtr = JixByteCodeOf(bodyPtr);
    int oldCount = iPtr->cmdCount;
    if (!JixResultIsReset(iPtr)) {
        Jix_ResetResult(interp);
    }
    iPtr->numLevels++;
    iPtr->evalFlags = 0;
    int numSrcBytes = codePtr->numSrcBytes;
    int code = JIX_OK;
    if (JIX_LIKELY(numSrcBytes != 0 ||
                        (codePtr->flags & JIX_BYTECODE_PRECOMPILED))) {
        codePtr->refCount++;
        code = JixExecuteByteCode(interp, codePtr);
        JixReleaseByteCode(codePtr);
    }
    if (iPtr->cmdCount == oldCount && Jix_AsyncReady()) {
        code = Jix_AsyncInvoke(interp, code);
    }
    return JixEndScriptRun(iPtr, code, bodyPtr, numSrcBytes);
}



} // namespace

extern "C" {

/* ------------------------------------------------------------------------
 * Frames.
 */

int Jix_PushCallFrame(Jix_Interp *interp, CallFrame *framePtr,
                      Namespace *nsPtr, int isProcFrame) {
    Interp *iPtr = AsInterp(interp);
    if (nsPtr == nullptr) {
        nsPtr = Jix_GetCurrentNamespace(interp);
    } else if (nsPtr->flags & NS_DEAD) {
        Jix_Panic("Trying to push call frame for dead namespace");
    }
    nsPtr->activationCount++;
    framePtr->ns = nsPtr;
    framePtr->isProcFrame = isProcFrame;
    framePtr->objc = 0;
    framePtr->objv = nullptr;
    framePtr->caller = iPtr->framePtr;
    framePtr->callerVar = iPtr->varFramePtr;
    framePtr->level = iPtr->varFramePtr ? iPtr->varFramePtr->level + 1 : 1;
    framePtr->proc = nullptr;
    framePtr->varTable = nullptr;
    framePtr->numCompiledLocals = 0;
    framePtr->compiledLocals = nullptr;
    iPtr->framePtr = framePtr;
    iPtr->varFramePtr = framePtr;
    return JIX_OK;
}

void Jix_PopCallFrame(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    CallFrame *framePtr = iPtr->framePtr;
    if (framePtr == nullptr) {
        return;
    }
    iPtr->framePtr = framePtr->caller;
    iPtr->varFramePtr = framePtr->callerVar;

    /* Unset traces run below must not lose an error being reported. */
    int errInProgress = iPtr->flags & ERR_IN_PROGRESS;
    DeleteFrameVarTable(iPtr, framePtr);
    if (framePtr->numCompiledLocals > 0) {
        JixDeleteCompiledLocalVars(iPtr, framePtr);
    }
    iPtr->flags |= errInProgress;
    jixproc::ReleaseFrameNamespace(framePtr);
}

int JixGetFrame(Jix_Interp *interp, const char *string,
                CallFrame **framePtrPtr) {
    Interp *iPtr = AsInterp(interp);
    long long curLevel = iPtr->varFramePtr ? iPtr->varFramePtr->level : 0;
    long long level;
    int result = 1;
    int n;
    if (*string == '#') {
        if (Jix_GetInt(interp, string + 1, &n) != JIX_OK) {
            return -1;
        }
        level = n;
        if (level < 0) {
            goto levelError;
        }
    } else if (isdigit((unsigned char)*string)) {
        if (Jix_GetInt(interp, string, &n) != JIX_OK) {
            return -1;
        }
        level = curLevel - n;
    } else {
        level = curLevel - 1;
        result = 0;
    }

    if (level == 0) {
        *framePtrPtr = nullptr;
        return result;
    }
    for (CallFrame *framePtr = iPtr->varFramePtr; framePtr != nullptr;
         framePtr = framePtr->callerVar) {
        if (framePtr->level == level) {
            *framePtrPtr = framePtr;
            return result;
        }
    }

levelError:
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "bad level \"", string, "\"", nullptr);
    return -1;
}

int JixLevelAndWords(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                     int minWords, const char *usage,
                     CallFrame **framePtrPtr) {
    if (objc >= 1 + minWords) {
        int result = JixGetFrame(interp, Jix_GetString(objv[1]), framePtrPtr);
        if (result == -1) {
            return -1;
        }
        int first = 1 + result;
        if (objc - first >= minWords) {
            return first;
        }
    }
    Jix_WrongNumArgs(interp, 1, objv, usage);
    return -1;
}

/* ------------------------------------------------------------------------
 * Building procedures.
 */

int JixCreateProc(Jix_Interp *interp, Namespace *nsPtr, const char *procName,
                  Jix_Obj *argsPtr, Jix_Obj *bodyPtr, Proc **procPtrPtr) {
    Interp *iPtr = AsInterp(interp);
    Proc *procPtr;
    bool precompiled = bodyPtr->typePtr == &jixProcBodyType;

    if (precompiled) {
        procPtr = static_cast<Proc *>(bodyPtr->internalRep.otherValuePtr);
        procPtr->interp = iPtr;
        procPtr->refCount++;
    } else {
        /* The body's internal form becomes this procedure's own bytecode. */
        if (Jix_IsShared(bodyPtr)) {
            int length;
            const char *bytes = Jix_GetStringFromObj(bodyPtr, &length);
            bodyPtr = Jix_NewStringObj(bytes, length);
        }
        Jix_IncrRefCount(bodyPtr);
        procPtr = reinterpret_cast<Proc *>(Jix_Alloc(sizeof(Proc)));
        procPtr->interp = iPtr;
        procPtr->refCount = 1;
        procPtr->cmd = nullptr;
        procPtr->body = bodyPtr;
        procPtr->numArgs = 0;
        procPtr->numCompiledLocals = 0;
        procPtr->firstLocal = nullptr;
        procPtr->lastLocal = nullptr;
    }

    int numArgs = 0;
    char **argArray = nullptr;
    CompiledLocal *storedPtr = procPtr->firstLocal;
    if (Jix_SplitList(interp, Jix_GetString(argsPtr), &numArgs, &argArray) !=
        JIX_OK) {
        goto procError;
    }
    if (precompiled) {
        if (numArgs > procPtr->numArgs) {
            ReportPrecompiledMismatch(
                interp, procName,
                "\": arg list contains %d entries, precompiled header "
                "expects %d",
                numArgs, procPtr->numArgs);
            goto procError;
        }
    } else {
        procPtr->numArgs = numArgs;
        procPtr->numCompiledLocals = numArgs;
    }

    for (int i = 0; i < numArgs; i++) {
        int fieldCount;
        char **fields;
        if (Jix_SplitList(interp, argArray[i], &fieldCount, &fields) !=
            JIX_OK) {
            goto procError;
        }
        int result = CheckParameter(interp, procName, argArray[i], fieldCount,
                                    fields);
        if (result == JIX_OK && precompiled) {
            result = CheckPrecompiledLocal(interp, procName, i, storedPtr,
                                           fieldCount, fields);
            storedPtr = storedPtr ? storedPtr->next : nullptr;
        } else if (result == JIX_OK) {
            CompiledLocal *localPtr = NewParameterLocal(i, fieldCount, fields);
            if (procPtr->firstLocal == nullptr) {
                procPtr->firstLocal = localPtr;
            } else {
                procPtr->lastLocal->next = localPtr;
            }
            procPtr->lastLocal = localPtr;
        }
        Jix_Free(reinterpret_cast<char *>(fields));
        if (result != JIX_OK) {
            goto procError;
        }
    }

    Jix_Free(reinterpret_cast<char *>(argArray));
    *procPtrPtr = procPtr;
    return JIX_OK;

procError:
    if (precompiled) {
        procPtr->refCount--;
    } else {
        Jix_DecrRefCount(bodyPtr);
        FreeLocals(procPtr->firstLocal);
        Jix_Free(reinterpret_cast<char *>(procPtr));
    }
    if (argArray != nullptr) {
        Jix_Free(reinterpret_cast<char *>(argArray));
    }
    return JIX_ERROR;
}

void JixInitCompiledLocals(Jix_Interp *interp, CallFrame *framePtr,
                           Namespace *nsPtr) {
    bool mayResolve = nsPtr->compiledVarResolver != nullptr ||
                      AsInterp(interp)->resolverPtr != nullptr;
    Var *varPtr = framePtr->compiledLocals;
    CompiledLocal *localPtr = framePtr->proc->firstLocal;
    for (int i = framePtr->numCompiledLocals; i > 0 && localPtr != nullptr;
         i--, varPtr++, localPtr = localPtr->next) {
        if (mayResolve || localPtr->resolveInfo != nullptr) {
            InitResolvableSlot(interp, varPtr, localPtr, nsPtr, mayResolve);
        } else {
            InitEmptySlot(varPtr, localPtr);
        }
    }
}

/* ------------------------------------------------------------------------
 * Invoking procedures.
 */

int JixObjInterpProc(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    Proc *procPtr = static_cast<Proc *>(clientData);
    Interp *iPtr = AsInterp(interp);
    Namespace *nsPtr = procPtr->cmd ? procPtr->cmd->nsPtr
                                    : Jix_GetCurrentNamespace(interp);

    /*
     * Compiling may add locals: count the slots only afterwards. The body
     * runs directly only when found ready here and nothing below may have
     * changed that; otherwise it is checked again before it runs.
     */
    bool ready = BodyReady(iPtr, procPtr, nsPtr);
    if (JIX_UNLIKELY(!ready)) {
        int result = JixProcCompileProc(interp, procPtr, procPtr->body, nsPtr,
                                        "body of proc", Jix_GetString(objv[0]));
        if (result != JIX_OK) {
            return result;
        }
    }
    int localCt = procPtr->numCompiledLocals;
    Var localStorage[JIX_NUM_STATIC_LOCALS];
    Var *slots = localStorage;
    if (JIX_UNLIKELY(localCt > JIX_NUM_STATIC_LOCALS)) {
        slots = reinterpret_cast<Var *>(
            Jix_Alloc((unsigned)((size_t)localCt * sizeof(Var))));
    }

    CallFrame frame;
    PushProcFrame(iPtr, &frame, nsPtr);
    frame.objc = objc;
    frame.objv = objv;
    frame.proc = procPtr;
    frame.numCompiledLocals = localCt;
    frame.compiledLocals = slots;
    procPtr->refCount++;

    /* Resolvers, and the fetch callbacks of resolved locals, run C code
     * that might invalidate the body. */
    int result;
    if (JIX_LIKELY(nsPtr->compiledVarResolver == nullptr &&
                        iPtr->resolverPtr == nullptr)) {
        result = FillSlots(interp, procPtr, slots, localCt, objc, objv,
                           &ready);
    } else {
        JixInitCompiledLocals(interp, &frame, nsPtr);
        result = BindArguments(interp, procPtr, slots, objc, objv);
        ready = false;
    }
    if (result == JIX_OK) {
        if (JIX_UNLIKELY(jixTraceExecLevel > 0)) {
            int length;
            const char *name = Jix_GetStringFromObj(objv[0], &length);
            fprintf(stdout, "Calling proc %.*s\n", length, name);
            fflush(stdout);
        }
        iPtr->returnCode = JIX_OK;
        if (JIX_LIKELY(ready) ||
            BodyReady(iPtr, procPtr, nsPtr)) {
            result = RunBody(iPtr, procPtr->body);
        } else {
            result = Jix_EvalObjEx(interp, procPtr->body, 0);
        }
        if (result != JIX_OK) {
            result = JixProcCompletion(iPtr, result, objv[0]);
        }
    }

    PopProcFrame(iPtr, &frame);
    if (slots != localStorage) {
        Jix_Free(reinterpret_cast<char *>(slots));
    }
    /* Only now: the popped slots named their variables with our locals. */
    ReleaseProc(procPtr);
    return result;
}

int JixProcInterpProc(ClientData clientData, Jix_Interp *interp, int argc,
                      const char *argv[]) {
    Jix_Obj *objStorage[JIX_NUM_STATIC_LOCALS];
    Jix_Obj **objv = objStorage;
    if (argc + 1 > JIX_NUM_STATIC_LOCALS) {
        objv = reinterpret_cast<Jix_Obj **>(
            Jix_Alloc((unsigned)(((size_t)argc + 1) * sizeof(Jix_Obj *))));
    }
    for (int i = 0; i < argc; i++) {
        objv[i] = Jix_NewStringObj(argv[i], -1);
        Jix_IncrRefCount(objv[i]);
    }
    objv[argc] = nullptr;

    int result = JixObjInterpProc(clientData, interp, argc, objv);
    Jix_SetResult(interp, Jix_GetString(Jix_GetObjResult(interp)),
                  JIX_VOLATILE);

    for (int i = 0; i < argc; i++) {
        Jix_DecrRefCount(objv[i]);
    }
    if (objv != objStorage) {
        Jix_Free(reinterpret_cast<char *>(objv));
    }
    return result;
}

/* ------------------------------------------------------------------------
 * Deleting, finding and returning.
 */

void JixProcDeleteProc(ClientData clientData) {
    ReleaseProc(static_cast<Proc *>(clientData));
}

void JixProcCleanupProc(Proc *procPtr) {
    if (procPtr->body != nullptr) {
        Jix_DecrRefCount(procPtr->body);
    }
    FreeLocals(procPtr->firstLocal);
    Jix_Free(reinterpret_cast<char *>(procPtr));
}

Proc *JixIsProc(Command *cmdPtr) {
    Command *origCmdPtr = reinterpret_cast<Command *>(
        JixGetOriginalCommand(reinterpret_cast<Jix_Command>(cmdPtr)));
    if (origCmdPtr != nullptr) {
        cmdPtr = origCmdPtr;
    }
    if (cmdPtr->proc == JixProcInterpProc) {
        return static_cast<Proc *>(cmdPtr->clientData);
    }
    return nullptr;
}

Proc *JixFindProc(Interp *iPtr, const char *procName) {
    Command *cmdPtr = reinterpret_cast<Command *>(
        Jix_FindCommand(AsPublic(iPtr), procName, nullptr, 0));
    return cmdPtr ? JixIsProc(cmdPtr) : nullptr;
}

Jix_CmdProc *JixGetInterpProc(void) { return JixProcInterpProc; }

Jix_ObjCmdProc *JixGetObjInterpProc(void) { return JixObjInterpProc; }

int JixProcCompletion(Interp *iPtr, int result, Jix_Obj *nameObj) {
    Jix_Interp *interp = AsPublic(iPtr);
    switch (result) {
    case JIX_ERROR: {
        Jix_DString info;
        Jix_DStringInit(&info);
        char line[JIX_INTEGER_SPACE + 8];
        snprintf(line, sizeof(line), "\" line %d)", iPtr->errorLine);
        Jix_DStringAppend(&info, "\n    (procedure \"", -1);
        int nameLength;
        const char *procName = Jix_GetStringFromObj(nameObj, &nameLength);
        Jix_DStringAppend(&info, procName, nameLength);
        Jix_DStringAppend(&info, line, -1);
        Jix_AddObjErrorInfo(interp, Jix_DStringValue(&info),
                            Jix_DStringLength(&info));
        Jix_DStringFree(&info);
        return JIX_ERROR;
    }
    case JIX_RETURN:
        return JixUpdateReturnInfo(iPtr);
    case JIX_BREAK:
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "invoked \"break\" outside of a loop",
                         nullptr);
        return JIX_ERROR;
    case JIX_CONTINUE:
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "invoked \"continue\" outside of a loop",
                         nullptr);
        return JIX_ERROR;
    default:
        return result;
    }
}

int JixUpdateReturnInfo(Interp *iPtr) {
    Jix_Interp *interp = AsPublic(iPtr);
    int code = iPtr->returnCode;
    iPtr->returnCode = JIX_OK;
    if (code == JIX_ERROR) {
        const char *errorCode =
            iPtr->returnErrorCode ? iPtr->returnErrorCode : "NONE";
        Jix_SetVar2Ex(interp, "errorCode", nullptr,
                      Jix_NewStringObj(errorCode, -1), JIX_GLOBAL_ONLY);
        iPtr->flags |= ERROR_CODE_SET;
        if (iPtr->returnErrorInfo != nullptr) {
            Jix_SetVar2Ex(interp, "errorInfo", nullptr,
                          Jix_NewStringObj(iPtr->returnErrorInfo, -1),
                          JIX_GLOBAL_ONLY);
            iPtr->flags |= ERR_IN_PROGRESS;
        }
    }
    return code;
}

} // extern "C"
