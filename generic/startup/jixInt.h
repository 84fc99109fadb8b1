/*
 * jixInt.h --
 *
 *	Declarations shared by the files of the core that are not part of the
 *	public interface: the private interpreter record, internal but
 *	exported helpers (prefix Jix), and small inline helpers used on hot
 *	paths. Each subsystem with records of its own keeps them in a private
 *	header next to its sources; this file pulls those in.
 */

#ifndef JIX_INT_H
#define JIX_INT_H

#include "jix.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Functions exported for the shells, loader and tests but not public. */
#define JIX_INTERNAL JIX_EXTERN

/* ------------------------------------------------------------------------
 * Records of later subsystems that the interpreter refers to.
 */

typedef struct Namespace Namespace;
typedef struct CallFrame CallFrame;
typedef struct Proc Proc;
typedef struct Command Command;
typedef struct ExecEnv ExecEnv;
typedef struct ResolverScheme ResolverScheme;
typedef struct Trace Trace;
typedef struct ActiveVarTrace ActiveVarTrace;
typedef struct Var Var;
typedef struct LiteralEntry LiteralEntry;
typedef void *Jix_Handle;

/* The literal table: shared literal values of compiled scripts. */
typedef struct LiteralTable {
    LiteralEntry **buckets;
    LiteralEntry *staticBuckets[JIX_SMALL_HASH_TABLE];
    int numBuckets;
    int numEntries;
    int rebuildSize;
    int mask;
} LiteralTable;

/* ------------------------------------------------------------------------
 * The interpreter record. The first three fields are those of Jix_Interp.
 */

typedef struct Interp {
    char *result;
    Jix_FreeProc *freeProc;
    int errorLine;
    void *stubTable;
    Jix_Handle handle;
    Namespace *globalNs;
    Jix_HashTable *hiddenCommands;
    ClientData interpInfo;
    Jix_HashTable mathFuncs;
    int numLevels;
    int maxNestingDepth;
    CallFrame *framePtr;
    CallFrame *varFramePtr;
    ActiveVarTrace *activeTracePtr;
    int returnCode;
    char *returnErrorInfo;
    char *returnErrorCode;
    char *appendResult;
    int appendAvl;
    int appendUsed;
    Jix_HashTable packageTable;
    char *packageUnknown;
    int cmdCount;
    int evalFlags;
    int termOffset;
    LiteralTable literalTable;
    int compileEpoch;
    Proc *compiledProcPtr;
    ResolverScheme *resolverPtr;
    char *scriptFile;
    int flags;
    long randSeed;
    Trace *tracePtr;
    Jix_HashTable *assocData;
    ExecEnv *execEnvPtr;
    Jix_Obj *emptyObjPtr;
    char resultSpace[JIX_RESULT_SIZE + 1];
    Jix_Obj *objResultPtr;
} Interp;

/* Interpreter flags. */
#define DELETED 0x001
#define ERR_IN_PROGRESS 0x002
#define ERR_ALREADY_LOGGED 0x004
#define ERROR_CODE_SET 0x008
#define EXPR_INITIALIZED 0x010
#define DONT_COMPILE_CMDS_INLINE 0x020
#define RAND_SEED_INITIALIZED 0x040
#define SAFE_INTERP 0x080
#define USE_EVAL_DIRECT 0x100

/* One-shot evaluation flags. */
#define JIX_BRACKET_TERM 1
#define JIX_ALLOW_EXCEPTIONS 4

JIX_INTERNAL void JixTransferResult(Jix_Interp *sourceInterp, int result,
                                    Jix_Interp *targetInterp);

/* ------------------------------------------------------------------------
 * Values (object cells, simple types, strings).
 */

extern JIX_STORAGE_CLASS char *jixEmptyStringRep;

extern Jix_ObjType jixBooleanType;
extern Jix_ObjType jixDoubleType;
extern Jix_ObjType jixIntType;
extern Jix_ObjType jixStringType;
extern Jix_ObjType jixListType;
extern Jix_ObjType jixByteArrayType;
extern Jix_ObjType jixByteCodeType;
extern Jix_ObjType jixProcBodyType;
extern Jix_ObjType jixIndexType;

JIX_INTERNAL void JixInitObjSubsystem(void);
JIX_INTERNAL void JixFinalizeCompExecEnv(void);
JIX_INTERNAL void JixFinalizeCompilation(void);
JIX_INTERNAL void JixFinalizeExecution(void);
/* Registers the built-in math functions in table order (Jix_CreateInterp). */
JIX_INTERNAL void JixRegisterBuiltinMathFuncs(Jix_Interp *interp);

/*
 * Inline forms used inside the core. The free list of cells is process
 * wide; these skip a call on the hottest path.
 */
JIX_INTERNAL Jix_Obj *jixObjsFreeList;

/* Numbers are 32-bit two's complement on every build. */
static inline long JixWrap32(long long v) {
    return (long)(int32_t)(uint32_t)(unsigned long long)v;
}

JIX_INTERNAL int JixFormatInt(char *buffer, long n);
JIX_INTERNAL int JixLooksLikeInt(const char *bytes, int length);
JIX_INTERNAL int JixGetIntForIndex(Jix_Interp *interp, Jix_Obj *objPtr,
                                   int endValue, int *indexPtr);
JIX_INTERNAL int JixNeedSpace(const char *start, const char *end);
JIX_INTERNAL void JixExprFloatError(Jix_Interp *interp, double value);

/*
 * Precision of reals as text: process wide, changed through the trace on
 * jix_precision. JixSetPrecision checks and installs a new precision text;
 * it returns NULL or a static error message.
 */
JIX_INTERNAL const char *JixGetPrecisionString(void);
JIX_INTERNAL const char *JixSetPrecision(const char *value);

/* ------------------------------------------------------------------------
 * Lists.
 */

#define USE_BRACES 2
#define BRACES_UNMATCHED 4

typedef struct List {
    int maxElemCount;
    int elemCount;
    Jix_Obj **elements;
} List;

JIX_INTERNAL int JixFindElement(Jix_Interp *interp, const char *list,
                                int listLength, const char **elementPtr,
                                const char **nextPtr, int *sizePtr,
                                int *bracePtr);
JIX_INTERNAL int JixCopyAndCollapse(int count, const char *src, char *dst);

/* ------------------------------------------------------------------------
 * Strings.
 */

typedef struct String {
    int numChars;
    unsigned int allocated;
    unsigned int uallocated;
    Jix_UniChar unicode[2];
} String;

/* ------------------------------------------------------------------------
 * The parser.
 */

#define JIX_TYPE_NORMAL 0
#define JIX_TYPE_SPACE 0x1
#define JIX_TYPE_COMMAND_END 0x2
#define JIX_TYPE_SUBS 0x4
#define JIX_TYPE_QUOTE 0x8
#define JIX_TYPE_CLOSE_PAREN 0x10
#define JIX_TYPE_CLOSE_BRACK 0x20
#define JIX_TYPE_BRACE 0x40

extern JIX_STORAGE_CLASS const unsigned char jixTypeTable[256];
#define CHAR_TYPE(c) (jixTypeTable[(unsigned char)(c)])

JIX_INTERNAL void JixExpandTokenArray(Jix_Parse *parsePtr);
JIX_INTERNAL int JixObjCommandComplete(Jix_Obj *objPtr);
JIX_INTERNAL int JixIsLocalScalar(const char *src, int len);

/* ------------------------------------------------------------------------
 * Memory.
 */

JIX_INTERNAL char *JixpAlloc(unsigned int size);
JIX_INTERNAL char *JixpRealloc(char *ptr, unsigned int size);
JIX_INTERNAL void JixpFree(char *ptr);
JIX_INTERNAL void JixInitAlloc(void);
JIX_INTERNAL void JixFinalizeAllocSubsystem(void);
JIX_INTERNAL void JixFinalizeMemorySubsystem(void);
JIX_INTERNAL void JixDumpMemoryInfo(void *outFile);

#ifdef __cplusplus
}
#endif

/* Private records of the subsystems, each owned by its own header. */
#include "interp/jixInterpInt.h"
#include "vars/jixNamespaceInt.h"
#include "vars/jixProcInt.h"
#include "vars/jixVarInt.h"
#include "compile/jixCompileInt.h"
#include "io/jixEncodingInt.h"
#include "io/jixIOInt.h"
#include "startup/jixStartupInt.h"

#endif /* JIX_INT_H */
