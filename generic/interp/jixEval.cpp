/*
 * jixEval.cpp --
 *
 *	Evaluation of scripts and word vectors. Every route ends in one
 *	dispatcher (EvalObjvInternal): it finds the command, falls back on
 *	`unknown`, runs command traces, enforces the nesting limit and counts
 *	the commands called. Around it: direct evaluation of script text
 *	(Jix_EvalEx, one parsed command at a time, with word substitution by
 *	Jix_EvalTokens), evaluation of script values (Jix_EvalObjEx), the
 *	invoke family that calls a command without nesting or traces, the
 *	string and expression wrappers, and the pieces of errorInfo that
 *	evaluation adds ("while executing", "invoked from within", "while
 *	invoking").
 *
 *	Depth: scripts recurse through the dispatcher and through command
 *	substitution, so the C frames of this file stay small. The parse
 *	record and the 20-word vector of each script being evaluated live in
 *	a pooled heap record (EvalScratch) rather than on the stack, and the
 *	dispatcher checks the native stack (JixpCheckStackSpace) as well as
 *	the interpreter's nesting limit, so deep recursion fails with the
 *	nesting error instead of overflowing.
 *
 *	Lifetime: an evaluation that starts at the outermost level preserves
 *	the interpreter, so that a command may delete its own interpreter;
 *	the record is freed when that evaluation returns.
 */

#include "jixInt.h"
#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "platform/jixPlatform.h"
#include "values/jixValues.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "values/jixValueSize.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"

#include <stdio.h>

namespace {

constexpr int kStaticWords = 20;     /* words without a heap vector */
constexpr int kStaticVarName = 30;   /* variable names without a heap copy */
constexpr int kMaxCommandExcerpt = 150;
constexpr int kMaxInvokeExcerpt = 100;

const char kTooManyNested[] =
    "too many nested calls to Jix_Eval (infinite loop?)";
const char kTooManyNestedObj[] =
    "too many nested calls to Jix_EvalObj (infinite loop?)";
const char kDeletedInterp[] = "attempt to call eval in deleted interpreter";
const char kWhileExecuting[] = "\n    while executing\n\"";
const char kInvokedFrom[] = "\n    invoked from within\n\"";
const char kWhileInvoking[] = "\n    while invoking\n\"";

inline bool ResultIsReset(const Interp *iPtr) {
    return JixResultIsReset(iPtr);
}

/* ------------------------------------------------------------------------
 * Small holders.
 */

/*
 * Preserves the interpreter during an evaluation that starts at the
 * outermost level; nested evaluations are covered by the outer one.
 */
class InterpHold {
  public:
    explicit InterpHold(Interp *iPtr)
        : iPtr_(iPtr->numLevels == 0 ? iPtr : nullptr) {
        if (iPtr_ != nullptr) {
            Jix_Preserve(iPtr_);
        }
    }
    ~InterpHold() {
        if (iPtr_ != nullptr) {
            Jix_Release(iPtr_);
        }
    }
    InterpHold(const InterpHold &) = delete;
    InterpHold &operator=(const InterpHold &) = delete;

  private:
    Interp *iPtr_;
};

/* Runs at global level (JIX_EVAL_GLOBAL) for the holder's lifetime. */
class GlobalFrame {
  public:
    GlobalFrame(Interp *iPtr, bool active)
        : iPtr_(active ? iPtr : nullptr),
          saved_(active ? iPtr->varFramePtr : nullptr) {
        if (iPtr_ != nullptr) {
            iPtr_->varFramePtr = nullptr;
        }
    }
    ~GlobalFrame() {
        if (iPtr_ != nullptr) {
            iPtr_->varFramePtr = saved_;
        }
    }
    GlobalFrame(const GlobalFrame &) = delete;
    GlobalFrame &operator=(const GlobalFrame &) = delete;

  private:
    Interp *iPtr_;
    CallFrame *saved_;
};

class ObjHold {
  public:
    explicit ObjHold(Jix_Obj *objPtr) : objPtr_(objPtr) {
        Jix_IncrRefCount(objPtr_);
    }
    ~ObjHold() { Jix_DecrRefCount(objPtr_); }
    ObjHold(const ObjHold &) = delete;
    ObjHold &operator=(const ObjHold &) = delete;

  private:
    Jix_Obj *objPtr_;
};

/*
 * The parse record and word vector of one script evaluation. They are
 * pooled: a recursion of depth n allocates n records once and reuses them.
 */
struct EvalScratch {
    Jix_Parse parse;
    Jix_Obj *words[kStaticWords];
    EvalScratch *next;
};

EvalScratch *freeScratch = nullptr;
int numFreeScratch = 0;
constexpr int kMaxPooledScratch = 64;

class ScratchHold {
  public:
    ScratchHold() {
        if (freeScratch != nullptr) {
            s_ = freeScratch;
            freeScratch = s_->next;
            numFreeScratch--;
        } else {
            s_ = reinterpret_cast<EvalScratch *>(Jix_Alloc(sizeof(EvalScratch)));
        }
    }
    ~ScratchHold() {
        if (numFreeScratch >= kMaxPooledScratch) {
            Jix_Free(reinterpret_cast<char *>(s_));
            return;
        }
        s_->next = freeScratch;
        freeScratch = s_;
        numFreeScratch++;
    }
    ScratchHold(const ScratchHold &) = delete;
    ScratchHold &operator=(const ScratchHold &) = delete;
    EvalScratch *operator->() const { return s_; }

  private:
    EvalScratch *s_;
};

/* A vector of n values: the static slots when they suffice. */
Jix_Obj **WordVector(Jix_Obj **staticWords, int n) {
    if (n <= kStaticWords) {
        return staticWords;
    }
    return reinterpret_cast<Jix_Obj **>(
        Jix_Alloc((unsigned int)((size_t)n * sizeof(Jix_Obj *))));
}

void ReleaseWords(Jix_Obj **words, int n) {
    for (int i = 0; i < n; i++) {
        Jix_DecrRefCount(words[i]);
    }
}

/* ------------------------------------------------------------------------
 * Error information.
 */

/* Adds prefix + text + suffix + closing quote to errorInfo. */
void AddTraceLine(Jix_Interp *interp, const char *prefix, const char *text,
                  int length, const char *suffix) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, prefix, -1);
    Jix_DStringAppend(&ds, text, length);
    Jix_DStringAppend(&ds, suffix, -1);
    Jix_DStringAppend(&ds, "\"", 1);
    Jix_AddObjErrorInfo(interp, Jix_DStringValue(&ds), Jix_DStringLength(&ds));
    Jix_DStringFree(&ds);
}

inline const char *ContextPrefix(Interp *iPtr, const char *firstPrefix) {
    return (iPtr->flags & ERR_IN_PROGRESS) ? kInvokedFrom : firstPrefix;
}

void SetDeletedError(Jix_Interp *interp) {
    Jix_AppendStringsToObj(Jix_GetObjResult(interp), kDeletedInterp,
                           static_cast<char *>(nullptr));
    Jix_SetErrorCode(interp, "CORE", "IDELETE", kDeletedInterp,
                     static_cast<char *>(nullptr));
}

void AppendInvalidName(Jix_Interp *interp, const char *prefix,
                       const char *name) {
    Jix_AppendStringsToObj(Jix_GetObjResult(interp), prefix, name, "\"",
                           static_cast<char *>(nullptr));
}

/* ------------------------------------------------------------------------
 * The dispatcher.
 */

int EvalObjvInternal(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                     const char *command, int length, int flags);

/*
 * The command a word names, in the current namespace and then in the
 * global one, through the command-name cache held in the word.
 */
Command *LookupCommand(Jix_Interp *interp, Jix_Obj *nameObj) {
    return reinterpret_cast<Command *>(Jix_GetCommandFromObj(interp, nameObj));
}

/* The words are not a command: hand them to `unknown`, if there is one. */
int InvokeUnknown(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                  const char *command, int length) {
    Jix_Obj *unknownName = Jix_NewStringObj("unknown", 7);
    Jix_IncrRefCount(unknownName);
    int code;
    if (LookupCommand(interp, unknownName) == nullptr) {
        AppendInvalidName(interp, "invalid command name \"",
                          Jix_GetString(objv[0]));
        code = JIX_ERROR;
    } else {
        Jix_Obj **newObjv = reinterpret_cast<Jix_Obj **>(
            Jix_Alloc((unsigned int)((size_t)(objc + 1) * sizeof(Jix_Obj *))));
        newObjv[0] = unknownName;
        memcpy(newObjv + 1, objv, (size_t)objc * sizeof(Jix_Obj *));
        code = EvalObjvInternal(interp, objc + 1, newObjv, command, length, 0);
        Jix_Free(reinterpret_cast<char *>(newObjv));
    }
    Jix_DecrRefCount(unknownName);
    return code;
}

bool TraceListed(Interp *iPtr, Trace *tracePtr) {
    for (Trace *t = iPtr->tracePtr; t != nullptr; t = t->nextPtr) {
        if (t == tracePtr) {
            return true;
        }
    }
    return false;
}

/*
 * Calls every trace of this level or deeper, newest first. The word
 * strings and the NUL-terminated command text are made at the first trace
 * that fires. A trace may delete traces: the walk stops when the next one
 * is gone.
 */
void CallTraces(Interp *iPtr, Command *cmdPtr, const char *command,
                int length, int objc, Jix_Obj *const objv[]) {
    const char **argv = nullptr;
    char *commandCopy = nullptr;
    const char *text = (command != nullptr) ? command : "";
    for (Trace *tracePtr = iPtr->tracePtr; tracePtr != nullptr;) {
        Trace *nextPtr = tracePtr->nextPtr;
        if (tracePtr->level >= iPtr->numLevels) {
            if (argv == nullptr) {
                argv = reinterpret_cast<const char **>(Jix_Alloc(
                    (unsigned int)((size_t)(objc + 1) * sizeof(char *))));
                for (int i = 0; i < objc; i++) {
                    argv[i] = Jix_GetString(objv[i]);
                }
                argv[objc] = nullptr;
                if (command != nullptr && length >= 0) {
                    commandCopy = Jix_Alloc((unsigned int)length + 1);
                    memcpy(commandCopy, command, (size_t)length);
                    commandCopy[length] = '\0';
                    text = commandCopy;
                }
            }
            tracePtr->proc(tracePtr->clientData, AsPublic(iPtr),
                           iPtr->numLevels, text, cmdPtr->proc,
                           cmdPtr->clientData, objc, argv);
            if (nextPtr != nullptr && !TraceListed(iPtr, nextPtr)) {
                break;
            }
        }
        tracePtr = nextPtr;
    }
    Jix_Free(reinterpret_cast<char *>(argv));
    Jix_Free(commandCopy);
}

/*
 * Runs the traces with the command held, since a trace may delete it.
 * Returns false when the command is gone afterwards.
 */
bool TraceCommand(Interp *iPtr, Command *cmdPtr, const char *command,
                  int length, int objc, Jix_Obj *const objv[]) {
    cmdPtr->refCount++;
    CallTraces(iPtr, cmdPtr, command, length, objc, objv);
    bool alive = (cmdPtr->objProc != nullptr);
    JixCleanupCommand(cmdPtr);
    return alive;
}

int EvalObjvInternal(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                     const char *command, int length, int flags) {
    Interp *iPtr = AsInterp(interp);
    Jix_ResetResult(interp);
    if (objc == 0) {
        return JIX_OK;
    }
    if (iPtr->flags & DELETED) {
        SetDeletedError(interp);
        return JIX_ERROR;
    }
    if (iPtr->numLevels >= iPtr->maxNestingDepth) {
        Jix_SetResult(interp, const_cast<char *>(kTooManyNested), JIX_STATIC);
        return JIX_ERROR;
    }
    iPtr->numLevels++;
    if (!JixpCheckStackSpace()) {
        iPtr->numLevels--;
        Jix_SetResult(interp, const_cast<char *>(kTooManyNested), JIX_STATIC);
        return JIX_ERROR;
    }

    int code;
    Command *cmdPtr = LookupCommand(interp, objv[0]);
    if (cmdPtr == nullptr) {
        code = InvokeUnknown(interp, objc, objv, command, length);
        iPtr->numLevels--;
        return code;
    }
    if (iPtr->tracePtr != nullptr &&
        !TraceCommand(iPtr, cmdPtr, command, length, objc, objv)) {
        AppendInvalidName(interp, "invalid command name \"",
                          Jix_GetString(objv[0]));
        iPtr->numLevels--;
        return JIX_ERROR;
    }

    if (jixLimitsActive && JixLimitCheck(interp) != JIX_OK) {
        iPtr->numLevels--;
        return JIX_ERROR;
    }
    iPtr->cmdCount++;
    {
        GlobalFrame global(iPtr, (flags & JIX_EVAL_GLOBAL) != 0);
        code = cmdPtr->objProc(cmdPtr->objClientData, interp, objc, objv);
    }
    if (Jix_AsyncReady()) {
        code = Jix_AsyncInvoke(interp, code);
    }
    /* A procedure that set the string result directly: move it over. */
    if (*iPtr->result != '\0') {
        (void)Jix_GetObjResult(interp);
    }
    iPtr->numLevels--;
    return code;
}

/* ------------------------------------------------------------------------
 * Direct evaluation of script text.
 */

/* A command that ended at a close bracket (nested mode) ends the script. */
inline bool EndsAtBracket(const Jix_Parse &parse, const char *next) {
    return parse.term + 1 == next && *parse.term == ']';
}

/*
 * The failing command's text for errorInfo: its size, less the terminator
 * when it has one (it does not end exactly at the end of the script, or it
 * ends with a newline, or with the close bracket of a nested script), the
 * same text the compiler records for the command.
 */
void LogFailedCommand(Jix_Interp *interp, const char *script, int numBytes,
                      const Jix_Parse &parse, bool nested) {
    int length = parse.commandSize;
    const char *end = parse.commandStart + length;
    char last = (length > 0 && end <= script + numBytes) ? end[-1] : '\0';
    if (end != script + numBytes || last == '\n' || (nested && last == ']')) {
        length--;
    }
    if (length < 0) {
        length = 0;
    }
    Jix_LogCommandInfo(interp, script, parse.commandStart, length);
}

/* Substitutes the words of a parsed command; false on the first failure. */
bool EvalWords(Jix_Interp *interp, const Jix_Parse &parse, Jix_Obj **words,
               int *numEvaluatedPtr) {
    Jix_Token *tokenPtr = parse.tokenPtr;
    for (int i = 0; i < parse.numWords; i++) {
        words[i] = Jix_EvalTokens(interp, tokenPtr + 1, tokenPtr->numComponents);
        if (words[i] == nullptr) {
            return false;
        }
        (*numEvaluatedPtr)++;
        tokenPtr += tokenPtr->numComponents + 1;
    }
    return true;
}

int EvalScriptText(Jix_Interp *interp, const char *script, int numBytes) {
    Interp *iPtr = AsInterp(interp);
    int nested = (iPtr->evalFlags & JIX_BRACKET_TERM) ? 1 : 0;
    iPtr->evalFlags = 0;

    ScratchHold scratch;
    Jix_Parse &parse = scratch->parse;
    const char *p = script;
    int bytesLeft = numBytes;
    do {
        Jix_Obj **words = scratch->words;
        int numEvaluated = 0;
        int code = Jix_ParseCommand(interp, p, bytesLeft, nested, &parse);
        if (code == JIX_OK && parse.numWords > 0) {
            words = WordVector(scratch->words, parse.numWords);
            if (!EvalWords(interp, parse, words, &numEvaluated)) {
                code = JIX_ERROR;
            } else {
                code = EvalObjvInternal(interp, numEvaluated, words, p,
                                        bytesLeft, 0);
            }
        }
        ReleaseWords(words, numEvaluated);
        if (words != scratch->words) {
            Jix_Free(reinterpret_cast<char *>(words));
        }
        const char *next = parse.commandStart + parse.commandSize;
        if (code != JIX_OK) {
            if (code == JIX_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
                LogFailedCommand(interp, script, numBytes, parse, nested);
            }
            iPtr->termOffset = (int)(((nested && EndsAtBracket(parse, next))
                                          ? next - 1
                                          : next) -
                                     script);
            Jix_FreeParse(&parse);
            return code;
        }
        Jix_FreeParse(&parse);
        if (next <= p && bytesLeft > 0) {
            break; /* no progress: nothing more to evaluate */
        }
        bytesLeft -= (int)(next - p);
        p = next;
        if (nested && EndsAtBracket(parse, next)) {
            iPtr->termOffset = (int)(next - 1 - script);
            return JIX_OK;
        }
    } while (bytesLeft > 0);
    iPtr->termOffset = (int)(p - script);
    return JIX_OK;
}

/* The command text of a word vector: its words as a proper list. */
void ListText(Jix_DString *dsPtr, int objc, Jix_Obj *const objv[]) {
    Jix_DStringInit(dsPtr);
    for (int i = 0; i < objc; i++) {
        Jix_DStringAppendElement(dsPtr, Jix_GetString(objv[i]));
    }
}

/* ------------------------------------------------------------------------
 * Script values.
 */

int ReportStrayCode(Jix_Interp *interp, int code) {
    Jix_ResetResult(interp);
    if (code == JIX_BREAK) {
        Jix_SetResult(interp,
                      const_cast<char *>("invoked \"break\" outside of a loop"),
                      JIX_STATIC);
    } else if (code == JIX_CONTINUE) {
        Jix_SetResult(
            interp, const_cast<char *>("invoked \"continue\" outside of a loop"),
            JIX_STATIC);
    } else {
        char buf[64];
        snprintf(buf, sizeof(buf), "command returned bad code: %d", code);
        Jix_SetResult(interp, buf, JIX_VOLATILE);
    }
    return JIX_ERROR;
}

/*
 * Whether a value's compiled image may run here: a script's image (not an
 * expression's) compiled in this interpreter and compile epoch, for the
 * current namespace and its resolvers, and (for a procedure body) in a
 * frame of that procedure, whose slots the code addresses.
 */
bool ImageValidHere(Interp *iPtr, const ByteCode *codePtr,
                    const Namespace *nsPtr) {
    if ((codePtr->flags & JIX_BYTECODE_EXPRESSION) ||
        JixHandleGet(codePtr->interpHandle) != iPtr ||
        codePtr->compileEpoch != iPtr->compileEpoch ||
        codePtr->nsPtr != nsPtr || codePtr->nsEpoch != nsPtr->resolverEpoch) {
        return false;
    }
    const CallFrame *framePtr = iPtr->varFramePtr;
    return codePtr->procPtr == nullptr ||
           (framePtr != nullptr && framePtr->proc == codePtr->procPtr);
}

/*
 * Runs a script value through its compiled image, compiling it first when
 * it has none that is valid here; *numSrcBytesPtr receives the bytes of
 * source run and *evalFlagsPtr the one-shot flags of this evaluation.
 */
int RunScriptValue(Interp *iPtr, Jix_Obj *objPtr, int *numSrcBytesPtr,
                   int *evalFlagsPtr) {
    Jix_Interp *interp = AsPublic(iPtr);
    Namespace *nsPtr =
        iPtr->varFramePtr ? iPtr->varFramePtr->ns : iPtr->globalNs;
    if (objPtr->typePtr == &jixByteCodeType) {
        ByteCode *codePtr = JixByteCodeOf(objPtr);
        if (!ImageValidHere(iPtr, codePtr, nsPtr)) {
            if (codePtr->flags & JIX_BYTECODE_PRECOMPILED) {
                if (JixHandleGet(codePtr->interpHandle) != iPtr) {
                    Jix_Panic("Jix_EvalObj: compiled script jumped interps");
                }
                codePtr->compileEpoch = iPtr->compileEpoch;
            } else {
                objPtr->typePtr->freeIntRepProc(objPtr);
                objPtr->typePtr = nullptr;
            }
        }
    }
    if (objPtr->typePtr != &jixByteCodeType) {
        iPtr->errorLine = 1;
        int code = jixByteCodeType.setFromAnyProc(interp, objPtr);
        if (code != JIX_OK) {
            /* "while compiling" says it all; nothing ran. */
            *evalFlagsPtr = iPtr->evalFlags;
            iPtr->evalFlags = 0;
            *numSrcBytesPtr = iPtr->termOffset;
            iPtr->flags |= ERR_ALREADY_LOGGED;
            return code;
        }
    }
    *evalFlagsPtr = iPtr->evalFlags;
    iPtr->evalFlags = 0;
    ByteCode *codePtr = JixByteCodeOf(objPtr);
    *numSrcBytesPtr = codePtr->numSrcBytes;
    if (codePtr->numSrcBytes == 0 &&
        !(codePtr->flags & JIX_BYTECODE_PRECOMPILED)) {
        return JIX_OK;
    }
    codePtr->refCount++;
    int code = JixExecuteByteCode(interp, codePtr);
    JixReleaseByteCode(codePtr);
    return code;
}

void LogScriptValue(Interp *iPtr, Jix_Obj *objPtr, int numSrcBytes) {
    int length;
    const char *script = Jix_GetStringFromObj(objPtr, &length);
    if (length > numSrcBytes) {
        length = numSrcBytes;
    }
    const char *ellipsis = "";
    if (length > kMaxCommandExcerpt) {
        length = kMaxCommandExcerpt;
        ellipsis = " ...";
    }
    AddTraceLine(AsPublic(iPtr), ContextPrefix(iPtr, kWhileExecuting), script,
                 length, ellipsis);
}

/* ------------------------------------------------------------------------
 * Invoking without the dispatcher.
 */

void LogInvocation(Interp *iPtr, int objc, Jix_Obj *const objv[]) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, ContextPrefix(iPtr, kWhileInvoking), -1);
    for (int i = 0; i < objc; i++) {
        int length;
        const char *bytes = Jix_GetStringFromObj(objv[i], &length);
        if (i > 0) {
            Jix_DStringAppend(&ds, " ", 1);
        }
        Jix_DStringAppend(&ds, bytes, length);
    }
    if (Jix_DStringLength(&ds) > kMaxInvokeExcerpt) {
        Jix_DStringSetLength(&ds, kMaxInvokeExcerpt);
        Jix_DStringAppend(&ds, "...", 3);
    }
    Jix_DStringAppend(&ds, "\"", 1);
    Jix_AddObjErrorInfo(AsPublic(iPtr), Jix_DStringValue(&ds),
                        Jix_DStringLength(&ds));
    Jix_DStringFree(&ds);
    iPtr->flags &= ~ERR_ALREADY_LOGGED;
}

Command *FindInvoked(Interp *iPtr, const char *name, int flags) {
    Jix_Interp *interp = AsPublic(iPtr);
    if (flags & JIX_INVOKE_HIDDEN) {
        Jix_HashEntry *hPtr = nullptr;
        if (iPtr->hiddenCommands != nullptr) {
            hPtr = Jix_FindHashEntry(iPtr->hiddenCommands, name);
        }
        return hPtr ? static_cast<Command *>(Jix_GetHashValue(hPtr)) : nullptr;
    }
    return reinterpret_cast<Command *>(
        Jix_FindCommand(interp, name, nullptr, JIX_GLOBAL_ONLY));
}

/* ------------------------------------------------------------------------
 * Expressions.
 */

/*
 * General expressions: the expression compiler revalidates or discards the
 * value's image, compiles it, and runs it with the earlier result held and
 * put back on success.
 */
inline int CompileAndRunExpr(Jix_Interp *interp, Jix_Obj *objPtr,
                             Jix_Obj **resultPtrPtr) {
    return JixEvalExprObj(interp, objPtr, resultPtrPtr);
}

/* Truncates toward zero into the 32-bit range (saturating beyond it). */
long DoubleToLong(double d) {
    if (d != d) { /* not a number */
        return 0;
    }
    if (d >= 2147483647.0) {
        return 2147483647L;
    }
    if (d <= -2147483648.0) {
        return -2147483647L - 1;
    }
    return (long)d;
}

enum class ExprKind { Long, Double, Boolean };

/*
 * Reads an expression result as the wrapper wants it. Strict wrappers
 * (the string forms of long and double) accept only numbers.
 */
int ConvertExprResult(Jix_Interp *interp, Jix_Obj *resultPtr, ExprKind kind,
                      bool strict, void *ptr) {
    if (resultPtr->typePtr == &jixIntType) {
        long value = resultPtr->internalRep.longValue;
        switch (kind) {
        case ExprKind::Long: *static_cast<long *>(ptr) = value; break;
        case ExprKind::Double: *static_cast<double *>(ptr) = (double)value; break;
        case ExprKind::Boolean: *static_cast<int *>(ptr) = (value != 0); break;
        }
        return JIX_OK;
    }
    if (resultPtr->typePtr == &jixDoubleType) {
        double value = resultPtr->internalRep.doubleValue;
        switch (kind) {
        case ExprKind::Long: *static_cast<long *>(ptr) = DoubleToLong(value); break;
        case ExprKind::Double: *static_cast<double *>(ptr) = value; break;
        case ExprKind::Boolean: *static_cast<int *>(ptr) = (value != 0.0); break;
        }
        return JIX_OK;
    }
    if (kind == ExprKind::Boolean) {
        return Jix_GetBooleanFromObj(interp, resultPtr, static_cast<int *>(ptr));
    }
    if (strict) {
        Jix_SetResult(interp,
                      const_cast<char *>("expression didn't have numeric value"),
                      JIX_STATIC);
        return JIX_ERROR;
    }
    if (kind == ExprKind::Long) {
        return Jix_GetLongFromObj(interp, resultPtr, static_cast<long *>(ptr));
    }
    return Jix_GetDoubleFromObj(interp, resultPtr, static_cast<double *>(ptr));
}

int ExprValue(Jix_Interp *interp, Jix_Obj *objPtr, ExprKind kind, bool strict,
              void *ptr) {
    Jix_Obj *resultPtr;
    int code = Jix_ExprObj(interp, objPtr, &resultPtr);
    if (code == JIX_OK) {
        code = ConvertExprResult(interp, resultPtr, kind, strict, ptr);
        Jix_DecrRefCount(resultPtr);
    }
    return code;
}

/* The string forms: an empty text is 0 without evaluating. */
int ExprText(Jix_Interp *interp, const char *string, ExprKind kind, void *ptr) {
    if (*string == '\0') {
        switch (kind) {
        case ExprKind::Long: *static_cast<long *>(ptr) = 0; break;
        case ExprKind::Double: *static_cast<double *>(ptr) = 0.0; break;
        case ExprKind::Boolean: *static_cast<int *>(ptr) = 0; break;
        }
        return JIX_OK;
    }
    Jix_Obj *exprPtr = Jix_NewStringObj(string, -1);
    Jix_IncrRefCount(exprPtr);
    int code = ExprValue(interp, exprPtr, kind, kind != ExprKind::Boolean, ptr);
    if (code != JIX_OK) {
        (void)Jix_GetStringResult(interp);
    }
    Jix_DecrRefCount(exprPtr);
    return code;
}

/* Keeps the value behind the last Jix_ParseVar answer alive. */
Jix_Obj *parseVarValue = nullptr;

} // namespace

extern "C" {

void JixFinalizeEvaluation(void) {
    while (freeScratch != nullptr) {
        EvalScratch *next = freeScratch->next;
        Jix_Free(reinterpret_cast<char *>(freeScratch));
        freeScratch = next;
    }
    numFreeScratch = 0;
    if (parseVarValue != nullptr) {
        Jix_DecrRefCount(parseVarValue);
        parseVarValue = nullptr;
    }
}

int Jix_EvalEx(Jix_Interp *interp, const char *script, int numBytes,
               int flags) {
    Interp *iPtr = AsInterp(interp);
    InterpHold hold(iPtr);
    if (numBytes < 0) {
        numBytes = (int)strlen(script);
    }
    Jix_ResetResult(interp);
    GlobalFrame global(iPtr, (flags & JIX_EVAL_GLOBAL) != 0);
    return EvalScriptText(interp, script, numBytes);
}

int Jix_Eval(Jix_Interp *interp, const char *script) {
    InterpHold hold(AsInterp(interp));
    int code = Jix_EvalEx(interp, script, -1, 0);
    /* Callers that read `result` directly see the result too. */
    (void)Jix_GetStringResult(interp);
    return code;
}

int Jix_GlobalEval(Jix_Interp *interp, const char *command) {
    Interp *iPtr = AsInterp(interp);
    InterpHold hold(iPtr);
    GlobalFrame global(iPtr, true);
    return Jix_Eval(interp, command);
}

int Jix_VarEvalVA(Jix_Interp *interp, va_list argList) {
    Jix_DString buf;
    Jix_DStringInit(&buf);
    const char *string;
    while ((string = va_arg(argList, const char *)) != nullptr) {
        Jix_DStringAppend(&buf, string, -1);
    }
    int code = Jix_Eval(interp, Jix_DStringValue(&buf));
    Jix_DStringFree(&buf);
    return code;
}

int Jix_VarEval(Jix_Interp *interp, ...) {
    va_list argList;
    va_start(argList, interp);
    int code = Jix_VarEvalVA(interp, argList);
    va_end(argList);
    return code;
}

int Jix_EvalObjv(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 int flags) {
    Interp *iPtr = AsInterp(interp);
    InterpHold hold(iPtr);
    bool tracesWantText = false;
    for (Trace *tracePtr = iPtr->tracePtr; tracePtr != nullptr;
         tracePtr = tracePtr->nextPtr) {
        if (tracePtr->level > iPtr->numLevels) {
            tracesWantText = true;
            break;
        }
    }
    if (!tracesWantText) {
        int code = EvalObjvInternal(interp, objc, objv, "", 0, flags);
        if (code == JIX_ERROR) {
            Jix_DString cmdBuf;
            ListText(&cmdBuf, objc, objv);
            const char *text = Jix_DStringValue(&cmdBuf);
            Jix_LogCommandInfo(interp, text, text, Jix_DStringLength(&cmdBuf));
            Jix_DStringFree(&cmdBuf);
        }
        return code;
    }
    Jix_DString cmdBuf;
    ListText(&cmdBuf, objc, objv);
    int code = EvalObjvInternal(interp, objc, objv, Jix_DStringValue(&cmdBuf),
                                Jix_DStringLength(&cmdBuf), flags);
    Jix_DStringFree(&cmdBuf);
    return code;
}

Jix_Obj *Jix_EvalTokens(Jix_Interp *interp, Jix_Token *tokenPtr, int count) {
    Jix_Obj *resultPtr = nullptr;
    for (; count > 0; count--, tokenPtr++) {
        const char *bytes = nullptr;
        int length = 0;
        Jix_Obj *valuePtr = nullptr;
        char utfBuf[JIX_UTF_MAX + 1];
        switch (tokenPtr->type) {
        case JIX_TOKEN_TEXT:
            bytes = tokenPtr->start;
            length = tokenPtr->size;
            break;
        case JIX_TOKEN_BS:
            length = JixUtfBackslashN(tokenPtr->start, tokenPtr->size, nullptr,
                                      utfBuf);
            bytes = utfBuf;
            break;
        case JIX_TOKEN_COMMAND:
            if (Jix_EvalEx(interp, tokenPtr->start + 1, tokenPtr->size - 2, 0) !=
                JIX_OK) {
                goto error;
            }
            valuePtr = Jix_GetObjResult(interp);
            break;
        case JIX_TOKEN_VARIABLE: {
            Jix_Obj *indexPtr = nullptr;
            if (tokenPtr->numComponents > 1) {
                indexPtr = Jix_EvalTokens(interp, tokenPtr + 2,
                                          tokenPtr->numComponents - 1);
                if (indexPtr == nullptr) {
                    goto error;
                }
            }
            const Jix_Token *nameTok = tokenPtr + 1;
            char nameBuf[kStaticVarName + 1];
            char *name = nameBuf;
            if (nameTok->size > kStaticVarName) {
                name = Jix_Alloc((unsigned int)nameTok->size + 1);
            }
            memcpy(name, nameTok->start, (size_t)nameTok->size);
            name[nameTok->size] = '\0';
            valuePtr = Jix_GetVar2Ex(
                interp, name, indexPtr ? Jix_GetString(indexPtr) : nullptr,
                JIX_LEAVE_ERR_MSG);
            if (name != nameBuf) {
                Jix_Free(name);
            }
            if (indexPtr != nullptr) {
                Jix_DecrRefCount(indexPtr);
            }
            if (valuePtr == nullptr) {
                goto error;
            }
            count -= tokenPtr->numComponents;
            tokenPtr += tokenPtr->numComponents;
            break;
        }
        default:
            Jix_Panic("unexpected token type in Jix_EvalTokens");
            goto error;
        }

        if (resultPtr == nullptr) {
            /* A word that is one substitution is that very value. */
            resultPtr = valuePtr ? valuePtr : Jix_NewStringObj(bytes, length);
            Jix_IncrRefCount(resultPtr);
            continue;
        }
        if (Jix_IsShared(resultPtr)) {
            Jix_DecrRefCount(resultPtr);
            resultPtr = Jix_DuplicateObj(resultPtr);
            Jix_IncrRefCount(resultPtr);
        }
        if (valuePtr != nullptr) {
            bytes = Jix_GetStringFromObj(valuePtr, &length);
        }
        int soFar;
        Jix_GetStringFromObj(resultPtr, &soFar);
        if (uint64_t(soFar) + uint64_t(length) >
            uint64_t(JixMaxValueLength())) {
            JixValueTooLargeError(interp);
            goto error;
        }
        Jix_AppendToObj(resultPtr, bytes, length);
    }
    if (resultPtr == nullptr) {
        resultPtr = Jix_NewObj();
        Jix_IncrRefCount(resultPtr);
    }
    return resultPtr;

error:
    if (resultPtr != nullptr) {
        Jix_DecrRefCount(resultPtr);
    }
    return nullptr;
}

const char *Jix_ParseVar(Jix_Interp *interp, const char *string,
                         const char **termPtr) {
    ScratchHold scratch;
    Jix_Parse &parse = scratch->parse;
    if (Jix_ParseVarName(interp, string, -1, &parse, 0) != JIX_OK) {
        return nullptr;
    }
    if (termPtr != nullptr) {
        *termPtr = string + parse.tokenPtr->size;
    }
    if (parse.tokenPtr->type == JIX_TOKEN_TEXT) {
        /* Only a "$": no variable follows. */
        Jix_FreeParse(&parse);
        return "$";
    }
    Jix_Obj *objPtr = Jix_EvalTokens(interp, parse.tokenPtr, parse.numTokens);
    Jix_FreeParse(&parse);
    if (objPtr == nullptr) {
        return nullptr;
    }
    /*
     * The variable normally keeps the value alive; a read trace may have
     * unset it, so the value is also held until the next call.
     */
    if (parseVarValue != nullptr) {
        Jix_DecrRefCount(parseVarValue);
    }
    parseVarValue = objPtr;
    return Jix_GetString(objPtr);
}

void Jix_LogCommandInfo(Jix_Interp *interp, const char *script,
                        const char *command, int length) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->flags & ERR_ALREADY_LOGGED) {
        return;
    }
    int newlines = 0;
    for (const char *p = script; p < command; p++) {
        if (*p == '\n') {
            newlines++;
        }
    }
    iPtr->errorLine = newlines + 1;
    if (length < 0) {
        length = (int)strlen(command);
    }
    const char *ellipsis = "";
    if (length > kMaxCommandExcerpt) {
        length = kMaxCommandExcerpt;
        ellipsis = "...";
    }
    AddTraceLine(interp, ContextPrefix(iPtr, kWhileExecuting), command, length,
                 ellipsis);
    iPtr->flags &= ~ERR_ALREADY_LOGGED;
}

int Jix_EvalObjEx(Jix_Interp *interp, Jix_Obj *objPtr, int flags) {
    Interp *iPtr = AsInterp(interp);
    InterpHold hold(iPtr);
    ObjHold objHold(objPtr);
    int oldCount = iPtr->cmdCount;

    if ((iPtr->flags & USE_EVAL_DIRECT) || (flags & JIX_EVAL_DIRECT)) {
        int length;
        const char *script = Jix_GetStringFromObj(objPtr, &length);
        int code = Jix_EvalEx(interp, script, length, flags);
        /* As for a compiled script: the caller logs its own command. */
        iPtr->flags &= ~ERR_ALREADY_LOGGED;
        return code;
    }

    GlobalFrame global(iPtr, (flags & JIX_EVAL_GLOBAL) != 0);
    if (!ResultIsReset(iPtr)) {
        Jix_ResetResult(interp);
    }
    iPtr->numLevels++;
    if (iPtr->numLevels > iPtr->maxNestingDepth || !JixpCheckStackSpace()) {
        Jix_AppendStringsToObj(Jix_GetObjResult(interp), kTooManyNestedObj,
                               static_cast<char *>(nullptr));
        iPtr->numLevels--;
        return JIX_ERROR;
    }
    if (iPtr->flags & DELETED) {
        Jix_ResetResult(interp);
        SetDeletedError(interp);
        iPtr->numLevels--;
        return JIX_ERROR;
    }

    int numSrcBytes;
    int evalFlags;
    int code = RunScriptValue(iPtr, objPtr, &numSrcBytes, &evalFlags);

    /* Busy loops with empty bodies still serve asynchronous handlers. */
    if (iPtr->cmdCount == oldCount && Jix_AsyncReady()) {
        code = Jix_AsyncInvoke(interp, code);
    }
    if (iPtr->numLevels == 1) {
        if (code == JIX_RETURN) {
            code = JixUpdateReturnInfo(iPtr);
        }
        if (!(evalFlags & JIX_ALLOW_EXCEPTIONS) && code != JIX_OK &&
            code != JIX_ERROR) {
            code = ReportStrayCode(interp, code);
        }
    }
    return JixEndScriptRun(iPtr, code, objPtr, numSrcBytes);
}

void JixLogScriptError(Interp *iPtr, Jix_Obj *objPtr, int numSrcBytes) {
    LogScriptValue(iPtr, objPtr, numSrcBytes);
}

int Jix_EvalObj(Jix_Interp *interp, Jix_Obj *objPtr) {
    return Jix_EvalObjEx(interp, objPtr, 0);
}

int Jix_GlobalEvalObj(Jix_Interp *interp, Jix_Obj *objPtr) {
    return Jix_EvalObjEx(interp, objPtr, JIX_EVAL_GLOBAL);
}

namespace {

/*
 * The global error variables as they were before the history recorder ran.
 * Recording is invisible to the user: a recorder that is missing, fails or
 * catches errors of its own must not leave its errorInfo or errorCode for
 * the user to find after the command, so both are put back (or unset again
 * when they did not exist).
 */
class ErrorVarsGuard {
  public:
    explicit ErrorVarsGuard(Jix_Interp *interp) : interp_(interp) {
        for (int i = 0; i < 2; i++) {
            saved_[i] = Jix_GetVar2Ex(interp, kNames[i], nullptr,
                                      JIX_GLOBAL_ONLY);
            if (saved_[i] != nullptr) {
                Jix_IncrRefCount(saved_[i]);
            }
        }
    }
    ~ErrorVarsGuard() {
        for (int i = 0; i < 2; i++) {
            if (saved_[i] != nullptr) {
                (void)Jix_SetVar2Ex(interp_, kNames[i], nullptr, saved_[i],
                                    JIX_GLOBAL_ONLY);
                Jix_DecrRefCount(saved_[i]);
            } else {
                (void)Jix_UnsetVar2(interp_, kNames[i], nullptr,
                                    JIX_GLOBAL_ONLY);
            }
        }
    }
    ErrorVarsGuard(const ErrorVarsGuard &) = delete;
    ErrorVarsGuard &operator=(const ErrorVarsGuard &) = delete;

  private:
    static constexpr const char *kNames[2] = {"errorInfo", "errorCode"};
    Jix_Interp *interp_;
    Jix_Obj *saved_[2];
};

void RecordCommand(Jix_Interp *interp, Jix_Obj *cmdPtr) {
    ErrorVarsGuard errorVars(interp);
    Jix_Obj *words[3] = {Jix_NewStringObj("history", 7),
                         Jix_NewStringObj("add", 3), cmdPtr};
    Jix_Obj *listPtr = Jix_NewListObj(3, words);
    Jix_IncrRefCount(listPtr);
    (void)Jix_EvalObjEx(interp, listPtr, JIX_EVAL_GLOBAL);
    Jix_DecrRefCount(listPtr);
    Jix_ResetResult(interp);
}

} // namespace

int Jix_RecordAndEvalObj(Jix_Interp *interp, Jix_Obj *cmdPtr, int flags) {
    InterpHold hold(AsInterp(interp));
    ObjHold cmdHold(cmdPtr);
    RecordCommand(interp, cmdPtr);
    if (flags & JIX_NO_EVAL) {
        Jix_ResetResult(interp);
        return JIX_OK;
    }
    return Jix_EvalObjEx(interp, cmdPtr, flags & JIX_EVAL_GLOBAL);
}

int Jix_RecordAndEval(Jix_Interp *interp, const char *cmd, int flags) {
    InterpHold hold(AsInterp(interp));
    int length = (int)strlen(cmd);
    if (length == 0) {
        Jix_ResetResult(interp);
        return JIX_OK;
    }
    Jix_Obj *cmdPtr = Jix_NewStringObj(cmd, length);
    Jix_IncrRefCount(cmdPtr);
    int code = Jix_RecordAndEvalObj(interp, cmdPtr, flags);
    (void)Jix_GetStringResult(interp);
    Jix_DecrRefCount(cmdPtr);
    return code;
}

int JixObjInvoke(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 int flags) {
    if (interp == nullptr) {
        return JIX_ERROR;
    }
    Interp *iPtr = AsInterp(interp);
    if (objc < 1 || objv == nullptr) {
        Jix_AppendResult(interp, "illegal argument vector",
                         static_cast<char *>(nullptr));
        return JIX_ERROR;
    }
    InterpHold hold(iPtr);
    const char *name = Jix_GetString(objv[0]);
    Command *cmdPtr = FindInvoked(iPtr, name, flags);
    Jix_Obj *unknownName = nullptr;
    Jix_Obj **unknownObjv = nullptr;
    if (cmdPtr == nullptr && !(flags & (JIX_INVOKE_HIDDEN | JIX_INVOKE_NO_UNKNOWN))) {
        cmdPtr = FindInvoked(iPtr, "unknown", 0);
        if (cmdPtr != nullptr) {
            unknownName = Jix_NewStringObj("unknown", 7);
            Jix_IncrRefCount(unknownName);
            unknownObjv = reinterpret_cast<Jix_Obj **>(
                Jix_Alloc((unsigned int)((size_t)(objc + 1) * sizeof(Jix_Obj *))));
            unknownObjv[0] = unknownName;
            memcpy(unknownObjv + 1, objv, (size_t)objc * sizeof(Jix_Obj *));
        }
    }
    if (cmdPtr == nullptr) {
        Jix_ResetResult(interp);
        AppendInvalidName(interp,
                          (flags & JIX_INVOKE_HIDDEN)
                              ? "invalid hidden command name \""
                              : "invalid command name \"",
                          name);
        return JIX_ERROR;
    }

    Jix_ResetResult(interp);
    int code;
    if (jixLimitsActive && JixLimitCheck(interp) != JIX_OK) {
        code = JIX_ERROR;
        goto done;
    }
    iPtr->cmdCount++;
    {
    int callObjc = unknownObjv ? objc + 1 : objc;
    Jix_Obj *const *callObjv = unknownObjv ? unknownObjv : objv;
    code = cmdPtr->objProc(cmdPtr->objClientData, interp, callObjc,
                           callObjv);
    }
done:
    if (code == JIX_ERROR && !(flags & JIX_INVOKE_NO_TRACEBACK) &&
        !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        LogInvocation(iPtr, objc, objv);
    }
    if (unknownName != nullptr) {
        Jix_DecrRefCount(unknownName);
        Jix_Free(reinterpret_cast<char *>(unknownObjv));
    }
    return code;
}

int JixInvoke(Jix_Interp *interp, int argc, const char *const argv[],
              int flags) {
    if (interp == nullptr) {
        return JIX_ERROR;
    }
    InterpHold hold(AsInterp(interp));
    Jix_Obj *staticObjv[kStaticWords];
    Jix_Obj **objv = WordVector(staticObjv, argc);
    for (int i = 0; i < argc; i++) {
        objv[i] = Jix_NewStringObj(argv[i], -1);
        Jix_IncrRefCount(objv[i]);
    }
    int code = JixObjInvoke(interp, argc, objv, flags);
    (void)Jix_GetStringResult(interp);
    ReleaseWords(objv, argc);
    if (objv != staticObjv) {
        Jix_Free(reinterpret_cast<char *>(objv));
    }
    return code;
}

int JixObjInvokeGlobal(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                       int flags) {
    Interp *iPtr = AsInterp(interp);
    InterpHold hold(iPtr);
    GlobalFrame global(iPtr, true);
    return JixObjInvoke(interp, objc, objv, flags);
}

int JixGlobalInvoke(Jix_Interp *interp, int argc, const char *const argv[],
                    int flags) {
    Interp *iPtr = AsInterp(interp);
    InterpHold hold(iPtr);
    GlobalFrame global(iPtr, true);
    return JixInvoke(interp, argc, argv, flags);
}

int Jix_ExprObj(Jix_Interp *interp, Jix_Obj *objPtr, Jix_Obj **resultPtrPtr) {
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    int value = -1;
    if (length == 1 && (string[0] == '0' || string[0] == '1')) {
        value = string[0] - '0';
    } else if (length == 2 && string[0] == '!' &&
               (string[1] == '0' || string[1] == '1')) {
        value = '1' - string[1];
    }
    if (value >= 0) {
        *resultPtrPtr = Jix_NewIntObj(value);
        Jix_IncrRefCount(*resultPtrPtr);
        return JIX_OK;
    }
    return CompileAndRunExpr(interp, objPtr, resultPtrPtr);
}

int Jix_ExprLongObj(Jix_Interp *interp, Jix_Obj *objPtr, long *ptr) {
    return ExprValue(interp, objPtr, ExprKind::Long, false, ptr);
}

int Jix_ExprDoubleObj(Jix_Interp *interp, Jix_Obj *objPtr, double *ptr) {
    return ExprValue(interp, objPtr, ExprKind::Double, false, ptr);
}

int Jix_ExprBooleanObj(Jix_Interp *interp, Jix_Obj *objPtr, int *ptr) {
    return ExprValue(interp, objPtr, ExprKind::Boolean, false, ptr);
}

int Jix_ExprLong(Jix_Interp *interp, const char *string, long *ptr) {
    return ExprText(interp, string, ExprKind::Long, ptr);
}

int Jix_ExprDouble(Jix_Interp *interp, const char *string, double *ptr) {
    return ExprText(interp, string, ExprKind::Double, ptr);
}

int Jix_ExprBoolean(Jix_Interp *interp, const char *string, int *ptr) {
    return ExprText(interp, string, ExprKind::Boolean, ptr);
}

int Jix_ExprString(Jix_Interp *interp, const char *string) {
    if (*string == '\0') {
        Jix_SetResult(interp, const_cast<char *>("0"), JIX_STATIC);
        return JIX_OK;
    }
    Jix_Obj *exprPtr = Jix_NewStringObj(string, -1);
    Jix_IncrRefCount(exprPtr);
    Jix_Obj *resultPtr;
    int code = Jix_ExprObj(interp, exprPtr, &resultPtr);
    if (code == JIX_OK) {
        char buf[JIX_DOUBLE_SPACE + JIX_INTEGER_SPACE];
        if (resultPtr->typePtr == &jixIntType) {
            snprintf(buf, sizeof(buf), "%ld", resultPtr->internalRep.longValue);
            Jix_SetResult(interp, buf, JIX_VOLATILE);
        } else if (resultPtr->typePtr == &jixDoubleType) {
            Jix_PrintDouble(interp, resultPtr->internalRep.doubleValue, buf);
            Jix_SetResult(interp, buf, JIX_VOLATILE);
        } else {
            Jix_SetResult(interp, Jix_GetString(resultPtr), JIX_VOLATILE);
        }
        Jix_DecrRefCount(resultPtr);
    } else {
        (void)Jix_GetStringResult(interp);
    }
    Jix_DecrRefCount(exprPtr);
    return code;
}

} // extern "C"
