/*
 * jixInt.h --
 *
 *	What every folder of the core shares beyond the public interface: the
 *	private interpreter record and its flags, the one cast between it and
 *	the public handle, the allocator's internal entry points, invariant
 *	checks, and the few attributes the hot paths use. Everything else
 *	belongs to a folder, which offers it to the rest of the core in its
 *	public headers (see doc/walls.md); a file includes what it uses.
 *
 *	Nothing declared with JIX_INTERNAL is exported from the library: the
 *	build hides every symbol that jix.h does not export. The test programs
 *	link the core's objects directly to reach them.
 */

#ifndef JIX_INT_H
#define JIX_INT_H

#include "jix.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

/* Functions of the core outside the public interface: never exported. */
#define JIX_INTERNAL extern

#if defined(__GNUC__)
#define JIX_LIKELY(x) __builtin_expect(!!(x), 1)
#define JIX_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define JIX_NOINLINE __attribute__((noinline))
#define JIX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define JIX_LIKELY(x) (x)
#define JIX_UNLIKELY(x) (x)
#define JIX_NOINLINE
#define JIX_ALWAYS_INLINE inline
#endif

/*
 * Invariants: JIX_ASSERT(cond) stops the process through the panic
 * routine, naming the condition and where it failed, when cond is false.
 * Checked in debug and sanitizer builds (JIX_ASSERTIONS); in release
 * builds the condition is not evaluated at all, so it must not have
 * effects the code relies on.
 */
#ifdef __cplusplus
extern "C" {
[[noreturn]] JIX_INTERNAL void JixAssertFailed(const char *condition,
                                               const char *file, int line);
}
#endif
#if defined(JIX_ASSERTIONS)
#define JIX_ASSERT(cond)                                                       \
    (JIX_LIKELY(cond) ? (void)0 : JixAssertFailed(#cond, __FILE__, __LINE__))
#else
#define JIX_ASSERT(cond) ((void)0)
#endif

/*
 * Memory: the core allocates and frees with Jix_Alloc, Jix_Realloc and
 * Jix_Free (jix.h), which stop the process when memory runs out. Where an
 * allocation that fails must become an error message instead (a size a
 * script asked for), JixpAlloc and JixpRealloc answer NULL. The short
 * forms in jix.h are for extensions only.
 */
#if defined(BUILD_jixcore)
#undef ckalloc
#undef ckfree
#undef ckrealloc
#if defined(__GNUC__)
#pragma GCC poison ckalloc ckfree ckrealloc
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

JIX_INTERNAL char *JixpAlloc(unsigned int size);
JIX_INTERNAL char *JixpRealloc(char *ptr, unsigned int size);
JIX_INTERNAL void JixpFree(char *ptr);

/* ------------------------------------------------------------------------
 * Records that the interpreter refers to; each folder defines its own.
 */

typedef struct Namespace Namespace;           /* vars/jixNamespace.h */
typedef struct CallFrame CallFrame;           /* vars/jixProc.h */
typedef struct Proc Proc;                     /* vars/jixProc.h */
typedef struct Var Var;                       /* vars/jixVar.h */
typedef struct ActiveVarTrace ActiveVarTrace; /* vars/jixVar.h */
typedef struct ResolverScheme ResolverScheme; /* vars/jixNamespace.h */
typedef struct Command Command;               /* interp/jixInterp.h */
typedef struct Trace Trace;                   /* interp/jixInterp.h */
typedef struct ExecEnv ExecEnv;               /* compile/jixCompile.h */
typedef struct LiteralEntry LiteralEntry;     /* compile/jixCompile.h */
typedef void *Jix_Handle;                     /* interp/jixInterp.h */

/*
 * The literal table: shared literal values of compiled scripts. The
 * interpreter embeds one, hence here; compile/jixLiteral.cpp owns it.
 */
typedef struct LiteralTable {
    LiteralEntry **buckets;   /* staticBuckets until the table grows */
    LiteralEntry *staticBuckets[JIX_SMALL_HASH_TABLE];
    int numBuckets;           /* a power of two */
    int numEntries;
    int rebuildSize;          /* grow when numEntries reaches this */
    int mask;                 /* numBuckets - 1 */
} LiteralTable;

/* ------------------------------------------------------------------------
 * The interpreter record. The first three fields are those of Jix_Interp
 * and are read by extensions; their order, and that of the rest, is part
 * of the binary interface.
 */

typedef struct Interp {
    char *result;            /* the string result: resultSpace, or freeProc's */
    Jix_FreeProc *freeProc;  /* how result is released; 0 when static */
    int errorLine;           /* line, in its script, of the failed command */
    void *stubTable;         /* the public stub table handed to extensions */
    Jix_Handle handle;       /* reads NULL once the record has been freed */
    Namespace *globalNs;     /* root of the namespace tree; never NULL */
    Jix_HashTable *hiddenCommands; /* hidden commands; NULL until the first */
    ClientData interpInfo;   /* master and child bookkeeping */
    Jix_HashTable mathFuncs; /* name -> MathFunc (interp/jixInterp.h) */
    int numLevels;           /* nesting depth of the evaluations running */
    int maxNestingDepth;     /* an evaluation deeper than this fails */
    CallFrame *framePtr;     /* innermost procedure call; NULL: global level */
    CallFrame *varFramePtr;  /* frame whose variables are used; NULL: global */
    ActiveVarTrace *activeTracePtr; /* variable trace dispatches running */
    int returnCode;          /* completion that `return -code` asked for */
    char *returnErrorInfo;   /* pending -errorinfo of a return (owned) */
    char *returnErrorCode;   /* pending -errorcode of a return (owned) */
    char *appendResult;      /* buffer of string-result appends (owned) */
    int appendAvl;           /* its capacity */
    int appendUsed;          /* bytes used in it */
    Jix_HashTable packageTable; /* packages known to this interpreter */
    char *packageUnknown;    /* the `package unknown` script (owned) */
    int cmdCount;            /* command procedure calls made so far */
    int evalFlags;           /* one-shot flags of the next evaluation */
    int termOffset;          /* just past the last command of the last script */
    LiteralTable literalTable; /* shared literals of compiled scripts */
    int compileEpoch;        /* bytecode of an older epoch is recompiled */
    Proc *compiledProcPtr;   /* procedure being compiled, or NULL */
    ResolverScheme *resolverPtr; /* interpreter-wide resolvers, newest first */
    char *scriptFile;        /* file being sourced, or NULL */
    int flags;               /* DELETED, ERR_IN_PROGRESS, ... (below) */
    long randSeed;           /* of rand(); set once RAND_SEED_INITIALIZED */
    Trace *tracePtr;         /* command traces, newest first */
    Jix_HashTable *assocData; /* associated data; NULL until the first */
    ExecEnv *execEnvPtr;     /* the bytecode engine's operand stack */
    Jix_Obj *emptyObjPtr;    /* an empty value, held: what a destroyed
                              * variable reads as during its traces */
    char resultSpace[JIX_RESULT_SIZE + 1]; /* short string results */
    Jix_Obj *objResultPtr;   /* the object result, held; never NULL */
} Interp;

/* Interpreter flags. */
#define DELETED 0x001                  /* no new commands; evaluations fail */
#define ERR_IN_PROGRESS 0x002          /* errorInfo is being built */
#define ERR_ALREADY_LOGGED 0x004       /* this error is in errorInfo already */
#define ERROR_CODE_SET 0x008           /* errorCode set for this error */
#define EXPR_INITIALIZED 0x010         /* the math functions are registered */
#define DONT_COMPILE_CMDS_INLINE 0x020 /* command traces exist */
#define RAND_SEED_INITIALIZED 0x040    /* randSeed is set */
#define SAFE_INTERP 0x080              /* a safe interpreter */
#define USE_EVAL_DIRECT 0x100          /* never compile: evaluate directly */

/* One-shot evaluation flags (evalFlags). */
#define JIX_BRACKET_TERM 1
#define JIX_ALLOW_EXCEPTIONS 4

#ifdef __cplusplus
}

/* The private record behind a public interpreter handle, and back. */
inline Interp *AsInterp(Jix_Interp *interp) {
    return reinterpret_cast<Interp *>(interp);
}
inline Jix_Interp *AsPublic(Interp *iPtr) {
    return reinterpret_cast<Jix_Interp *>(iPtr);
}
#endif

/* Numbers are 32-bit two's complement on every build. */
static inline long JixWrap32(long long v) {
    return (long)(int32_t)(uint32_t)(unsigned long long)v;
}

#endif /* JIX_INT_H */
