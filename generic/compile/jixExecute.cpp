/*
 * jixExecute.cpp --
 *
 *	The execution engine: runs bytecode images on the interpreter's
 *	operand stack (the ExecEnv). This file owns the ExecEnv and its
 *	growth, the engine's process-wide state (the execution trace level,
 *	linked to jix_traceExec) and its release at finalisation, and the
 *	dispatch loop with every instruction but the general forms of the
 *	expression operators, which live in jixOperators.cpp.
 *
 *	Speed: the loop keeps the stack base, the top and pc in locals, and
 *	dispatches by computed goto where the compiler has it (a switch
 *	otherwise, or with JIX_EXEC_SWITCH_DISPATCH defined). Integer operands
 *	are handled inline, untraced scalar locals are read and written
 *	without a call, and a few pairs of instructions are run as one: a
 *	comparison (or the dup of && and ||) and the conditional jump that
 *	tests it, and a store, increment or command and the pop that drops
 *	its result. Pairs run separately while every instruction is traced.
 *	Around commands: the result is reset inline, `return` with one word
 *	is done without calling the command (and compiled to returnStk in
 *	procedure bodies), incr of a plain name in a
 *	procedure frame finds the variable itself, and an increment "-$x"
 *	of a canonical integer is negated without building its text.
 *	The top is written back to the ExecEnv before any call that may run
 *	script code and reloaded afterwards: a nested execution may grow the
 *	stack, which moves it.
 *
 *	A grown stack's old array is not freed at once: commands being run
 *	hold their word vectors in it. Retired arrays are chained from the
 *	current one and freed when the outermost execution ends.
 *
 *	A call of a procedure whose body is ready compiled does not recurse
 *	into this function: the loop pushes the procedure's frame
 *	(jixproc::BeginCall, vars/jixProcCall.h), keeps the caller's image
 *	(code, pc, locals, catch stack, entry depth) in a call record and runs
 *	the body; when the body finishes, the call's tail (jixproc::EndCall)
 *	runs and the caller resumes after its invoke as if the command had
 *	returned. The records, with the frame and its slots, come from chunks
 *	of the ExecEnv, taken and given back last in first out; they never
 *	move, as other frames and links point into them.
 *
 *	The loop's hottest values (the dispatch table, the literals, the
 *	slots) are held in fixed registers where the compiler allows it: the
 *	function is large enough that its register allocation otherwise
 *	spills them. A command found through its cached name is called after
 *	one test for everything unusual (deletion, command traces, tracing,
 *	limits); while no interpreter has a limit, the loops' back edges
 *	dispatch to jumps without the limit check.
 */

#include "jixInt.h"
#include "compile/jixCmdName.h"
#include "compile/jixCompile.h"
#include "compile/jixExecInt.h"
#include "interp/jixInterp.h"
#include "platform/jixPlatform.h"
#include "values/jixValues.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixProcCall.h"
#include "vars/jixVar.h"
#include "values/jixValueSize.h"
#include "interp/jixChild.h"

#include <math.h>
#include <stdio.h>

using namespace jixexec;

#if defined(__GNUC__) && !defined(JIX_EXEC_SWITCH_DISPATCH)
#define JIX_COMPUTED_GOTO 1
#else
#define JIX_COMPUTED_GOTO 0
#endif

/* The execution-trace level, linked to the script variable jix_traceExec;
 * procedure calls read it too. */
int jixTraceExecLevel = 0;

namespace {

constexpr int kInitialStackSlots = 2000;
constexpr int kStaticCatchDepth = 4;

const char kDeletedInterp[] = "attempt to call eval in deleted interpreter";
const char kTooDeep[] = "too many nested calls to Jix_Eval (infinite loop?)";

/* Process-wide execution state. */
bool execInitialized = false;

/* Level 3 prints every instruction; level 2 and up every command called. */
inline bool TracingInstructions() { return jixTraceExecLevel == 3; }

/* ------------------------------------------------------------------------
 * The stack arrays. Each has one hidden slot in front, holding the raw
 * block of the array it replaced (the chain of retired arrays).
 */

Jix_Obj **NewStackArray(int numSlots, Jix_Obj **retired) {
    auto *raw = reinterpret_cast<Jix_Obj **>(
        Jix_Alloc(static_cast<unsigned>((size_t)(numSlots + 1) *
                                      sizeof(Jix_Obj *))));
    raw[0] = reinterpret_cast<Jix_Obj *>(retired);
    return raw + 1;
}

inline Jix_Obj **RawBlock(Jix_Obj **stackPtr) { return stackPtr - 1; }

void FreeRetiredChain(Jix_Obj **raw) {
    while (raw != nullptr) {
        auto *next = reinterpret_cast<Jix_Obj **>(raw[0]);
        Jix_Free(reinterpret_cast<char *>(raw));
        raw = next;
    }
}

/* Frees the arrays the stack outgrew; only when no command can use them. */
void FreeRetiredStacks(ExecEnv *eePtr) {
    Jix_Obj **raw = RawBlock(eePtr->stackPtr);
    if (raw[0] != nullptr) {
        FreeRetiredChain(reinterpret_cast<Jix_Obj **>(raw[0]));
        raw[0] = nullptr;
    }
}

/* Doubles the stack; the old array joins the retired chain. */
void GrowEvaluationStack(ExecEnv *eePtr) {
    int currSlots = eePtr->stackEnd + 1;
    int newSlots = 2 * currSlots;
    Jix_Obj **oldPtr = eePtr->stackPtr;
    Jix_Obj **newPtr = NewStackArray(newSlots, RawBlock(oldPtr));
    int used = eePtr->stackTop + 1;
    if (used > 0) {
        memcpy(newPtr, oldPtr, (size_t)used * sizeof(Jix_Obj *));
    }
    eePtr->stackPtr = newPtr;
    eePtr->stackEnd = 2 * eePtr->stackEnd + 1;
}

/* ------------------------------------------------------------------------
 * Records of procedure calls run in the loop.
 */

} // namespace

struct ExecCallChunk {
    ExecCallChunk *prevPtr;
    ExecCallChunk *nextPtr;
    char *top; /* first free byte */
    char *end;
};

namespace {

constexpr size_t kCallChunkBytes = 32 * 1024;
constexpr size_t kCallAlign = 16;

constexpr size_t kChunkHeaderBytes =
    (sizeof(ExecCallChunk) + kCallAlign - 1) & ~(kCallAlign - 1);

inline char *ChunkData(ExecCallChunk *chunkPtr) {
    return reinterpret_cast<char *>(chunkPtr) + kChunkHeaderBytes;
}

/* A chunk after the current one that holds size bytes: reused or new. */
JIX_NOINLINE char *TakeFromNextChunk(ExecEnv *eePtr, size_t size) {
    ExecCallChunk *currPtr = eePtr->callChunkPtr;
    ExecCallChunk *nextPtr = currPtr ? currPtr->nextPtr : nullptr;
    if (nextPtr == nullptr ||
        (size_t)(nextPtr->end - ChunkData(nextPtr)) < size) {
        size_t bytes = kChunkHeaderBytes +
                       (size > kCallChunkBytes ? size : kCallChunkBytes);
        auto *newPtr = reinterpret_cast<ExecCallChunk *>(
            Jix_Alloc(static_cast<unsigned>(bytes)));
        newPtr->prevPtr = currPtr;
        newPtr->nextPtr = nextPtr; /* a smaller spare stays behind it */
        newPtr->end = reinterpret_cast<char *>(newPtr) + bytes;
        if (nextPtr != nullptr) {
            nextPtr->prevPtr = newPtr;
        }
        if (currPtr != nullptr) {
            currPtr->nextPtr = newPtr;
        }
        nextPtr = newPtr;
    }
    nextPtr->top = ChunkData(nextPtr) + size;
    eePtr->callChunkPtr = nextPtr;
    return ChunkData(nextPtr);
}

inline void *TakeCallRecord(ExecEnv *eePtr, size_t size) {
    size = (size + kCallAlign - 1) & ~(kCallAlign - 1);
    ExecCallChunk *chunkPtr = eePtr->callChunkPtr;
    if (JIX_LIKELY(chunkPtr != nullptr &&
                   (size_t)(chunkPtr->end - chunkPtr->top) >= size)) {
        char *recordPtr = chunkPtr->top;
        chunkPtr->top += size;
        return recordPtr;
    }
    return TakeFromNextChunk(eePtr, size);
}

/* Gives back the newest record; a chunk left empty hands over to the one
 * before it and stays as a spare. */
inline void GiveBackCallRecord(ExecEnv *eePtr, void *recordPtr) {
    ExecCallChunk *chunkPtr = eePtr->callChunkPtr;
    chunkPtr->top = static_cast<char *>(recordPtr);
    if (JIX_UNLIKELY(chunkPtr->top == ChunkData(chunkPtr)) &&
        chunkPtr->prevPtr != nullptr) {
        eePtr->callChunkPtr = chunkPtr->prevPtr;
    }
}

/* Frees the spare chunks after the current one (all records given back). */
void FreeSpareCallChunks(ExecEnv *eePtr) {
    ExecCallChunk *chunkPtr = eePtr->callChunkPtr;
    if (chunkPtr == nullptr) {
        return;
    }
    ExecCallChunk *nextPtr = chunkPtr->nextPtr;
    chunkPtr->nextPtr = nullptr;
    while (nextPtr != nullptr) {
        ExecCallChunk *afterPtr = nextPtr->nextPtr;
        Jix_Free(reinterpret_cast<char *>(nextPtr));
        nextPtr = afterPtr;
    }
}

void FreeCallChunks(ExecEnv *eePtr) {
    ExecCallChunk *chunkPtr = eePtr->callChunkPtr;
    while (chunkPtr != nullptr && chunkPtr->prevPtr != nullptr) {
        chunkPtr = chunkPtr->prevPtr;
    }
    if (chunkPtr == nullptr) {
        return;
    }
    eePtr->callChunkPtr = chunkPtr;
    FreeSpareCallChunks(eePtr);
    Jix_Free(reinterpret_cast<char *>(chunkPtr));
    eePtr->callChunkPtr = nullptr;
}

/*
 * One bytecode image being run by the loop: the image the loop was
 * entered with (on the C stack), or the body of a procedure called from
 * the loop (a call record, with the frame, and the slots just after it).
 */
struct ExecImage {
    ExecImage *outerPtr; /* the caller's image; NULL for the entry image */
    ByteCode *codePtr;
    Var *compiledLocals;
    int initStackTop; /* the stack top when the image started */
    /* The catch stack: stack depths of the active catch ranges. */
    int catchTop;
    int catchCapacity;
    int *catchStackPtr; /* catchSpace, or a larger heap array */
    int catchSpace[kStaticCatchDepth];
    /* For a call: where the caller's invoke resumes, and the call. */
    const unsigned char *resumePc;
    int objc;
    int pcAdjust;
    int oldCount; /* the command count when the body started */
    CallFrame frame;
};

/* The catch stack of an image that starts. */
inline void StartCatchStack(ExecImage *imagePtr) {
    int depth = imagePtr->codePtr->maxExceptDepth;
    imagePtr->catchTop = -1;
    imagePtr->catchCapacity = kStaticCatchDepth;
    imagePtr->catchStackPtr = imagePtr->catchSpace;
    if (JIX_UNLIKELY(depth > kStaticCatchDepth)) {
        imagePtr->catchCapacity = depth;
        imagePtr->catchStackPtr = reinterpret_cast<int *>(
            Jix_Alloc(static_cast<unsigned>((size_t)depth * sizeof(int))));
    }
}

inline void EndCatchStack(ExecImage *imagePtr) {
    if (JIX_UNLIKELY(imagePtr->catchStackPtr != imagePtr->catchSpace)) {
        Jix_Free(reinterpret_cast<char *>(imagePtr->catchStackPtr));
    }
}

constexpr size_t kImageRecordBytes =
    (sizeof(ExecImage) + alignof(Var) - 1) & ~(alignof(Var) - 1);

inline Var *CallSlots(ExecImage *imagePtr) {
    return reinterpret_cast<Var *>(reinterpret_cast<char *>(imagePtr) +
                                   kImageRecordBytes);
}

inline size_t CallRecordSize(int numLocals) {
    return kImageRecordBytes + (size_t)numLocals * sizeof(Var);
}

/* ------------------------------------------------------------------------
 * Initialisation.
 */

void InitByteCodeExecution(Jix_Interp *interp) {
    Jix_RegisterObjType(&jixCmdNameType);
    if (Jix_LinkVar(interp, "jix_traceExec",
                    reinterpret_cast<char *>(&jixTraceExecLevel),
                    JIX_LINK_INT) != JIX_OK) {
        Jix_Panic("InitByteCodeExecution: can't create link for "
                  "jix_traceExec variable");
    }
}

/* ------------------------------------------------------------------------
 * Compiled-local slots the engine handles itself.
 */

/*
 * Adds to an integer held by a readable slot, in place when the variable
 * is the value's only holder; returns the new value, or NULL when the
 * slot needs the variable layer.
 */
JIX_ALWAYS_INLINE Jix_Obj *IncrSlot(Var *varPtr, long amount) {
    if (!IsReadableSlot(varPtr)) {
        /* A slot linked by global, variable or upvar. */
        if (!(varPtr->flags & VAR_LINK) ||
            !IsReadableSlot(varPtr = FollowLinks(varPtr))) {
            return nullptr;
        }
    }
    Jix_Obj *valuePtr = varPtr->value.objPtr;
    if (valuePtr->typePtr != &jixIntType) {
        return nullptr;
    }
    long sum = AddWrap(valuePtr->internalRep.longValue, amount);
    if (valuePtr->refCount < 2) {
        SetIntInPlace(valuePtr, sum);
        return valuePtr;
    }
    Jix_Obj *newPtr = NewIntObj(sum);
    ReplaceHeld(&varPtr->value.objPtr, newPtr);
    return newPtr;
}

/*
 * incr of a variable named on the stack: the variable layer reads and
 * then writes, looking the name up twice. With no resolvers to consult
 * and no traces to fire, one lookup is indistinguishable; anything else
 * (no such variable or element, a non-integer, traces, a record left
 * without its table) returns NULL and takes the general path, which the
 * lookup here has not disturbed.
 */
JIX_NOINLINE Jix_Obj *IncrNamedVar(Interp *iPtr, Jix_Obj *namePtr,
                                      long amount) {
    Var *varPtr = jixvar::FindVarForUpdate(iPtr, namePtr);
    return varPtr ? IncrSlot(varPtr, amount) : nullptr;
}

/* ------------------------------------------------------------------------
 * Increments written as "-$x".
 */

/* The incr instructions that take their amount from the top of the stack. */
JIX_ALWAYS_INLINE bool IsIncrByStackAmount(unsigned char opcode) {
    return opcode == INST_INCR_SCALAR1 || opcode == INST_INCR_ARRAY1 ||
           opcode == INST_INCR_SCALAR_STK || opcode == INST_INCR_ARRAY_STK ||
           opcode == INST_INCR_STK;
}

/*
 * The words objv[0 .. n) joined into a new value, or NULL when the text
 * would be longer than a value may be.
 */
[[gnu::noinline]] Jix_Obj *ConcatWords(Jix_Obj *const *objv, int n) {
    int64_t total = 0;
    for (int i = 0; i < n; i++) {
        int length;
        (void)Jix_GetStringFromObj(objv[i], &length);
        total += length;
    }
    if (total > JixMaxValueLength()) {
        return nullptr;
    }
    Jix_Obj *concatPtr = Jix_NewObj();
    if (total > 0) {
        char *bytes = Jix_Alloc(static_cast<unsigned>(total) + 1);
        char *p = bytes;
        for (int i = 0; i < n; i++) {
            memcpy(p, objv[i]->bytes, (size_t)objv[i]->length);
            p += objv[i]->length;
        }
        *p = '\0';
        concatPtr->bytes = bytes;
        concatPtr->length = static_cast<int>(total);
    }
    return concatPtr;
}

/*
 * Whether the concatenation of signPtr and valuePtr is "-" followed by
 * the canonical decimal text of a non-negative integer: its value as an
 * integer is then the negated number, *negatedPtr. Anything else (other
 * text, a value with a sign of its own, leading zeros, hexadecimal,
 * spaces) is left to the concatenation and the integer parser.
 */
bool NegatedInteger(Jix_Obj *signPtr, Jix_Obj *valuePtr, long *negatedPtr) {
    if (signPtr->bytes == nullptr || signPtr->length != 1 ||
        signPtr->bytes[0] != '-' || valuePtr->typePtr != &jixIntType) {
        return false;
    }
    long value = valuePtr->internalRep.longValue;
    if (value < 0) {
        return false;
    }
    const char *digits = valuePtr->bytes;
    if (digits != nullptr) {
        int length = valuePtr->length;
        if (length < 1 || length > 10 || (length > 1 && digits[0] == '0')) {
            return false;
        }
        long long decimal = 0;
        for (int i = 0; i < length; i++) {
            if (digits[i] < '0' || digits[i] > '9') {
                return false;
            }
            decimal = decimal * 10 + (digits[i] - '0');
        }
        if (decimal != value) {
            return false;
        }
    }
    *negatedPtr = -value;
    return true;
}

/* ------------------------------------------------------------------------
 * The interpreter's result around command calls.
 */

/* Jix_ResetResult before a command, inline (interp/jixInterp.h). */
using jixinterp::ResetResult;

/*
 * `return value`: the command resets the result, forgets any -errorinfo
 * and -errorcode of an earlier return, makes the value the result and
 * asks for completion code "ok" of the procedure.
 */
JIX_ALWAYS_INLINE void ReturnValue(Interp *iPtr, Jix_Obj *valuePtr) {
    constexpr int kErrorFlags =
        ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET;
    if (JIX_UNLIKELY(iPtr->freeProc != nullptr)) {
        Jix_ResetResult(AsPublic(iPtr));
    }
    Jix_Obj *oldPtr = iPtr->objResultPtr;
    iPtr->objResultPtr = valuePtr;
    Jix_IncrRefCount(valuePtr);
    DecrRef(oldPtr);
    iPtr->resultSpace[0] = 0;
    iPtr->result = iPtr->resultSpace;
    iPtr->flags &= ~kErrorFlags;
    if (JIX_UNLIKELY(iPtr->returnErrorInfo != nullptr)) {
        Jix_Free(iPtr->returnErrorInfo);
        iPtr->returnErrorInfo = nullptr;
    }
    if (JIX_UNLIKELY(iPtr->returnErrorCode != nullptr)) {
        Jix_Free(iPtr->returnErrorCode);
        iPtr->returnErrorCode = nullptr;
    }
    iPtr->returnCode = JIX_OK;
}

/* ------------------------------------------------------------------------
 * Pieces of the dispatch loop kept out of line.
 */

JIX_NOINLINE void TraceInstruction(Interp *iPtr, int stackTop,
                                   ByteCode *codePtr, const unsigned char *pc) {
    printf("%2d: %2d ", iPtr->numLevels, stackTop);
    JixPrintInstruction(codePtr, pc);
    fflush(stdout);
}

JIX_NOINLINE void SetDeletedError(Jix_Interp *interp) {
    Jix_ResetResult(interp);
    Jix_AppendToObj(Jix_GetObjResult(interp), kDeletedInterp, -1);
    Jix_SetErrorCode(interp, "CORE", "IDELETE", kDeletedInterp,
                     static_cast<char *>(nullptr));
}

JIX_NOINLINE void SetInvalidCommandError(Jix_Interp *interp,
                                         Jix_Obj *nameObj) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "invalid command name \"",
                     Jix_GetString(nameObj), "\"",
                     static_cast<char *>(nullptr));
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
 * Calls the command traces of this nesting level or deeper, newest first,
 * with the source of the command at pc. The words' strings are taken
 * before the first call: a trace may run scripts that move the stack. A
 * trace may delete later traces; the walk ends when the next one is gone.
 * The caller has written the stack top back.
 */
JIX_NOINLINE void CallCommandTraces(Interp *iPtr, ByteCode *codePtr,
                                    const unsigned char *pc, Command *cmdPtr,
                                    int objc, Jix_Obj *const objv[]) {
    int length;
    const char *command = FindCommandSourceForPc(pc, codePtr, &length);
    if (command == nullptr) {
        return;
    }
    const char **argv = nullptr;
    char *commandCopy = nullptr;
    for (Trace *tracePtr = iPtr->tracePtr; tracePtr != nullptr;) {
        Trace *nextPtr = tracePtr->nextPtr;
        if (tracePtr->level >= iPtr->numLevels) {
            if (argv == nullptr) {
                argv = reinterpret_cast<const char **>(Jix_Alloc(
                    static_cast<unsigned>((size_t)(objc + 1) * sizeof(char *))));
                for (int i = 0; i < objc; i++) {
                    argv[i] = Jix_GetString(objv[i]);
                }
                argv[objc] = nullptr;
                commandCopy = Jix_Alloc(static_cast<unsigned>(length) + 1);
                memcpy(commandCopy, command, (size_t)length);
                commandCopy[length] = '\0';
            }
            tracePtr->proc(tracePtr->clientData,
                           AsPublic(iPtr),
                           iPtr->numLevels, commandCopy, cmdPtr->proc,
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

/* Adds the source of the failing command to errorInfo, once per error. */
JIX_NOINLINE void LogErrorAtPc(Interp *iPtr, ByteCode *codePtr,
                               const unsigned char *pc) {
    int length;
    const char *command = FindCommandSourceForPc(pc, codePtr, &length);
    if (command != nullptr) {
        Jix_LogCommandInfo(AsPublic(iPtr),
                           codePtr->source, command, length);
        iPtr->flags |= ERR_ALREADY_LOGGED;
    }
}

/* ------------------------------------------------------------------------
 * Stack depth at a loop target.
 *
 * A break or continue can be raised with values of an unfinished command
 * still on the stack (a word such as [break]). The code at a loop's
 * targets runs at the depth the loop started at; the compiler's code is
 * structured, so one pass over the instructions, carrying the depth along
 * and into jump and catch targets, finds that depth.
 */

/* Net stack effect of the instruction at pc (control leaves aside). */
int StackEffect(const unsigned char *pc) {
    static constexpr signed char kBuiltinArgs[JIX_NUM_BUILTIN_MATH_FUNCS] = {
        1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 0,
        1, 1};
    switch (*pc) {
    case INST_PUSH1: case INST_PUSH4: case INST_DUP: case INST_LOAD_SCALAR1:
    case INST_LOAD_SCALAR4: case INST_INCR_SCALAR1_IMM: case INST_FOREACH_STEP4:
    case INST_PUSH_RESULT: case INST_PUSH_RETURN_CODE:
        return 1;
    case INST_CONCAT1: case INST_INVOKE_STK1: case INST_CALL_FUNC1:
        return 1 - static_cast<int>(pc[1]);
    case INST_INVOKE_STK4:
        return 1 - static_cast<int>(JixGetUInt4AtPtr(pc + 1));
    case INST_CALL_BUILTIN_FUNC1:
        return pc[1] < JIX_NUM_BUILTIN_MATH_FUNCS ? 1 - kBuiltinArgs[pc[1]] : 0;
    case INST_DONE: case INST_POP: case INST_LOAD_ARRAY_STK:
    case INST_STORE_SCALAR_STK: case INST_STORE_ARRAY1: case INST_STORE_ARRAY4:
    case INST_STORE_STK: case INST_INCR_SCALAR_STK: case INST_INCR_ARRAY1:
    case INST_INCR_STK: case INST_INCR_ARRAY_STK_IMM: case INST_JUMP_TRUE1:
    case INST_JUMP_TRUE4: case INST_JUMP_FALSE1: case INST_JUMP_FALSE4:
        return -1;
    case INST_STORE_ARRAY_STK: case INST_INCR_ARRAY_STK:
        return -2;
    default:
        if (*pc >= INST_LOR && *pc <= INST_MOD) {
            return -1;
        }
        return 0;
    }
}

/* The depth (above the entry top) the code at target runs at, or -1. */
JIX_NOINLINE int DepthAtOffset(ByteCode *codePtr, int target) {
    int numBytes = codePtr->numCodeBytes;
    if (target < 0 || target >= numBytes) {
        return -1;
    }
    const InstructionDesc *table = JixGetInstructionTable();
    int *depth = reinterpret_cast<int *>(
        Jix_Alloc(static_cast<unsigned>((size_t)(numBytes + 1) * sizeof(int))));
    for (int i = 0; i <= numBytes; i++) {
        depth[i] = -1;
    }
    depth[0] = 0;
    const unsigned char *codeStart = codePtr->codeStart;
    auto note = [&](long offset, int d) {
        if (offset >= 0 && offset <= numBytes && depth[offset] < 0 && d >= 0) {
            depth[offset] = d;
        }
    };
    int offset = 0;
    while (offset < numBytes && depth[target] < 0) {
        const unsigned char *pc = codeStart + offset;
        if (*pc > LAST_INST_OPCODE) {
            break;
        }
        int size = table[*pc].numBytes;
        int d = depth[offset];
        if (d >= 0) {
            int after = d + StackEffect(pc);
            bool fallsThrough = true;
            switch (*pc) {
            case INST_JUMP1: case INST_JUMP_TRUE1: case INST_JUMP_FALSE1:
                note(offset + JixGetInt1AtPtr(pc + 1), after);
                fallsThrough = *pc != INST_JUMP1;
                break;
            case INST_JUMP4: case INST_JUMP_TRUE4: case INST_JUMP_FALSE4:
                note(offset + JixGetInt4AtPtr(pc + 1), after);
                fallsThrough = *pc != INST_JUMP4;
                break;
            case INST_BEGIN_CATCH4: {
                unsigned int index = JixGetUInt4AtPtr(pc + 1);
                if (index < (unsigned)codePtr->numExceptRanges) {
                    note(codePtr->exceptArrayPtr[index].catchOffset, d);
                }
                break;
            }
            case INST_DONE: case INST_BREAK: case INST_CONTINUE:
                fallsThrough = false;
                break;
            default:
                break;
            }
            if (fallsThrough) {
                note(offset + size, after);
            }
        }
        offset += size;
    }
    int result = depth[target];
    Jix_Free(reinterpret_cast<char *>(depth));
    return result;
}

/*
 * The code of a procedure body addresses that procedure's locals by slot;
 * run anywhere else (the body value evaluated as a script), it is run
 * from its source instead.
 */
JIX_NOINLINE int RunOutsideProcedure(Interp *iPtr, ByteCode *codePtr) {
    CallFrame *framePtr = iPtr->varFramePtr;
    Jix_Interp *interp = AsPublic(iPtr);
    if ((codePtr->flags & JIX_BYTECODE_PRECOMPILED) ||
        codePtr->source == nullptr) {
        if (framePtr != nullptr && framePtr->numCompiledLocals >=
                                       codePtr->procPtr->numCompiledLocals) {
            return -1; /* the slots exist: run the image */
        }
        Jix_Panic("JixExecuteByteCode: procedure code run outside its "
                  "procedure");
        Jix_ResetResult(interp);
        return JIX_ERROR;
    }
    int code = Jix_EvalEx(interp, codePtr->source, codePtr->numSrcBytes, 0);
    if (code == JIX_ERROR) {
        iPtr->flags |= ERR_ALREADY_LOGGED;
    }
    return code;
}

} // namespace

extern "C" {

/* ------------------------------------------------------------------------
 * The environment and the process-wide state.
 */

ExecEnv *JixCreateExecEnv(Jix_Interp *interp) {
    auto *eePtr = reinterpret_cast<ExecEnv *>(Jix_Alloc(sizeof(ExecEnv)));
    eePtr->stackPtr = NewStackArray(kInitialStackSlots, nullptr);
    eePtr->stackTop = -1;
    eePtr->stackEnd = kInitialStackSlots - 1;
    eePtr->callChunkPtr = nullptr;
    if (!execInitialized) {
        execInitialized = true;
        JixInitAuxDataTypeTable();
        InitByteCodeExecution(interp);
    }
    return eePtr;
}

void JixDeleteExecEnv(ExecEnv *eePtr) {
    FreeCallChunks(eePtr);
    FreeRetiredChain(RawBlock(eePtr->stackPtr));
    Jix_Free(reinterpret_cast<char *>(eePtr));
}

void JixFinalizeExecution(void) {
    execInitialized = false;
    JixFinalizeAuxDataTypeTable();
}

/* ------------------------------------------------------------------------
 * The dispatch loop.
 */

int JixExecuteByteCode(Jix_Interp *interp, ByteCode *codePtr) {
    Interp *iPtr = AsInterp(interp);
    CallFrame *framePtr = iPtr->varFramePtr;
    if (JIX_UNLIKELY(codePtr->procPtr != nullptr) &&
        (framePtr == nullptr || framePtr->proc != codePtr->procPtr)) {
        int code = RunOutsideProcedure(iPtr, codePtr);
        if (code >= 0) {
            return code;
        }
    }
    /*
     * Scripts come through Jix_EvalObjEx, which checks the native stack;
     * expressions come without, and may nest without end by themselves
     * (an expression whose value substitutes itself).
     */
    if ((codePtr->flags & JIX_BYTECODE_EXPRESSION) &&
        JIX_UNLIKELY(!JixpCheckStackSpace())) {
        Jix_ResetResult(interp);
        Jix_SetResult(interp, const_cast<char *>(kTooDeep), JIX_STATIC);
        return JIX_ERROR;
    }

    /*
     * The image being run. A procedure call made in the loop runs its
     * body as an image of its own; the loop keeps only the hot parts of
     * the current one in locals (literals, slots).
     */
    ExecEnv *const eePtr = iPtr->execEnvPtr;
    ExecImage entryImage;
    ExecImage *imagePtr = &entryImage;
    entryImage.outerPtr = nullptr;
    entryImage.codePtr = codePtr;
    entryImage.compiledLocals =
        (framePtr != nullptr) ? framePtr->compiledLocals : nullptr;
    entryImage.initStackTop = eePtr->stackTop;
    StartCatchStack(&entryImage);
#if defined(__x86_64__) && !defined(__clang__)
    register Var *compiledLocals asm("r13") = entryImage.compiledLocals;
    register Jix_Obj **literals asm("r14") = codePtr->objArrayPtr;
#else
    Var *compiledLocals = entryImage.compiledLocals;
    Jix_Obj **literals = codePtr->objArrayPtr;
#endif
    int initStackTop = entryImage.initStackTop;

    while (initStackTop + codePtr->maxStackDepth > eePtr->stackEnd) {
        GrowEvaluationStack(eePtr);
    }
    /* The image never needs more than its maxStackDepth slots above here:
     * the dispatch loop pushes without checking. */
    JIX_ASSERT(initStackTop + codePtr->maxStackDepth <= eePtr->stackEnd);
    Jix_Obj **tosPtr = eePtr->stackPtr + initStackTop;

    const unsigned char *pc = codePtr->codeStart;
    int result = JIX_OK;
    ExceptionRange *rangePtr = nullptr;
    bool fromCommand = false;
    int objc = 0, pcAdjust = 0, opnd = 0, cmpValue = 0;
    long intResult = 0;
    Proc *callProcPtr = nullptr;

/* The stack's base is read where needed rather than held: the registers
 * are better spent on dispatch. */
#define STACK_TOP() (static_cast<int>(tosPtr - eePtr->stackPtr))
#define WRITE_BACK() (eePtr->stackTop = STACK_TOP())
#define RELOAD()                                                               \
    (tosPtr = eePtr->stackPtr + eePtr->stackTop,                               \
     SELECT_DISPATCH())
#define PUSH(o)                                                                \
    do {                                                                       \
        Jix_Obj *_pushed = (o);                                                \
        *++tosPtr = _pushed;                                                   \
        Jix_IncrRefCount(_pushed);                                             \
    } while (0)
#define DROP_TOP()                                                             \
    do {                                                                       \
        Jix_Obj *_dropped = *tosPtr--;                                         \
        DecrRef(_dropped);                                            \
    } while (0)
/*
 * The value an instruction of `size` bytes produced, which a variable or
 * the interpreter holds: pushed, or, when the next instruction would only
 * pop it again, skipped together with that pop (not while every
 * instruction is traced). A value nobody holds is then freed.
 */
#define NEXT_IS_POP(size)                                                      \
    (pc[size] == INST_POP && JIX_LIKELY(!TracingInstructions()))
#define PUSH_RESULT(o, size)                                                   \
    do {                                                                       \
        Jix_Obj *_result = (o);                                                \
        if (NEXT_IS_POP(size)) {                                               \
            if (_result->refCount <= 0) {                                      \
                Jix_IncrRefCount(_result);                                     \
                DecrRef(_result);                                     \
            }                                                                  \
            pc += (size) + 1;                                                  \
        } else {                                                               \
            *++tosPtr = _result;                                               \
            Jix_IncrRefCount(_result);                                         \
            pc += (size);                                                      \
        }                                                                      \
    } while (0)
/* The same for a result the caller holds a reference to, popping n first. */
#define REPLACE_WITH_HELD(o, n, size)                                          \
    do {                                                                       \
        Jix_Obj *_held = (o);                                                  \
        for (int _i = 0; _i < (n); _i++) {                                     \
            DROP_TOP();                                                        \
        }                                                                      \
        if (NEXT_IS_POP(size)) {                                               \
            DecrRef(_held);                                           \
            pc += (size) + 1;                                                  \
        } else {                                                               \
            *++tosPtr = _held;                                                 \
            pc += (size);                                                      \
        }                                                                      \
    } while (0)

#if JIX_COMPUTED_GOTO
    /*
     * Dispatch is one indexed jump, small enough for the compiler to copy
     * into every instruction. While each instruction is traced, the table
     * in use sends every opcode through the trace first; the choice is
     * made again after every call that may have run a script.
     */
#define FILL1(l) &&l,
#define FILL8(l) FILL1(l) FILL1(l) FILL1(l) FILL1(l) FILL1(l) FILL1(l) FILL1(l) \
    FILL1(l)
#define FILL64(l) FILL8(l) FILL8(l) FILL8(l) FILL8(l) FILL8(l) FILL8(l) \
    FILL8(l) FILL8(l)
#define JIX_LABEL_ADDR(e, n, b, c, k1, k2) &&L_##e,
    static const void *const dispatchTable[] = {
        JIX_INSTRUCTION_LIST(JIX_LABEL_ADDR)
        FILL64(L_bad) FILL64(L_bad) FILL8(L_bad) FILL8(L_bad) FILL8(L_bad)
        FILL8(L_bad) FILL8(L_bad) FILL8(L_bad) FILL1(L_bad) FILL1(L_bad)
        FILL1(L_bad) FILL1(L_bad) FILL1(L_bad) FILL1(L_bad)};
    static const void *const tracingTable[] = {
        FILL64(L_trace) FILL64(L_trace) FILL64(L_trace) FILL64(L_trace)};
    /* While no interpreter has a limit, the unconditional jumps (the back
     * edges of loops) leave the limit check out. */
#define JIX_LABEL_ADDR_UNCHECKED(e, n, b, c, k1, k2)                           \
    (e == INST_JUMP1 ? &&L_jump1Unchecked                                      \
                     : e == INST_JUMP4 ? &&L_jump4Unchecked : &&L_##e),
    static const void *const uncheckedTable[] = {
        JIX_INSTRUCTION_LIST(JIX_LABEL_ADDR_UNCHECKED)
        FILL64(L_bad) FILL64(L_bad) FILL8(L_bad) FILL8(L_bad) FILL8(L_bad)
        FILL8(L_bad) FILL8(L_bad) FILL8(L_bad) FILL1(L_bad) FILL1(L_bad)
        FILL1(L_bad) FILL1(L_bad) FILL1(L_bad) FILL1(L_bad)};
#undef JIX_LABEL_ADDR_UNCHECKED
#undef JIX_LABEL_ADDR
#undef FILL1
#undef FILL8
#undef FILL64
    static_assert(sizeof(dispatchTable) / sizeof(dispatchTable[0]) == 256,
                  "one dispatch entry per byte value");
    static_assert(sizeof(tracingTable) / sizeof(tracingTable[0]) == 256,
                  "one dispatch entry per byte value");
    static_assert(sizeof(uncheckedTable) == sizeof(dispatchTable),
                  "one dispatch entry per byte value");
#if defined(__x86_64__) && !defined(__clang__)
    register const void *const *dispatch asm("r15") = dispatchTable;
#else
    const void *const *dispatch = dispatchTable;
#endif
#define SELECT_DISPATCH()                                                      \
    (dispatch = JIX_UNLIKELY(TracingInstructions()) ? tracingTable             \
                : JIX_UNLIKELY(jixLimitsActive)     ? dispatchTable            \
                                                    : uncheckedTable)
#define INSTRUCTION(op) L_##op
#define BAD_INSTRUCTION L_bad
#define NEXT_INSTRUCTION() goto *dispatch[*pc]
#else
#define SELECT_DISPATCH() ((void)0)
#define INSTRUCTION(op) case op
#define BAD_INSTRUCTION default
#define NEXT_INSTRUCTION() goto dispatch
#endif

#if JIX_COMPUTED_GOTO
    SELECT_DISPATCH();
    NEXT_INSTRUCTION();
    {
    L_trace:
        TraceInstruction(iPtr, STACK_TOP(), codePtr, pc);
        goto *dispatchTable[*pc];
#else
dispatch:
    if (JIX_UNLIKELY(TracingInstructions())) {
        TraceInstruction(iPtr, STACK_TOP(), codePtr, pc);
    }
    switch (*pc) {
#endif

    INSTRUCTION(INST_DONE): {
        Jix_Obj *valuePtr = *tosPtr--;
        Jix_SetObjResult(interp, valuePtr);
        DecrRef(valuePtr);
        if (STACK_TOP() != initStackTop) {
            fprintf(stderr,
                    "\nJixExecuteByteCode: done instruction at pc %u: stack "
                    "top %d != entry stack top %d\n",
                    static_cast<unsigned>(pc - codePtr->codeStart), STACK_TOP(),
                    initStackTop);
            Jix_Panic("JixExecuteByteCode execution failure: end stack top "
                      "!= start stack top");
            goto abnormalReturn;
        }
        goto finish;
    }

    INSTRUCTION(INST_PUSH1):
        PUSH(literals[pc[1]]);
        pc += 2;
        NEXT_INSTRUCTION();

    INSTRUCTION(INST_PUSH4):
        PUSH(literals[JixGetUInt4AtPtr(pc + 1)]);
        pc += 5;
        NEXT_INSTRUCTION();

    INSTRUCTION(INST_POP):
        DROP_TOP();
        pc++;
        NEXT_INSTRUCTION();

    INSTRUCTION(INST_DUP): {
        /*
         * A copy that a conditional jump would only test and pop (the
         * code of && and ||): the number itself is tested instead.
         */
        if (JIX_LIKELY(!TracingInstructions()) &&
            pc[1] >= INST_JUMP_TRUE1 && pc[1] <= INST_JUMP_FALSE4) {
            Jix_Obj *valuePtr = *tosPtr;
            if (valuePtr->typePtr == &jixIntType) {
                cmpValue = valuePtr->internalRep.longValue != 0;
                pc++;
                goto conditionalJump;
            }
            if (valuePtr->typePtr == &jixDoubleType) {
                cmpValue = valuePtr->internalRep.doubleValue != 0.0;
                pc++;
                goto conditionalJump;
            }
        }
        Jix_Obj *copyPtr = Jix_DuplicateObj(*tosPtr);
        PUSH(copyPtr);
        pc++;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_CONCAT1): {
        int n = pc[1];
        Jix_Obj **firstPtr = tosPtr - n + 1;
        /* `incr v -$x`: the amount only, not its text, is wanted. */
        if (n == 2 && IsIncrByStackAmount(pc[2]) &&
            JIX_LIKELY(!TracingInstructions())) {
            long negated;
            if (NegatedInteger(firstPtr[0], firstPtr[1], &negated)) {
                DROP_TOP();
                DROP_TOP();
                PUSH(NewIntObj(negated));
                pc += 2;
                NEXT_INSTRUCTION();
            }
        }
        Jix_Obj *concatPtr = ConcatWords(firstPtr, n);
        if (JIX_UNLIKELY(concatPtr == nullptr)) {
            WRITE_BACK();
            JixValueTooLargeError(interp);
            RELOAD();
            result = JIX_ERROR;
            goto checkForCatch;
        }
        for (int i = 0; i < n; i++) {
            DROP_TOP();
        }
        PUSH(concatPtr);
        pc += 2;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_INVOKE_STK4):
        objc = static_cast<int>(JixGetUInt4AtPtr(pc + 1));
        pcAdjust = 5;
        goto doInvocation;

    INSTRUCTION(INST_INVOKE_STK1):
        objc = pc[1];
        pcAdjust = 2;
    doInvocation: {
        /*
         * The usual command: found through its cached name, with nothing
         * to look after around the call (deletion, command traces,
         * tracing, limits).
         */
        Command *cmdPtr;
        if (JIX_LIKELY(objc > 0) &&
            (cmdPtr = JixValidCachedCommand(interp, tosPtr[1 - objc])) !=
                nullptr &&
            JIX_LIKELY(!(iPtr->flags & DELETED) &&
                       iPtr->tracePtr == nullptr &&
                       (jixTraceExecLevel | jixLimitsActive) == 0)) {
            WRITE_BACK();
            iPtr->cmdCount++;
            goto callCommand;
        }
        if (JIX_UNLIKELY(objc == 0)) {
            Jix_ResetResult(interp);
            PUSH(Jix_GetObjResult(interp));
            pc += pcAdjust;
            NEXT_INSTRUCTION();
        }
        if (JIX_UNLIKELY(iPtr->flags & DELETED)) {
            goto interpDeleted;
        }
        WRITE_BACK();
        cmdPtr = JixValidCachedCommand(interp, tosPtr[1 - objc]);
        if (JIX_UNLIKELY(cmdPtr == nullptr)) {
            cmdPtr = reinterpret_cast<Command *>(
                Jix_GetCommandFromObj(interp, tosPtr[1 - objc]));
        }
        if (JIX_UNLIKELY(cmdPtr == nullptr)) {
            cmdPtr = reinterpret_cast<Command *>(Jix_FindCommand(
                interp, "unknown", nullptr, JIX_GLOBAL_ONLY));
            RELOAD();
            if (cmdPtr == nullptr) {
                SetInvalidCommandError(interp, tosPtr[1 - objc]);
                result = JIX_ERROR;
                goto checkForCatch;
            }
            /* The words move up one slot for the name "unknown". */
            if (STACK_TOP() + 1 > eePtr->stackEnd) {
                WRITE_BACK();
                GrowEvaluationStack(eePtr);
                RELOAD();
            }
            Jix_Obj **firstPtr = tosPtr - objc + 1;
            memmove(firstPtr + 1, firstPtr, (size_t)objc * sizeof(Jix_Obj *));
            tosPtr++;
            *firstPtr = Jix_NewStringObj("unknown", 7);
            Jix_IncrRefCount(*firstPtr);
            objc++;
            WRITE_BACK();
        }
        if (JIX_UNLIKELY(iPtr->tracePtr != nullptr)) {
            cmdPtr->refCount++;
            CallCommandTraces(iPtr, codePtr, pc, cmdPtr, objc,
                              eePtr->stackPtr + eePtr->stackTop - objc + 1);
            bool alive = cmdPtr->objProc != nullptr;
            JixCleanupCommand(cmdPtr);
            RELOAD();
            if (!alive) {
                SetInvalidCommandError(interp, tosPtr[1 - objc]);
                result = JIX_ERROR;
                goto checkForCatch;
            }
        }
        if (JIX_UNLIKELY(jixTraceExecLevel >= 2)) {
            printf("%d: (%u) invoking %s\n", iPtr->numLevels,
                   static_cast<unsigned>(pc - codePtr->codeStart),
                   Jix_GetString(tosPtr[1 - objc]));
            fflush(stdout);
        }
        iPtr->cmdCount++;
    callCommand:
        if (cmdPtr->objProc == Jix_ReturnObjCmd && objc == 2) {
            /*
             * What the command does with one word, without the call; no
             * script ran, so the stack is where it was and the result
             * has no text form to move.
             */
            ReturnValue(iPtr, *tosPtr);
            result = JIX_RETURN;
            if (JIX_LIKELY(!Jix_AsyncReady())) {
                DROP_TOP();
                DROP_TOP();
                goto checkForCatch;
            }
            goto commandDone;
        }
        if (JIX_UNLIKELY(jixLimitsActive) && JixLimitCheck(interp) != JIX_OK) {
            result = JIX_ERROR;
            goto commandDone;
        }
        ResetResult(iPtr);
        if (cmdPtr->objProc == JixObjInterpProc) {
            callProcPtr = static_cast<Proc *>(cmdPtr->objClientData);
            goto beginProcCall;
        }
        result = cmdPtr->objProc(cmdPtr->objClientData, interp, objc,
                                 tosPtr - objc + 1);
        goto commandDone;
    }

    INSTRUCTION(INST_EVAL_STK): {
        WRITE_BACK();
        result = Jix_EvalObjEx(interp, *tosPtr, 0);
        RELOAD();
        if (result == JIX_OK) {
            Jix_Obj *scriptPtr = *tosPtr;
            *tosPtr = Jix_GetObjResult(interp);
            Jix_IncrRefCount(*tosPtr);
            DecrRef(scriptPtr);
            pc++;
            NEXT_INSTRUCTION();
        }
        DROP_TOP();
        if (result == JIX_BREAK || result == JIX_CONTINUE) {
            fromCommand = false;
            goto breakOrContinue;
        }
        goto checkForCatch;
    }

    INSTRUCTION(INST_EXPR_STK): {
        Jix_Obj *valuePtr = nullptr;
        WRITE_BACK();
        ResetResult(iPtr);
        result = Jix_ExprObj(interp, *tosPtr, &valuePtr);
        RELOAD();
        DROP_TOP();
        if (result != JIX_OK) {
            goto checkForCatch;
        }
        *++tosPtr = valuePtr; /* the reference handed back is the stack's */
        pc++;
        NEXT_INSTRUCTION();
    }

    /* ---- loads ---- */

    INSTRUCTION(INST_LOAD_SCALAR4):
        opnd = static_cast<int>(JixGetUInt4AtPtr(pc + 1));
        pcAdjust = 5;
        goto doLoadScalar;

    INSTRUCTION(INST_LOAD_SCALAR1):
        opnd = pc[1];
        pcAdjust = 2;
    doLoadScalar: {
        Var *varPtr = &compiledLocals[opnd];
        if (JIX_LIKELY(IsReadableSlot(varPtr)) ||
            ((varPtr->flags & VAR_LINK) &&
             IsReadableSlot(varPtr = FollowLinks(varPtr)))) {
            PUSH(varPtr->value.objPtr);
            pc += pcAdjust;
            NEXT_INSTRUCTION();
        }
        WRITE_BACK();
        Jix_Obj *valuePtr = JixGetIndexedScalar(interp, opnd, 1);
        RELOAD();
        if (valuePtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        PUSH(valuePtr);
        pc += pcAdjust;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_LOAD_ARRAY4):
        opnd = static_cast<int>(JixGetUInt4AtPtr(pc + 1));
        pcAdjust = 5;
        goto doLoadArray;

    INSTRUCTION(INST_LOAD_ARRAY1):
        opnd = pc[1];
        pcAdjust = 2;
    doLoadArray: {
        if (Jix_Obj **runSlotPtr =
                jixvar::PackedLocalSlot(&compiledLocals[opnd], *tosPtr)) {
            ReplaceHeld(tosPtr, *runSlotPtr);
            pc += pcAdjust;
            NEXT_INSTRUCTION();
        }
        WRITE_BACK();
        Jix_Obj *valuePtr =
            JixGetElementOfIndexedArray(interp, opnd, *tosPtr, 1);
        RELOAD();
        if (valuePtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        ReplaceHeld(tosPtr, valuePtr);
        pc += pcAdjust;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_LOAD_SCALAR_STK):
    INSTRUCTION(INST_LOAD_STK): {
        WRITE_BACK();
        Jix_Obj *valuePtr =
            Jix_ObjGetVar2(interp, *tosPtr, nullptr, JIX_LEAVE_ERR_MSG);
        RELOAD();
        if (valuePtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        ReplaceHeld(tosPtr, valuePtr);
        pc++;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_LOAD_ARRAY_STK): {
        WRITE_BACK();
        Jix_Obj *valuePtr = Jix_ObjGetVar2(interp, tosPtr[-1], tosPtr[0],
                                           JIX_LEAVE_ERR_MSG);
        RELOAD();
        if (valuePtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        DROP_TOP();
        ReplaceHeld(tosPtr, valuePtr);
        pc++;
        NEXT_INSTRUCTION();
    }

    /* ---- stores: the value stays on the stack as the new value ---- */

    INSTRUCTION(INST_STORE_SCALAR4):
        opnd = static_cast<int>(JixGetUInt4AtPtr(pc + 1));
        pcAdjust = 5;
        goto doStoreScalar;

    INSTRUCTION(INST_STORE_SCALAR1):
        opnd = pc[1];
        pcAdjust = 2;
    doStoreScalar: {
        Var *varPtr = &compiledLocals[opnd];
        if (JIX_LIKELY(IsWritableSlot(varPtr))) {
            if (NEXT_IS_POP(pcAdjust)) {
                /* The variable takes over the stack's reference. */
                Jix_Obj *valuePtr = *tosPtr--;
                Jix_Obj *oldPtr = varPtr->value.objPtr;
                varPtr->value.objPtr = valuePtr;
                varPtr->flags = (varPtr->flags &
                                 ~(VAR_KIND_BITS | VAR_UNDEFINED)) |
                                VAR_SCALAR;
                if (oldPtr != nullptr) {
                    DecrRef(oldPtr);
                }
                pc += pcAdjust + 1;
                NEXT_INSTRUCTION();
            }
            StoreScalar(varPtr, *tosPtr);
            pc += pcAdjust;
            NEXT_INSTRUCTION();
        }
        WRITE_BACK();
        Jix_Obj *newPtr = JixSetIndexedScalar(interp, opnd, *tosPtr, 1);
        RELOAD();
        if (newPtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        Jix_IncrRefCount(newPtr);
        REPLACE_WITH_HELD(newPtr, 1, pcAdjust);
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_STORE_ARRAY4):
        opnd = static_cast<int>(JixGetUInt4AtPtr(pc + 1));
        pcAdjust = 5;
        goto doStoreArray;

    INSTRUCTION(INST_STORE_ARRAY1):
        opnd = pc[1];
        pcAdjust = 2;
    doStoreArray: {
        if (Jix_Obj **runSlotPtr = jixvar::PackedLocalStoreSlot(
                &compiledLocals[opnd], tosPtr[-1])) {
            /* An element of a packed array: the run takes the value. */
            Jix_Obj *valuePtr = *tosPtr;
            Jix_Obj *oldPtr = *runSlotPtr;
            if (oldPtr != valuePtr) {
                Jix_IncrRefCount(valuePtr);
                *runSlotPtr = valuePtr;
                if (oldPtr != nullptr) {
                    DecrRef(oldPtr);
                }
            }
            Jix_IncrRefCount(valuePtr);
            REPLACE_WITH_HELD(valuePtr, 2, pcAdjust);
            NEXT_INSTRUCTION();
        }
        WRITE_BACK();
        Jix_Obj *newPtr =
            JixSetElementOfIndexedArray(interp, opnd, tosPtr[-1], *tosPtr, 1);
        RELOAD();
        if (newPtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        Jix_IncrRefCount(newPtr);
        REPLACE_WITH_HELD(newPtr, 2, pcAdjust);
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_STORE_SCALAR_STK):
    INSTRUCTION(INST_STORE_STK): {
        WRITE_BACK();
        Jix_Obj *newPtr = Jix_ObjSetVar2(interp, tosPtr[-1], nullptr,
                                         *tosPtr, JIX_LEAVE_ERR_MSG);
        RELOAD();
        if (newPtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        Jix_IncrRefCount(newPtr);
        REPLACE_WITH_HELD(newPtr, 2, 1);
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_STORE_ARRAY_STK): {
        WRITE_BACK();
        Jix_Obj *newPtr = Jix_ObjSetVar2(interp, tosPtr[-2], tosPtr[-1],
                                         *tosPtr, JIX_LEAVE_ERR_MSG);
        RELOAD();
        if (newPtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        Jix_IncrRefCount(newPtr);
        REPLACE_WITH_HELD(newPtr, 3, 1);
        NEXT_INSTRUCTION();
    }

    /* ---- increments ---- */

    INSTRUCTION(INST_INCR_SCALAR1_IMM): {
        opnd = pc[1];
        intResult = JixGetInt1AtPtr(pc + 2);
        Jix_Obj *newPtr = IncrSlot(&compiledLocals[opnd], intResult);
        if (JIX_LIKELY(newPtr != nullptr)) {
            PUSH_RESULT(newPtr, 3);
            NEXT_INSTRUCTION();
        }
        WRITE_BACK();
        newPtr = JixIncrIndexedScalar(interp, opnd, intResult);
        RELOAD();
        if (newPtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        PUSH_RESULT(newPtr, 3);
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_INCR_SCALAR1):
    INSTRUCTION(INST_INCR_ARRAY1):
    INSTRUCTION(INST_INCR_SCALAR_STK):
    INSTRUCTION(INST_INCR_ARRAY_STK):
    INSTRUCTION(INST_INCR_STK): {
        /* The amount on top must be an integer. */
        Jix_Obj *amountPtr = *tosPtr;
        if (amountPtr->typePtr != &jixIntType) {
            WRITE_BACK();
            result = jixIntType.setFromAnyProc(interp, amountPtr);
            RELOAD();
            if (result != JIX_OK) {
                goto checkForCatch;
            }
        }
        intResult = amountPtr->internalRep.longValue;
        Jix_Obj *newPtr = nullptr;
        if (*pc == INST_INCR_SCALAR1) {
            opnd = pc[1];
            newPtr = IncrSlot(&compiledLocals[opnd], intResult);
            if (JIX_LIKELY(newPtr != nullptr)) {
                Jix_IncrRefCount(newPtr);
                REPLACE_WITH_HELD(newPtr, 1, 2);
                NEXT_INSTRUCTION();
            }
        }
        WRITE_BACK();
        switch (*pc) {
        case INST_INCR_SCALAR1:
            newPtr = JixIncrIndexedScalar(interp, pc[1], intResult);
            opnd = 1;
            pcAdjust = 2;
            break;
        case INST_INCR_ARRAY1:
            newPtr = JixIncrElementOfIndexedArray(interp, pc[1], tosPtr[-1],
                                                  intResult);
            opnd = 2;
            pcAdjust = 2;
            break;
        case INST_INCR_ARRAY_STK:
            newPtr = JixIncrVar2(interp, tosPtr[-2], tosPtr[-1], intResult,
                                 JIX_LEAVE_ERR_MSG);
            opnd = 3;
            pcAdjust = 1;
            break;
        default: /* incrScalarStk, incrStk */
            newPtr = IncrNamedVar(iPtr, tosPtr[-1], intResult);
            if (newPtr == nullptr) {
                newPtr = JixIncrVar2(interp, tosPtr[-1], nullptr, intResult,
                                     JIX_LEAVE_ERR_MSG);
            }
            opnd = 2;
            pcAdjust = 1;
            break;
        }
        RELOAD();
        if (newPtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        Jix_IncrRefCount(newPtr);
        REPLACE_WITH_HELD(newPtr, opnd, pcAdjust);
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_INCR_ARRAY1_IMM):
    INSTRUCTION(INST_INCR_SCALAR_STK_IMM):
    INSTRUCTION(INST_INCR_ARRAY_STK_IMM):
    INSTRUCTION(INST_INCR_STK_IMM): {
        Jix_Obj *newPtr;
        WRITE_BACK();
        switch (*pc) {
        case INST_INCR_ARRAY1_IMM:
            newPtr = JixIncrElementOfIndexedArray(
                interp, pc[1], *tosPtr, JixGetInt1AtPtr(pc + 2));
            opnd = 1;
            pcAdjust = 3;
            break;
        case INST_INCR_ARRAY_STK_IMM:
            newPtr = JixIncrVar2(interp, tosPtr[-1], *tosPtr,
                                 JixGetInt1AtPtr(pc + 1), JIX_LEAVE_ERR_MSG);
            opnd = 2;
            pcAdjust = 2;
            break;
        default: /* incrScalarStkImm, incrStkImm */
            newPtr = IncrNamedVar(iPtr, *tosPtr, JixGetInt1AtPtr(pc + 1));
            if (newPtr == nullptr) {
                newPtr = JixIncrVar2(interp, *tosPtr, nullptr,
                                     JixGetInt1AtPtr(pc + 1),
                                     JIX_LEAVE_ERR_MSG);
            }
            opnd = 1;
            pcAdjust = 2;
            break;
        }
        RELOAD();
        if (newPtr == nullptr) {
            result = JIX_ERROR;
            goto checkForCatch;
        }
        Jix_IncrRefCount(newPtr);
        REPLACE_WITH_HELD(newPtr, opnd, pcAdjust);
        NEXT_INSTRUCTION();
    }

    /* ---- jumps ---- */

    INSTRUCTION(INST_JUMP1):
        opnd = JixGetInt1AtPtr(pc + 1);
        goto jump;

    INSTRUCTION(INST_JUMP4):
        opnd = JixGetInt4AtPtr(pc + 1);
        goto jump;

#if JIX_COMPUTED_GOTO
    /* The jumps of the table in use while no limit is set anywhere: every
     * call that may set one chooses the table again. */
    L_jump1Unchecked:
        pc += JixGetInt1AtPtr(pc + 1);
        NEXT_INSTRUCTION();

    L_jump4Unchecked:
        pc += JixGetInt4AtPtr(pc + 1);
        NEXT_INSTRUCTION();
#endif

    INSTRUCTION(INST_JUMP_TRUE1):
    INSTRUCTION(INST_JUMP_TRUE4):
    INSTRUCTION(INST_JUMP_FALSE1):
    INSTRUCTION(INST_JUMP_FALSE4): {
        Jix_Obj *valuePtr = *tosPtr;
        int truth;
        if (valuePtr->typePtr == &jixIntType) {
            truth = valuePtr->internalRep.longValue != 0;
        } else if (valuePtr->typePtr == &jixDoubleType) {
            truth = valuePtr->internalRep.doubleValue != 0.0;
        } else {
            WRITE_BACK();
            result = Jix_GetBooleanFromObj(interp, valuePtr, &truth);
            RELOAD();
            if (result != JIX_OK) {
                goto checkForCatch;
            }
        }
        DROP_TOP();
        cmpValue = truth;
        goto conditionalJump;
    }

    /* ---- operators ---- */

#define INT_BINARY_OP(op, expr)                                                \
    INSTRUCTION(op) : {                                                        \
        Jix_Obj *b = tosPtr[0];                                                \
        Jix_Obj *a = tosPtr[-1];                                               \
        if (JIX_LIKELY(a->typePtr == &jixIntType &&                            \
                       b->typePtr == &jixIntType)) {                           \
            long i = a->internalRep.longValue;                                 \
            long j = b->internalRep.longValue;                                 \
            (void)i;                                                           \
            (void)j;                                                           \
            expr;                                                              \
            goto placeIntResult;                                               \
        }                                                                      \
        goto binaryOperator;                                                   \
    }

#define COMPARE_OP(op)                                                         \
    INSTRUCTION(op) : {                                                        \
        Jix_Obj *b = tosPtr[0];                                                \
        Jix_Obj *a = tosPtr[-1];                                               \
        if (JIX_LIKELY(a->typePtr == &jixIntType &&                            \
                       b->typePtr == &jixIntType)) {                           \
            cmpValue = CompareLongs(op, a->internalRep.longValue,              \
                                    b->internalRep.longValue);                 \
            goto compareResult;                                                \
        }                                                                      \
        goto binaryOperator;                                                   \
    }

    INT_BINARY_OP(INST_ADD, intResult = AddWrap(i, j))
    INT_BINARY_OP(INST_SUB, intResult = SubWrap(i, j))
    INT_BINARY_OP(INST_MULT, intResult = MulWrap(i, j))
    INT_BINARY_OP(INST_BITOR, intResult = i | j)
    INT_BINARY_OP(INST_BITXOR, intResult = i ^ j)
    INT_BINARY_OP(INST_BITAND, intResult = i & j)
    INT_BINARY_OP(INST_LSHIFT, intResult = ShiftLeft(i, j))
    INT_BINARY_OP(INST_RSHIFT, intResult = ShiftRight(i, j))
    INT_BINARY_OP(INST_DIV, if (j == 0) goto binaryOperator;
                  intResult = FloorDiv(i, j))
    INT_BINARY_OP(INST_MOD, if (j == 0) goto binaryOperator;
                  intResult = FloorMod(i, j))
    COMPARE_OP(INST_EQ)
    COMPARE_OP(INST_NEQ)
    COMPARE_OP(INST_LT)
    COMPARE_OP(INST_GT)
    COMPARE_OP(INST_LE)
    COMPARE_OP(INST_GE)

    INT_BINARY_OP(INST_LOR, intResult = (i != 0) || (j != 0))
    INT_BINARY_OP(INST_LAND, intResult = (i != 0) && (j != 0))

    INSTRUCTION(INST_UPLUS):
    INSTRUCTION(INST_UMINUS):
    INSTRUCTION(INST_BITNOT):
    INSTRUCTION(INST_LNOT): {
        Jix_Obj *valuePtr = *tosPtr;
        if (valuePtr->typePtr == &jixIntType && *pc != INST_UPLUS) {
            long i = valuePtr->internalRep.longValue;
            intResult = (*pc == INST_UMINUS) ? NegWrap(i)
                        : (*pc == INST_BITNOT) ? ~i
                                               : (i == 0);
            if (valuePtr->refCount < 2) {
                SetIntInPlace(valuePtr, intResult);
            } else {
                Jix_Obj *newPtr = NewIntObj(intResult);
                Jix_IncrRefCount(newPtr);
                *tosPtr = newPtr;
                DecrRef(valuePtr);
            }
            pc++;
            NEXT_INSTRUCTION();
        }
        WRITE_BACK();
        result = ExecUnaryOperator(interp, eePtr, pc);
        RELOAD();
        if (result != JIX_OK) {
            goto checkForCatch;
        }
        pc++;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_TRY_CVT_TO_NUMERIC): {
        Jix_Obj *valuePtr = *tosPtr;
        if (valuePtr->bytes == nullptr &&
            (valuePtr->typePtr == &jixIntType ||
             (valuePtr->typePtr == &jixDoubleType &&
              !isinf(valuePtr->internalRep.doubleValue) &&
              !isnan(valuePtr->internalRep.doubleValue)))) {
            pc++; /* already a number in canonical form */
            NEXT_INSTRUCTION();
        }
        WRITE_BACK();
        result = ExecTryCvtToNumeric(interp, eePtr);
        RELOAD();
        if (result != JIX_OK) {
            goto checkForCatch;
        }
        pc++;
        NEXT_INSTRUCTION();
    }

    /* ---- math functions ---- */

    INSTRUCTION(INST_CALL_BUILTIN_FUNC1): {
        int index = pc[1];
        if (index >= JIX_NUM_BUILTIN_MATH_FUNCS) {
            Jix_Panic("JixExecuteByteCode: unrecognized builtin function "
                      "code %d",
                      index);
            Jix_ResetResult(interp);
            result = JIX_ERROR;
            goto checkForCatch;
        }
        WRITE_BACK();
        jixMathInProgress++;
        result = jixBuiltinFuncTable[index].proc(
            interp, eePtr, jixBuiltinFuncTable[index].clientData);
        jixMathInProgress--;
        RELOAD();
        if (result != JIX_OK) {
            goto checkForCatch;
        }
        pc += 2;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_CALL_FUNC1): {
        int n = pc[1];
        WRITE_BACK();
        jixMathInProgress++;
        result = ExprCallMathFunc(interp, eePtr, n, tosPtr - n + 1);
        jixMathInProgress--;
        RELOAD();
        if (result != JIX_OK) {
            goto checkForCatch;
        }
        pc += 2;
        NEXT_INSTRUCTION();
    }

    /* ---- loops and catches ---- */

    INSTRUCTION(INST_BREAK):
    INSTRUCTION(INST_CONTINUE):
        ResetResult(iPtr);
        result = (*pc == INST_BREAK) ? JIX_BREAK : JIX_CONTINUE;
        fromCommand = false;
        goto breakOrContinue;

    INSTRUCTION(INST_FOREACH_START4): {
        auto *infoPtr = static_cast<ForeachInfo *>(
            codePtr->auxDataArrayPtr[JixGetUInt4AtPtr(pc + 1)].clientData);
        Var *iterVarPtr = &compiledLocals[infoPtr->loopCtTemp];
        Jix_Obj *oldPtr = iterVarPtr->value.objPtr;
        if (oldPtr != nullptr && !Jix_IsShared(oldPtr)) {
            Jix_SetLongObj(oldPtr, -1);
        } else {
            Jix_Obj *newPtr = NewIntObj(-1);
            Jix_IncrRefCount(newPtr);
            iterVarPtr->value.objPtr = newPtr;
            if (oldPtr != nullptr) {
                DecrRef(oldPtr);
            }
        }
        JixSetVarScalar(iterVarPtr);
        JixSetVarDefined(iterVarPtr);
        pc += 5;
        NEXT_INSTRUCTION();
    }

    INSTRUCTION(INST_FOREACH_STEP4): {
        auto *infoPtr = static_cast<ForeachInfo *>(
            codePtr->auxDataArrayPtr[JixGetUInt4AtPtr(pc + 1)].clientData);
        Var *iterVarPtr = &compiledLocals[infoPtr->loopCtTemp];
        Jix_Obj *counterPtr = iterVarPtr->value.objPtr;
        long iteration;
        if (counterPtr != nullptr && counterPtr->typePtr == &jixIntType &&
            !Jix_IsShared(counterPtr)) {
            iteration = counterPtr->internalRep.longValue + 1;
            SetIntInPlace(counterPtr, iteration);
        } else {
            iteration = (counterPtr != nullptr &&
                         counterPtr->typePtr == &jixIntType)
                            ? counterPtr->internalRep.longValue + 1
                            : 0;
            Jix_Obj *newPtr = NewIntObj(iteration);
            Jix_IncrRefCount(newPtr);
            iterVarPtr->value.objPtr = newPtr;
            if (counterPtr != nullptr) {
                DecrRef(counterPtr);
            }
        }
        int numLists = infoPtr->numLists;
        bool continueLoop = false;
        WRITE_BACK();
        for (int j = 0; j < numLists; j++) {
            Jix_Obj *listPtr =
                compiledLocals[infoPtr->firstValueTemp + j].value.objPtr;
            int listLength = 0;
            if (listPtr != nullptr &&
                Jix_ListObjLength(interp, listPtr, &listLength) != JIX_OK) {
                RELOAD();
                result = JIX_ERROR;
                goto checkForCatch;
            }
            long numVars = infoPtr->varLists[j]->numVars;
            if ((long long)listLength > (long long)iteration * numVars) {
                continueLoop = true;
            }
        }
        if (continueLoop) {
            for (int j = 0; j < numLists; j++) {
                ForeachVarGroup *groupPtr = infoPtr->varLists[j];
                Jix_Obj *listPtr =
                    compiledLocals[infoPtr->firstValueTemp + j].value.objPtr;
                for (int v = 0; v < groupPtr->numVars; v++) {
                    /* Fetched anew each time: a trace may have changed
                     * the list's internal form. */
                    int count = 0;
                    Jix_Obj **elements = nullptr;
                    if (listPtr != nullptr &&
                        Jix_ListObjGetElements(interp, listPtr, &count,
                                               &elements) != JIX_OK) {
                        RELOAD();
                        result = JIX_ERROR;
                        goto checkForCatch;
                    }
                    long long index =
                        (long long)iteration * groupPtr->numVars + v;
                    Jix_Obj *valuePtr =
                        (index < count) ? elements[index] : Jix_NewObj();
                    int varIndex = groupPtr->varIndexes[v];
                    Var *varPtr = &compiledLocals[varIndex];
                    if (IsWritableSlot(varPtr)) {
                        StoreScalar(varPtr, valuePtr);
                        continue;
                    }
                    Jix_IncrRefCount(valuePtr);
                    Jix_Obj *setPtr =
                        JixSetIndexedScalar(interp, varIndex, valuePtr, 1);
                    DecrRef(valuePtr);
                    if (setPtr == nullptr) {
                        RELOAD();
                        result = JIX_ERROR;
                        goto checkForCatch;
                    }
                }
            }
        }
        RELOAD();
        cmpValue = continueLoop;
        pc += 4; /* the fused jump below advances past the opcode */
        goto pushOrJump;
    }

    INSTRUCTION(INST_BEGIN_CATCH4):
        if (JIX_UNLIKELY(imagePtr->catchTop + 1 >= imagePtr->catchCapacity)) {
            int newCapacity = 2 * imagePtr->catchCapacity;
            auto *newPtr = reinterpret_cast<int *>(Jix_Alloc(
                static_cast<unsigned>((size_t)newCapacity * sizeof(int))));
            memcpy(newPtr, imagePtr->catchStackPtr, (size_t)imagePtr->catchCapacity * sizeof(int));
            if (imagePtr->catchStackPtr != imagePtr->catchSpace) {
                Jix_Free(reinterpret_cast<char *>(imagePtr->catchStackPtr));
            }
            imagePtr->catchStackPtr = newPtr;
            imagePtr->catchCapacity = newCapacity;
        }
        imagePtr->catchStackPtr[++imagePtr->catchTop] = STACK_TOP();
        pc += 5;
        NEXT_INSTRUCTION();

    INSTRUCTION(INST_END_CATCH):
        if (imagePtr->catchTop >= 0) {
            imagePtr->catchTop--;
        }
        result = JIX_OK;
        pc++;
        NEXT_INSTRUCTION();

    INSTRUCTION(INST_PUSH_RESULT):
        PUSH(Jix_GetObjResult(interp));
        pc++;
        NEXT_INSTRUCTION();

    INSTRUCTION(INST_PUSH_RETURN_CODE):
        PUSH(NewIntObj(result));
        pc++;
        NEXT_INSTRUCTION();

    INSTRUCTION(INST_RETURN_STK):
        /* `return value` compiled: the command's effects, then its code
         * JIX_RETURN unwinds to a catch or out of the body. Like every
         * command, it fails once the interpreter is deleted. */
        if (JIX_UNLIKELY(iPtr->flags & DELETED)) {
            goto interpDeleted;
        }
        ReturnValue(iPtr, *tosPtr);
        DROP_TOP();
        result = JIX_RETURN;
        /* A pc inside a catch range has passed its beginCatch4 and not yet
         * its endCatch: with none open, no range can take the return. */
        if (imagePtr->catchTop < 0) {
            goto abnormalReturn;
        }
        goto checkForCatch;

    BAD_INSTRUCTION:
        Jix_Panic("JixExecuteByteCode: unrecognized opCode %u",
                  static_cast<unsigned>(*pc));
        result = JIX_ERROR;
        goto abnormalReturn;

#if JIX_COMPUTED_GOTO
    }
#else
    }
#endif

    /* ------------------------------------------------------------------
     * Shared tails of the instructions.
     */

commandDone:
    /* The command of the invoke at pc completed with result. */
    if (JIX_UNLIKELY(Jix_AsyncReady())) {
        result = Jix_AsyncInvoke(interp, result);
    }
    RELOAD();
    if (JIX_UNLIKELY(*iPtr->result != '\0')) {
        (void)Jix_GetObjResult(interp);
    }
    for (Jix_Obj **wordPtr = tosPtr, **endPtr = tosPtr - objc;
         wordPtr > endPtr; wordPtr--) {
        DecrRef(*wordPtr);
    }
    tosPtr -= objc;
    if (JIX_LIKELY(result == JIX_OK)) {
        PUSH_RESULT(iPtr->objResultPtr, pcAdjust);
        NEXT_INSTRUCTION();
    }
    if (result == JIX_BREAK || result == JIX_CONTINUE) {
        fromCommand = true;
        goto breakOrContinue;
    }
    goto checkForCatch;

beginProcCall: {
    /*
     * The invoke at pc calls the procedure callProcPtr, whose body runs
     * in this loop when it can: the words stay on the stack below the
     * body's entry depth (the frame's objv), as they would for the
     * command.
     */
    auto *calleePtr = static_cast<ExecImage *>(TakeCallRecord(
        eePtr, CallRecordSize(callProcPtr->numCompiledLocals)));
    ByteCode *bodyCodePtr = jixproc::BeginCall(
        iPtr, callProcPtr, &calleePtr->frame, CallSlots(calleePtr), objc,
        tosPtr - objc + 1, &calleePtr->oldCount);
    if (JIX_UNLIKELY(bodyCodePtr == nullptr)) {
        /* Anything unusual: the command's own procedure. */
        GiveBackCallRecord(eePtr, calleePtr);
        result = JixObjInterpProc(callProcPtr, interp, objc,
                                  tosPtr - objc + 1);
        goto commandDone;
    }
    /* The caller's image, as the call's end will want it. */
    imagePtr->codePtr = codePtr;
    imagePtr->compiledLocals = compiledLocals;
    imagePtr->initStackTop = initStackTop;
    calleePtr->outerPtr = imagePtr;
    calleePtr->resumePc = pc;
    calleePtr->objc = objc;
    calleePtr->pcAdjust = pcAdjust;
    calleePtr->codePtr = bodyCodePtr;
    StartCatchStack(calleePtr);
    imagePtr = calleePtr;
    codePtr = bodyCodePtr;
    compiledLocals = CallSlots(calleePtr);
    literals = codePtr->objArrayPtr;
    initStackTop = STACK_TOP();
    if (JIX_UNLIKELY(initStackTop + codePtr->maxStackDepth >
                     eePtr->stackEnd)) {
        WRITE_BACK();
        while (initStackTop + codePtr->maxStackDepth > eePtr->stackEnd) {
            GrowEvaluationStack(eePtr);
        }
        RELOAD();
    }
    pc = codePtr->codeStart;
    result = JIX_OK;
    NEXT_INSTRUCTION();
}

placeIntResult: {
    /*
     * Two integer operands: the result replaces a, b is dropped. An
     * operand only the stack holds takes the result in place; b is the
     * one when a is a variable's value and b was computed.
     */
    Jix_Obj *b = *tosPtr--;
    Jix_Obj *a = *tosPtr;
    if (a->refCount < 2) {
        a->internalRep.longValue = intResult;
        DropStringRep(a);
    } else if (b->refCount < 2) {
        b->internalRep.longValue = intResult;
        DropStringRep(b);
        *tosPtr = b;
        DecrRef(a);
        pc++;
        NEXT_INSTRUCTION();
    } else {
        Jix_Obj *newPtr = NewIntObj(intResult);
        Jix_IncrRefCount(newPtr);
        *tosPtr = newPtr;
        DecrRef(a);
    }
    DecrRef(b);
    pc++;
    NEXT_INSTRUCTION();
}

compareResult: {
    /* Two integers compared: cmpValue is 0 or 1. */
    DROP_TOP();
    DROP_TOP();
    goto pushOrJump;
}

pushOrJump:
    /*
     * cmpValue is the truth produced by the instruction at pc. A
     * following conditional jump takes it directly instead of through a
     * value on the stack (but not while every instruction is traced).
     */
    if (JIX_LIKELY(!TracingInstructions())) {
        unsigned char next = pc[1];
        if (next >= INST_JUMP_TRUE1 && next <= INST_JUMP_FALSE4) {
            pc++;
            goto conditionalJump;
        }
    }
    PUSH(NewIntObj(cmpValue));
    pc++;
    NEXT_INSTRUCTION();

conditionalJump:
    /* pc is at a jumpTrue/jumpFalse whose operand is cmpValue. */
    switch (*pc) {
    case INST_JUMP_FALSE1:
        opnd = cmpValue ? 2 : JixGetInt1AtPtr(pc + 1);
        break;
    case INST_JUMP_TRUE1:
        opnd = cmpValue ? JixGetInt1AtPtr(pc + 1) : 2;
        break;
    case INST_JUMP_FALSE4:
        opnd = cmpValue ? 5 : JixGetInt4AtPtr(pc + 1);
        break;
    default: /* INST_JUMP_TRUE4 */
        opnd = cmpValue ? JixGetInt4AtPtr(pc + 1) : 5;
        break;
    }

jump:
    /* A backward jump is a loop iteration: a step of the resource limits,
     * checked out of the way. */
    if (JIX_UNLIKELY(opnd < 0) && JIX_UNLIKELY(jixLimitsActive)) {
        goto limitsAtJump;
    }
    pc += opnd;
    NEXT_INSTRUCTION();

limitsAtJump:
    WRITE_BACK();
    result = JixLimitCheck(interp);
    RELOAD();
    if (result != JIX_OK) {
        goto checkForCatch;
    }
    pc += opnd;
    NEXT_INSTRUCTION();

binaryOperator:
    WRITE_BACK();
    result = ExecBinaryOperator(interp, eePtr, pc);
    RELOAD();
    if (result != JIX_OK) {
        goto checkForCatch;
    }
    pc++;
    NEXT_INSTRUCTION();

breakOrContinue:
    /* result is JIX_BREAK or JIX_CONTINUE raised at pc. */
    rangePtr = FindEnclosingRange(pc, 0, codePtr);
    if (rangePtr == nullptr) {
        goto abnormalReturn;
    }
    if (rangePtr->type == CATCH_EXCEPTION_RANGE) {
        goto processCatch;
    }
    if (rangePtr->type != LOOP_EXCEPTION_RANGE) {
        if (fromCommand) {
            Jix_Panic("JixExecuteByteCode: bad ExceptionRange type\n");
        } else {
            Jix_Panic("JixExecuteByteCode: unrecognized ExceptionRange type "
                      "%d\n",
                      rangePtr->type);
        }
        goto abnormalReturn;
    }
    {
        int target = (result == JIX_BREAK) ? rangePtr->breakOffset
                                           : rangePtr->continueOffset;
        if (target == -1) {
            goto checkForCatch; /* a continue the loop has no target for */
        }
        if (STACK_TOP() != initStackTop) {
            int depth = DepthAtOffset(codePtr, target);
            if (depth >= 0) {
                while (STACK_TOP() > initStackTop + depth) {
                    DROP_TOP();
                }
            }
        }
        result = JIX_OK;
        pc = codePtr->codeStart + target;
        NEXT_INSTRUCTION();
    }

interpDeleted:
    /* A command, compiled or not, fails once its interpreter is deleted. */
    WRITE_BACK();
    SetDeletedError(interp);
    RELOAD();
    result = JIX_ERROR;

checkForCatch:
    if (result == JIX_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        WRITE_BACK();
        LogErrorAtPc(iPtr, codePtr, pc);
        RELOAD();
    }
    if (codePtr->numExceptRanges == 0) {
        goto abnormalReturn;
    }
    rangePtr = FindEnclosingRange(pc, 1, codePtr);
    if (rangePtr == nullptr) {
        goto abnormalReturn;
    }

processCatch: {
    int depth = (imagePtr->catchTop >= 0) ? imagePtr->catchStackPtr[imagePtr->catchTop] : initStackTop;
    while (STACK_TOP() > depth) {
        DROP_TOP();
    }
    pc = codePtr->codeStart + rangePtr->catchOffset;
    NEXT_INSTRUCTION();
}

abnormalReturn:
    while (STACK_TOP() > initStackTop) {
        DROP_TOP();
    }

finish:
    EndCatchStack(imagePtr);
    eePtr->stackTop = initStackTop;
    if (imagePtr->outerPtr != nullptr) {
        /* A procedure body run in the loop: its call ends, and the
         * caller's invoke completes. */
        ExecImage *endedPtr = imagePtr;
        result = jixproc::EndCall(iPtr, &endedPtr->frame, codePtr, result,
                                  endedPtr->oldCount);
        imagePtr = endedPtr->outerPtr;
        pc = endedPtr->resumePc;
        objc = endedPtr->objc;
        pcAdjust = endedPtr->pcAdjust;
        GiveBackCallRecord(eePtr, endedPtr);
        codePtr = imagePtr->codePtr;
        compiledLocals = imagePtr->compiledLocals;
        literals = codePtr->objArrayPtr;
        initStackTop = imagePtr->initStackTop;
        goto commandDone;
    }
    if (initStackTop < 0) {
        FreeRetiredStacks(eePtr);
        FreeSpareCallChunks(eePtr);
    }
    return result;

#undef STACK_TOP
#undef WRITE_BACK
#undef RELOAD
#undef PUSH
#undef DROP_TOP
#undef NEXT_IS_POP
#undef PUSH_RESULT
#undef REPLACE_WITH_HELD
#undef INSTRUCTION
#undef BAD_INSTRUCTION
#undef NEXT_INSTRUCTION
#undef SELECT_DISPATCH
#undef INT_BINARY_OP
#undef COMPARE_OP
}

} // extern "C"
