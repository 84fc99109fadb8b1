/*
 * jixCompile.h --
 *
 *	What the compile folder offers the rest of the core: the records of
 *	the bytecode compiler and the execution engine:
 *	the instruction set (opcode numbers, descriptor table, operand
 *	encoding), the ByteCode image and its command-location map, exception
 *	ranges, aux data, the CompileEnv that every compiler emits into, the
 *	forward-jump fixups, the literal table entries, the execution
 *	environment and the entry points that tie them together.
 *
 *	Notes for the other parts of the core:
 *	- The ByteCode record, CommandLocation encoding, ExceptionRange and
 *	  ForeachInfo layouts are shared with the precompiled-image loader,
 *	  which builds images field by field: never reorder their fields.
 *	- Emitters: call JixEmitInst/JixEmitInst1/JixEmitInst4 (or the pair
 *	  choosers JixEmitInstUInt and JixEmitPush); they grow the code array.
 *	  Operands are big-endian; the 1-byte form is used when the operand is
 *	  at most 255.
 *	- Every compile step sets envPtr->maxStackDepth to the depth its own
 *	  code needs; callers combine the figures.
 *	- A compile procedure returns JIX_OK (one value left on the stack),
 *	  JIX_COMPILE_AS_INVOKE (nothing emitted) or an error code.
 */

#ifndef JIX_COMPILE_H
#define JIX_COMPILE_H

#include "jixInt.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The execution-trace level (jix_traceExec): 0 off, 1 procedure calls, 2 also
 * commands, 3 also instructions. */
extern int jixTraceExecLevel;

/* A compile procedure declines to compile the command inline. */
#define JIX_COMPILE_AS_INVOKE 5

/* ------------------------------------------------------------------------
 * The instruction set.
 */

/* Operand kinds (stored in the descriptor table). */
typedef enum InstOperandType {
    OPERAND_NONE = 0,
    OPERAND_INT1 = 1,  /* one signed byte */
    OPERAND_INT4 = 2,  /* four bytes, signed, big-endian */
    OPERAND_UINT1 = 3, /* one unsigned byte */
    OPERAND_UINT4 = 4  /* four bytes, unsigned, big-endian */
} InstOperandType;

#define JIX_MAX_INSTRUCTION_OPERANDS 2

/*
 * X(enumName, "name", bytes, numOperands, operand1Kind, operand2Kind),
 * in opcode order from 0.
 */
#define JIX_INSTRUCTION_LIST(X)                                               \
    X(INST_DONE, "done", 1, 0, OPERAND_NONE, OPERAND_NONE)                    \
    X(INST_PUSH1, "push1", 2, 1, OPERAND_UINT1, OPERAND_NONE)                 \
    X(INST_PUSH4, "push4", 5, 1, OPERAND_UINT4, OPERAND_NONE)                 \
    X(INST_POP, "pop", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_DUP, "dup", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_CONCAT1, "concat1", 2, 1, OPERAND_UINT1, OPERAND_NONE)             \
    X(INST_INVOKE_STK1, "invokeStk1", 2, 1, OPERAND_UINT1, OPERAND_NONE)      \
    X(INST_INVOKE_STK4, "invokeStk4", 5, 1, OPERAND_UINT4, OPERAND_NONE)      \
    X(INST_EVAL_STK, "evalStk", 1, 0, OPERAND_NONE, OPERAND_NONE)             \
    X(INST_EXPR_STK, "exprStk", 1, 0, OPERAND_NONE, OPERAND_NONE)             \
    X(INST_LOAD_SCALAR1, "loadScalar1", 2, 1, OPERAND_UINT1, OPERAND_NONE)    \
    X(INST_LOAD_SCALAR4, "loadScalar4", 5, 1, OPERAND_UINT4, OPERAND_NONE)    \
    X(INST_LOAD_SCALAR_STK, "loadScalarStk", 1, 0, OPERAND_NONE,              \
      OPERAND_NONE)                                                           \
    X(INST_LOAD_ARRAY1, "loadArray1", 2, 1, OPERAND_UINT1, OPERAND_NONE)      \
    X(INST_LOAD_ARRAY4, "loadArray4", 5, 1, OPERAND_UINT4, OPERAND_NONE)      \
    X(INST_LOAD_ARRAY_STK, "loadArrayStk", 1, 0, OPERAND_NONE, OPERAND_NONE)  \
    X(INST_LOAD_STK, "loadStk", 1, 0, OPERAND_NONE, OPERAND_NONE)             \
    X(INST_STORE_SCALAR1, "storeScalar1", 2, 1, OPERAND_UINT1, OPERAND_NONE)  \
    X(INST_STORE_SCALAR4, "storeScalar4", 5, 1, OPERAND_UINT4, OPERAND_NONE)  \
    X(INST_STORE_SCALAR_STK, "storeScalarStk", 1, 0, OPERAND_NONE,            \
      OPERAND_NONE)                                                           \
    X(INST_STORE_ARRAY1, "storeArray1", 2, 1, OPERAND_UINT1, OPERAND_NONE)    \
    X(INST_STORE_ARRAY4, "storeArray4", 5, 1, OPERAND_UINT4, OPERAND_NONE)    \
    X(INST_STORE_ARRAY_STK, "storeArrayStk", 1, 0, OPERAND_NONE,              \
      OPERAND_NONE)                                                           \
    X(INST_STORE_STK, "storeStk", 1, 0, OPERAND_NONE, OPERAND_NONE)           \
    X(INST_INCR_SCALAR1, "incrScalar1", 2, 1, OPERAND_UINT1, OPERAND_NONE)    \
    X(INST_INCR_SCALAR_STK, "incrScalarStk", 1, 0, OPERAND_NONE,              \
      OPERAND_NONE)                                                           \
    X(INST_INCR_ARRAY1, "incrArray1", 2, 1, OPERAND_UINT1, OPERAND_NONE)      \
    X(INST_INCR_ARRAY_STK, "incrArrayStk", 1, 0, OPERAND_NONE, OPERAND_NONE)  \
    X(INST_INCR_STK, "incrStk", 1, 0, OPERAND_NONE, OPERAND_NONE)             \
    X(INST_INCR_SCALAR1_IMM, "incrScalar1Imm", 3, 2, OPERAND_UINT1,           \
      OPERAND_INT1)                                                           \
    X(INST_INCR_SCALAR_STK_IMM, "incrScalarStkImm", 2, 1, OPERAND_INT1,       \
      OPERAND_NONE)                                                           \
    X(INST_INCR_ARRAY1_IMM, "incrArray1Imm", 3, 2, OPERAND_UINT1,             \
      OPERAND_INT1)                                                           \
    X(INST_INCR_ARRAY_STK_IMM, "incrArrayStkImm", 2, 1, OPERAND_INT1,         \
      OPERAND_NONE)                                                           \
    X(INST_INCR_STK_IMM, "incrStkImm", 2, 1, OPERAND_INT1, OPERAND_NONE)      \
    X(INST_JUMP1, "jump1", 2, 1, OPERAND_INT1, OPERAND_NONE)                  \
    X(INST_JUMP4, "jump4", 5, 1, OPERAND_INT4, OPERAND_NONE)                  \
    X(INST_JUMP_TRUE1, "jumpTrue1", 2, 1, OPERAND_INT1, OPERAND_NONE)         \
    X(INST_JUMP_TRUE4, "jumpTrue4", 5, 1, OPERAND_INT4, OPERAND_NONE)         \
    X(INST_JUMP_FALSE1, "jumpFalse1", 2, 1, OPERAND_INT1, OPERAND_NONE)       \
    X(INST_JUMP_FALSE4, "jumpFalse4", 5, 1, OPERAND_INT4, OPERAND_NONE)       \
    X(INST_LOR, "lor", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_LAND, "land", 1, 0, OPERAND_NONE, OPERAND_NONE)                    \
    X(INST_BITOR, "bitor", 1, 0, OPERAND_NONE, OPERAND_NONE)                  \
    X(INST_BITXOR, "bitxor", 1, 0, OPERAND_NONE, OPERAND_NONE)                \
    X(INST_BITAND, "bitand", 1, 0, OPERAND_NONE, OPERAND_NONE)                \
    X(INST_EQ, "eq", 1, 0, OPERAND_NONE, OPERAND_NONE)                        \
    X(INST_NEQ, "neq", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_LT, "lt", 1, 0, OPERAND_NONE, OPERAND_NONE)                        \
    X(INST_GT, "gt", 1, 0, OPERAND_NONE, OPERAND_NONE)                        \
    X(INST_LE, "le", 1, 0, OPERAND_NONE, OPERAND_NONE)                        \
    X(INST_GE, "ge", 1, 0, OPERAND_NONE, OPERAND_NONE)                        \
    X(INST_LSHIFT, "lshift", 1, 0, OPERAND_NONE, OPERAND_NONE)                \
    X(INST_RSHIFT, "rshift", 1, 0, OPERAND_NONE, OPERAND_NONE)                \
    X(INST_ADD, "add", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_SUB, "sub", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_MULT, "mult", 1, 0, OPERAND_NONE, OPERAND_NONE)                    \
    X(INST_DIV, "div", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_MOD, "mod", 1, 0, OPERAND_NONE, OPERAND_NONE)                      \
    X(INST_UPLUS, "uplus", 1, 0, OPERAND_NONE, OPERAND_NONE)                  \
    X(INST_UMINUS, "uminus", 1, 0, OPERAND_NONE, OPERAND_NONE)                \
    X(INST_BITNOT, "bitnot", 1, 0, OPERAND_NONE, OPERAND_NONE)                \
    X(INST_LNOT, "not", 1, 0, OPERAND_NONE, OPERAND_NONE)                     \
    X(INST_CALL_BUILTIN_FUNC1, "callBuiltinFunc1", 2, 1, OPERAND_UINT1,       \
      OPERAND_NONE)                                                           \
    X(INST_CALL_FUNC1, "callFunc1", 2, 1, OPERAND_UINT1, OPERAND_NONE)        \
    X(INST_TRY_CVT_TO_NUMERIC, "tryCvtToNumeric", 1, 0, OPERAND_NONE,         \
      OPERAND_NONE)                                                           \
    X(INST_BREAK, "break", 1, 0, OPERAND_NONE, OPERAND_NONE)                  \
    X(INST_CONTINUE, "continue", 1, 0, OPERAND_NONE, OPERAND_NONE)            \
    X(INST_FOREACH_START4, "foreach_start4", 5, 1, OPERAND_UINT4,             \
      OPERAND_NONE)                                                           \
    X(INST_FOREACH_STEP4, "foreach_step4", 5, 1, OPERAND_UINT4, OPERAND_NONE) \
    X(INST_BEGIN_CATCH4, "beginCatch4", 5, 1, OPERAND_UINT4, OPERAND_NONE)    \
    X(INST_END_CATCH, "endCatch", 1, 0, OPERAND_NONE, OPERAND_NONE)           \
    X(INST_PUSH_RESULT, "pushResult", 1, 0, OPERAND_NONE, OPERAND_NONE)       \
    X(INST_PUSH_RETURN_CODE, "pushReturnCode", 1, 0, OPERAND_NONE,            \
      OPERAND_NONE)                                                           \
    X(INST_RETURN_STK, "returnStk", 1, 0, OPERAND_NONE, OPERAND_NONE)

enum JixOpcode {
#define JIX_OPCODE_ENUM(e, n, b, c, k1, k2) e,
    JIX_INSTRUCTION_LIST(JIX_OPCODE_ENUM)
#undef JIX_OPCODE_ENUM
    JIX_NUM_INSTRUCTIONS
};

#define LAST_INST_OPCODE (JIX_NUM_INSTRUCTIONS - 1)

/* One descriptor of the table JixGetInstructionTable returns. */
typedef struct InstructionDesc {
    const char *name; /* NULL in the closing descriptor */
    int numBytes;     /* including the opcode */
    int numOperands;
    InstOperandType opTypes[JIX_MAX_INSTRUCTION_OPERANDS];
} InstructionDesc;

/* Opcode sizes as constants, for emitters and the dispatch loop. */
#define JIX_INST_SIZE_1 1
#define JIX_INST_SIZE_2 2
#define JIX_INST_SIZE_5 5

/* ------------------------------------------------------------------------
 * Operand encoding: big-endian.
 */

static inline int JixGetInt1AtPtr(const unsigned char *p) {
    return (int)(signed char)p[0];
}
static inline unsigned int JixGetUInt1AtPtr(const unsigned char *p) {
    return p[0];
}
static inline unsigned int JixGetUInt4AtPtr(const unsigned char *p) {
    return ((unsigned int)p[0] << 24) | ((unsigned int)p[1] << 16) |
           ((unsigned int)p[2] << 8) | (unsigned int)p[3];
}
static inline int JixGetInt4AtPtr(const unsigned char *p) {
    return (int)(int32_t)JixGetUInt4AtPtr(p);
}
static inline void JixStoreInt1AtPtr(int i, unsigned char *p) {
    p[0] = (unsigned char)(i & 0xff);
}
static inline void JixStoreInt4AtPtr(int i, unsigned char *p) {
    unsigned int u = (unsigned int)i;
    p[0] = (unsigned char)(u >> 24);
    p[1] = (unsigned char)(u >> 16);
    p[2] = (unsigned char)(u >> 8);
    p[3] = (unsigned char)u;
}

/* ------------------------------------------------------------------------
 * Exception ranges.
 */

typedef enum ExceptionRangeType {
    LOOP_EXCEPTION_RANGE = 0,
    CATCH_EXCEPTION_RANGE = 1
} ExceptionRangeType;

/* Seven 32-bit fields; unset targets hold -1. */
typedef struct ExceptionRange {
    int type;           /* an ExceptionRangeType */
    int nestingLevel;   /* 1 for the outermost range */
    int codeOffset;     /* first covered instruction */
    int numCodeBytes;   /* covered bytes */
    int breakOffset;    /* loop ranges */
    int continueOffset; /* loop ranges; -1 when there is no target */
    int catchOffset;    /* catch ranges */
} ExceptionRange;

/* ------------------------------------------------------------------------
 * Aux data: typed records an image owns (for example loop descriptions).
 */

typedef ClientData(AuxDataDupProc)(ClientData clientData);
typedef void(AuxDataFreeProc)(ClientData clientData);

typedef struct AuxDataType {
    const char *name; /* registry key */
    AuxDataDupProc *dupProc;   /* may be NULL */
    AuxDataFreeProc *freeProc; /* may be NULL */
} AuxDataType;

typedef struct AuxData {
    AuxDataType *type;
    ClientData clientData;
} AuxData;

/* The loop variables of one value list of a foreach loop. */
typedef struct ForeachVarGroup {
    int numVars;
    int varIndexes[1]; /* really numVars compiled-local indices */
} ForeachVarGroup;

/* Aux data of type "ForeachInfo": one foreach loop. */
typedef struct ForeachInfo {
    int numLists;       /* number of value lists */
    int firstValueTemp; /* first temporary local holding a value list */
    int loopCtTemp;     /* temporary local holding the iteration counter */
    ForeachVarGroup *varLists[1]; /* really numLists */
} ForeachInfo;

static inline unsigned int JixForeachVarGroupSize(int numVars) {
    return (unsigned int)(offsetof(ForeachVarGroup, varIndexes) +
                          (size_t)(numVars > 0 ? numVars : 1) * sizeof(int));
}
static inline unsigned int JixForeachInfoSize(int numLists) {
    return (unsigned int)(offsetof(ForeachInfo, varLists) +
                          (size_t)(numLists > 0 ? numLists : 1) *
                              sizeof(ForeachVarGroup *));
}

extern AuxDataType jixForeachInfoType;

/* ------------------------------------------------------------------------
 * The bytecode image: one heap block holding the header, the code, the
 * literal pointers, the exception ranges, the aux data and the encoded
 * command map, in that order (code, literals and ranges each padded to a
 * multiple of 8 bytes).
 */

#define JIX_BYTECODE_PRECOMPILED 0x0001
/* Compiled from an expression (Jix_ExprObj): not a script to evaluate. */
#define JIX_BYTECODE_EXPRESSION 0x0002

typedef struct ByteCode {
    Jix_Handle interpHandle; /* preserved; reads NULL once the interp died */
    int compileEpoch;
    Namespace *nsPtr;
    int nsEpoch; /* the namespace's resolver epoch at compile time */
    int refCount;
    unsigned int flags;
    const char *source; /* not owned */
    Proc *procPtr;      /* not owned */
    int reserved;       /* never read; the loader sets 0 */
    int numCommands;
    int numSrcBytes;
    int numCodeBytes;
    int numLitObjects;
    int numExceptRanges;
    int numAuxDataItems;
    int numCmdLocBytes;
    int maxExceptDepth;
    int maxStackDepth;
    unsigned char *codeStart;
    Jix_Obj **objArrayPtr;
    ExceptionRange *exceptArrayPtr; /* NULL when there are none */
    AuxData *auxDataArrayPtr;       /* NULL when there are none */
    unsigned char *codeDeltaStart;
    unsigned char *codeLengthStart;
    unsigned char *srcDeltaStart;
    unsigned char *srcLengthStart;
} ByteCode;

/* The image held by a "bytecode" value. */
static inline ByteCode *JixByteCodeOf(const Jix_Obj *objPtr) {
    return (ByteCode *)objPtr->internalRep.otherValuePtr;
}

/* Where one command's code and source are (compile time only). */
typedef struct CommandLocation {
    int codeOffset;
    int numCodeBytes;
    int srcOffset;
    int numSrcBytes;
} CommandLocation;

/* ------------------------------------------------------------------------
 * Literals.
 */

struct LiteralEntry {
    LiteralEntry *nextPtr; /* same bucket (global or local table) */
    Jix_Obj *objPtr;
    int refCount; /* global: local uses; in a literal array: -1 */
};

/* ------------------------------------------------------------------------
 * The state of one compilation.
 */

#define COMPILEENV_INIT_CODE_BYTES 250
#define COMPILEENV_INIT_NUM_OBJECTS 60
#define COMPILEENV_INIT_EXCEPT_RANGES 5
#define COMPILEENV_INIT_CMD_MAP_SIZE 40
#define COMPILEENV_INIT_AUX_DATA_SIZE 5

typedef struct CompileEnv {
    Interp *iPtr;
    const char *source; /* not owned */
    int numSrcBytes;
    Proc *procPtr; /* the procedure being compiled, or NULL */
    int numCommands;
    int exceptDepth;
    int maxExceptDepth;
    int maxStackDepth;
    LiteralTable localLitTable;
    int exprIsJustVarRef;
    int exprIsComparison;
    unsigned char *codeStart;
    unsigned char *codeNext;
    unsigned char *codeEnd;
    int mallocedCodeArray;
    LiteralEntry *literalArrayPtr;
    int literalArrayNext;
    int literalArrayEnd;
    int mallocedLiteralArray;
    ExceptionRange *exceptArrayPtr;
    int exceptArrayNext;
    int exceptArrayEnd;
    int mallocedExceptArray;
    CommandLocation *cmdMapPtr;
    int cmdMapEnd;
    int mallocedCmdMap;
    AuxData *auxDataArrayPtr;
    int auxDataArrayNext;
    int auxDataArrayEnd;
    int mallocedAuxDataArray;
    unsigned char staticCodeSpace[COMPILEENV_INIT_CODE_BYTES];
    LiteralEntry staticLiteralSpace[COMPILEENV_INIT_NUM_OBJECTS];
    ExceptionRange staticExceptArraySpace[COMPILEENV_INIT_EXCEPT_RANGES];
    CommandLocation staticCmdMapSpace[COMPILEENV_INIT_CMD_MAP_SIZE];
    AuxData staticAuxDataArraySpace[COMPILEENV_INIT_AUX_DATA_SIZE];
    /* Where an if without else pushed its empty result as the last
     * instruction, or -1: a pop right after it makes the pair a jump. */
    int lastEmptyPushOffset;
} CompileEnv;

/* Offset of the next byte to be emitted. */
static inline int JixCurrCodeOffset(const CompileEnv *envPtr) {
    return (int)(envPtr->codeNext - envPtr->codeStart);
}

/* ------------------------------------------------------------------------
 * Forward jumps.
 */

typedef enum JixJumpType {
    JIX_UNCONDITIONAL_JUMP = 0,
    JIX_TRUE_JUMP = 1,
    JIX_FALSE_JUMP = 2
} JixJumpType;

typedef struct JumpFixup {
    JixJumpType jumpType;
    int codeOffset;  /* of the jump's opcode */
    int cmdIndex;    /* first command compiled after the jump */
    int exceptIndex; /* first exception range created after the jump */
} JumpFixup;

#define JUMPFIXUP_INIT_ENTRIES 10

/*
 * Pending forward jumps of one construct. Before using fixup[next], grow
 * the array when next has reached end (JixExpandJumpFixupArray).
 */
typedef struct JumpFixupArray {
    JumpFixup *fixup;
    int next;
    int end; /* last usable index */
    int mallocedArray;
    JumpFixup staticFixupSpace[JUMPFIXUP_INIT_ENTRIES];
} JumpFixupArray;

/* ------------------------------------------------------------------------
 * The execution environment: one operand stack per interpreter.
 */

struct ExecEnv {
    Jix_Obj **stackPtr;
    int stackTop; /* index of the top item, -1 when empty */
    int stackEnd; /* index of the last usable slot */
    /* Records of the procedure calls the engine runs in its own loop
     * (jixExecute.cpp). */
    struct ExecCallChunk *callChunkPtr;
};

/* ------------------------------------------------------------------------
 * Image, compile environment, ranges, aux data, fixups, printing.
 */

JIX_INTERNAL const InstructionDesc *JixGetInstructionTable(void);

JIX_INTERNAL void JixInitCompileEnv(Jix_Interp *interp, CompileEnv *envPtr,
                                    const char *string, int numBytes);
JIX_INTERNAL void JixFreeCompileEnv(CompileEnv *envPtr);
JIX_INTERNAL void JixExpandCodeArray(CompileEnv *envPtr);
JIX_INTERNAL int JixCreateExceptRange(ExceptionRangeType type,
                                      CompileEnv *envPtr);
JIX_INTERNAL int JixCreateAuxData(ClientData clientData,
                                  AuxDataType *typePtr, CompileEnv *envPtr);

JIX_INTERNAL void JixInitJumpFixupArray(JumpFixupArray *fixupArrayPtr);
JIX_INTERNAL void JixExpandJumpFixupArray(JumpFixupArray *fixupArrayPtr);
JIX_INTERNAL void JixFreeJumpFixupArray(JumpFixupArray *fixupArrayPtr);
JIX_INTERNAL void JixEmitForwardJump(CompileEnv *envPtr,
                                     JixJumpType jumpType,
                                     JumpFixup *jumpFixupPtr);
JIX_INTERNAL int JixFixupForwardJump(CompileEnv *envPtr,
                                     JumpFixup *jumpFixupPtr, int jumpDist,
                                     int distThreshold);

JIX_INTERNAL void JixRegisterAuxDataType(AuxDataType *typePtr);
JIX_INTERNAL AuxDataType *JixGetAuxDataType(const char *typeName);
JIX_INTERNAL void JixInitAuxDataTypeTable(void);
JIX_INTERNAL void JixFinalizeAuxDataTypeTable(void);

JIX_INTERNAL void JixInitByteCodeObj(Jix_Obj *objPtr, CompileEnv *envPtr);
JIX_INTERNAL void JixCleanupByteCode(ByteCode *codePtr);

JIX_INTERNAL void EnterCmdStartData(CompileEnv *envPtr, int cmdIndex,
                                    int srcOffset, int codeOffset);
JIX_INTERNAL void EnterCmdExtentData(CompileEnv *envPtr, int cmdIndex,
                                     int numSrcBytes, int numCodeBytes);
JIX_INTERNAL const char *FindCommandSourceForPc(const unsigned char *pc,
                                                ByteCode *codePtr,
                                                int *lengthPtr);
JIX_INTERNAL ExceptionRange *FindEnclosingRange(const unsigned char *pc,
                                                int catchOnly,
                                                ByteCode *codePtr);

JIX_INTERNAL int JixPrintInstruction(ByteCode *codePtr,
                                     const unsigned char *pc);
JIX_INTERNAL void JixPrintObject(FILE *outFile, Jix_Obj *objPtr,
                                 int maxChars);
JIX_INTERNAL void JixPrintSource(FILE *outFile, const char *string,
                                 int maxChars);
/* Prints a whole image (header, literals, ranges, commands, code). */
JIX_INTERNAL void JixPrintByteCodeObj(Jix_Interp *interp, Jix_Obj *objPtr);

/* Lowers the image's count and frees it at 0 or below. */
static inline void JixReleaseByteCode(ByteCode *codePtr) {
    if (--codePtr->refCount <= 0) {
        JixCleanupByteCode(codePtr);
    }
}

/* ------------------------------------------------------------------------
 * Emission helpers.
 */

/* Before the pop of a command's result: an empty result an if without
 * else has just pushed is not pushed at all (jixCompile.cpp). */
JIX_INTERNAL void JixDropEmptyResult(CompileEnv *envPtr);

static inline void JixEmitInst(unsigned char op, CompileEnv *envPtr) {
    if (envPtr->codeNext == envPtr->codeEnd) {
        JixExpandCodeArray(envPtr);
    }
    *envPtr->codeNext++ = op;
}

static inline void JixEmitInst1(unsigned char op, int operand,
                                CompileEnv *envPtr) {
    if (envPtr->codeNext + 2 > envPtr->codeEnd) {
        JixExpandCodeArray(envPtr);
    }
    envPtr->codeNext[0] = op;
    envPtr->codeNext[1] = (unsigned char)(operand & 0xff);
    envPtr->codeNext += 2;
}

static inline void JixEmitInst4(unsigned char op, int operand,
                                CompileEnv *envPtr) {
    if (envPtr->codeNext + 5 > envPtr->codeEnd) {
        JixExpandCodeArray(envPtr);
    }
    envPtr->codeNext[0] = op;
    JixStoreInt4AtPtr(operand, envPtr->codeNext + 1);
    envPtr->codeNext += 5;
}

/* The 1-byte form (op1) when the operand is at most 255, else op4. */
static inline void JixEmitInstUInt(unsigned char op1, unsigned char op4,
                                   int operand, CompileEnv *envPtr) {
    if ((unsigned int)operand <= 255) {
        JixEmitInst1(op1, operand, envPtr);
    } else {
        JixEmitInst4(op4, operand, envPtr);
    }
}

/* Push literal #litIndex. */
static inline void JixEmitPush(int litIndex, CompileEnv *envPtr) {
    JixEmitInstUInt(INST_PUSH1, INST_PUSH4, litIndex, envPtr);
}

/* ------------------------------------------------------------------------
 * Literals.
 */

JIX_INTERNAL void JixInitLiteralTable(LiteralTable *tablePtr);
JIX_INTERNAL void JixDeleteLiteralTable(Jix_Interp *interp,
                                        LiteralTable *tablePtr);
JIX_INTERNAL int JixRegisterLiteral(CompileEnv *envPtr, char *bytes,
                                    int length, int onHeap);
JIX_INTERNAL int JixAddLiteralObj(CompileEnv *envPtr, Jix_Obj *objPtr,
                                  LiteralEntry **litPtrPtr);
JIX_INTERNAL LiteralEntry *JixLookupLiteralEntry(Jix_Interp *interp,
                                                 Jix_Obj *objPtr);
JIX_INTERNAL void JixHideLiteral(Jix_Interp *interp, CompileEnv *envPtr,
                                 int index);
JIX_INTERNAL void JixReleaseLiteral(Jix_Interp *interp, Jix_Obj *objPtr);

/* Registers and pushes a literal text (a common pair in compilers). */
static inline void JixEmitPushLiteral(const char *bytes, int length,
                                      CompileEnv *envPtr) {
    JixEmitPush(JixRegisterLiteral(envPtr, (char *)bytes, length, 0),
                envPtr);
}

/* ------------------------------------------------------------------------
 * Script compilation.
 */

typedef int(JixCompileHookProc)(Jix_Interp *interp, CompileEnv *envPtr,
                                ClientData clientData);

[[nodiscard]]
JIX_INTERNAL int JixSetByteCodeFromAny(Jix_Interp *interp, Jix_Obj *objPtr,
                                       JixCompileHookProc *hookProc,
                                       ClientData clientData);
[[nodiscard]]
JIX_INTERNAL int JixCompileScript(Jix_Interp *interp, const char *script,
                                  int numBytes, int nested,
                                  CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileTokens(Jix_Interp *interp, Jix_Token *tokenPtr,
                                  int count, CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileCmdWord(Jix_Interp *interp, Jix_Token *tokenPtr,
                                   int count, CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileExprWords(Jix_Interp *interp,
                                     Jix_Token *tokenPtr, int numWords,
                                     CompileEnv *envPtr);
JIX_INTERNAL int JixFindCompiledLocal(const char *name, int nameBytes,
                                      int create, int flags, Proc *procPtr);
[[nodiscard]]
JIX_INTERNAL int JixProcCompileProc(Jix_Interp *interp, Proc *procPtr,
                                    Jix_Obj *bodyPtr, Namespace *nsPtr,
                                    const char *description,
                                    const char *procName);

/* Process-wide compile trace level (linked to jix_traceCompile). */
JIX_INTERNAL int JixCompileTraceLevel(void);

/* The expression compiler. */
[[nodiscard]]
JIX_INTERNAL int JixCompileExpr(Jix_Interp *interp, const char *script,
                                int numBytes, CompileEnv *envPtr);

/*
 * Math functions as the engine calls them (jixMathFuncs.cpp).
 * callBuiltinFunc1 i: check i < JIX_NUM_BUILTIN_MATH_FUNCS, write the stack
 * top back into the ExecEnv, ++jixMathInProgress, call
 * jixBuiltinFuncTable[i].proc(interp, eePtr, jixBuiltinFuncTable[i]
 * .clientData), --jixMathInProgress, reload the stack. The procedure pops
 * its arguments (the last one on top) and pushes its result.
 * callFunc1 n: the same around ExprCallMathFunc(interp, eePtr, n, objv)
 * with objv the top n slots (name first); it pops them and pushes the
 * result. On failure a built-in has popped its arguments and
 * ExprCallMathFunc has left its words: the engine unwinds what remains.
 */
typedef int(JixBuiltinMathProc)(Jix_Interp *interp, ExecEnv *eePtr,
                                ClientData clientData);

typedef struct BuiltinMathFunction {
    const char *name; /* NULL in the closing row */
    int numArgs;
    int argTypes[JIX_MAX_MATH_ARGS];
    JixBuiltinMathProc *proc;
    ClientData clientData; /* the C library function of a wrapper */
} BuiltinMathFunction;

#define JIX_NUM_BUILTIN_MATH_FUNCS 25

/* The built-in functions in index order, closed by a row with NULL name. */
extern const BuiltinMathFunction jixBuiltinFuncTable[];

/* Math functions running now (one thread runs the core). */
extern int jixMathInProgress;

JIX_INTERNAL int JixMathInProgress(void);
[[nodiscard]]
JIX_INTERNAL int ExprCallMathFunc(Jix_Interp *interp, ExecEnv *eePtr,
                                  int objc, Jix_Obj **objv);
/* Registers the built-in math functions in table order (Jix_CreateInterp). */
JIX_INTERNAL void JixRegisterBuiltinMathFuncs(Jix_Interp *interp);

/*
 * Jix_ExprObj past its shortcuts: compiles the value unless it holds an
 * expression image valid here, runs it, and on success hands back the
 * value (with a reference) leaving the earlier result in place.
 */
[[nodiscard]]
JIX_INTERNAL int JixEvalExprObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                Jix_Obj **resultPtrPtr);

/*
 * Inline compilers of control commands (jixCompCmds.cpp), the compile
 * column of the built-in command table.
 */
[[nodiscard]]
JIX_INTERNAL int JixCompileBreakCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                    CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileCatchCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                    CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileContinueCmd(Jix_Interp *interp,
                                       Jix_Parse *parsePtr,
                                       CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileExprCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                   CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileForCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                  CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileForeachCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                      CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileGlobalCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                     CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileIfCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                 CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileIncrCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                   CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileReturnCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                     CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileSetCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                  CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileUpvarCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                    CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileVariableCmd(Jix_Interp *interp,
                                       Jix_Parse *parsePtr,
                                       CompileEnv *envPtr);
[[nodiscard]]
JIX_INTERNAL int JixCompileWhileCmd(Jix_Interp *interp, Jix_Parse *parsePtr,
                                    CompileEnv *envPtr);

/* ------------------------------------------------------------------------
 * Command names cached in values ("cmdName").
 */

extern Jix_ObjType jixCmdNameType;

JIX_INTERNAL Jix_Command Jix_GetCommandFromObj(Jix_Interp *interp,
                                               Jix_Obj *objPtr);
JIX_INTERNAL void JixSetCmdNameObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                   Command *cmdPtr);

/* ------------------------------------------------------------------------
 * The execution engine.
 */

/* The value type of compiled scripts (jixCompileTypes.cpp). */
extern Jix_ObjType jixByteCodeType;

/* Process finalisation of the compiler's and the engine's tables. */
JIX_INTERNAL void JixFinalizeCompilation(void);
JIX_INTERNAL void JixFinalizeExecution(void);

JIX_INTERNAL ExecEnv *JixCreateExecEnv(Jix_Interp *interp);
JIX_INTERNAL void JixDeleteExecEnv(ExecEnv *eePtr);
[[nodiscard]]
JIX_INTERNAL int JixExecuteByteCode(Jix_Interp *interp, ByteCode *codePtr);

#ifdef __cplusplus
}
#endif

#endif /* JIX_COMPILE_H */
