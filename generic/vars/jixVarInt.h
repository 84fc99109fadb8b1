/*
 * jixVarInt.h --
 *
 *	Private records of the variable store: the Var record and its flag
 *	bits, registered traces, the chain of trace dispatches in progress,
 *	array searches, and the entry points shared by the variable files
 *	(jixVar.cpp, jixTrace.cpp, jixLink.cpp, jixPrecTrace.cpp) and the
 *	variable commands (jixVarCmds.cpp, jixTraceCmd.cpp).
 *
 *	Notes for the other parts of the core:
 *	- Global variables live in the global namespace's `variables` table.
 *	  The interpreter creates the global namespace before it sets any
 *	  variable, and tears it down (JixTeardownNamespace, which calls
 *	  JixDeleteVars) when deleted.
 *	- JixDeleteVars deletes the hash table but does not free its memory
 *	  (namespaces embed theirs; frames free their varTable themselves).
 *	- `info exists` uses JixVarTraceExists and tests only VAR_UNDEFINED
 *	  of the answer: a missing element created for the read traces is
 *	  released again, and a stand-in undefined record is returned for it,
 *	  so the answer must not be kept or changed.
 *	- Compiled code reaches slots with the Indexed entry points below:
 *	  they index the current variable frame's compiledLocals directly.
 *	- Jix_CreateInterp installs the precision trace with
 *	      Jix_TraceVar2(interp, "jix_precision", NULL,
 *	                    JIX_GLOBAL_ONLY | JIX_TRACE_READS |
 *	                    JIX_TRACE_WRITES | JIX_TRACE_UNSETS,
 *	                    JixPrecTraceProc, NULL);
 *	- Frames: JixInitCompiledLocals fills compiledLocals[i] with
 *	  value.objPtr = NULL, name = the CompiledLocal's name, ns = NULL,
 *	  entry = NULL, refCount = 0, traces = NULL, searches = NULL and
 *	  flags = the CompiledLocal's flags | VAR_UNDEFINED; Jix_PopCallFrame
 *	  calls JixDeleteVars on varTable (then frees it) and
 *	  JixDeleteCompiledLocalVars on the slots.
 */

#ifndef JIX_VAR_INT_H
#define JIX_VAR_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VarTrace VarTrace;
typedef struct ArraySearch ArraySearch;

/*
 * One variable. Which member of `value` is live is told by the kind bit:
 * VAR_SCALAR (objPtr, may be NULL), VAR_ARRAY (tablePtr, the element
 * table, owned), VAR_LINK (linkPtr, the target).
 */
struct Var {
    union {
        Jix_Obj *objPtr;
        Jix_HashTable *tablePtr;
        Var *linkPtr;
    } value;
    char *name;
    Namespace *ns;
    Jix_HashEntry *entry;
    int refCount;
    VarTrace *traces;
    ArraySearch *searches;
    int flags;
};

#define VAR_SCALAR 0x1
#define VAR_ARRAY 0x2
#define VAR_LINK 0x4
#define VAR_UNDEFINED 0x8
#define VAR_IN_HASHTABLE 0x10
#define VAR_TRACE_ACTIVE 0x20
#define VAR_ARRAY_ELEMENT 0x40
#define VAR_NAMESPACE_VAR 0x80
#define VAR_ARGUMENT 0x100
#define VAR_TEMPORARY 0x200
#define VAR_RESOLVED 0x400
/*
 * Set whenever `traces` is not NULL (and cleared, at the latest, when the
 * last trace goes), so that the engine's fast paths test one word.
 */
#define VAR_TRACED 0x800

#define VAR_KIND_BITS (VAR_SCALAR | VAR_ARRAY | VAR_LINK)

static inline int JixIsVarScalar(const Var *varPtr) {
    return (varPtr->flags & VAR_SCALAR) != 0;
}
static inline int JixIsVarArray(const Var *varPtr) {
    return (varPtr->flags & VAR_ARRAY) != 0;
}
static inline int JixIsVarLink(const Var *varPtr) {
    return (varPtr->flags & VAR_LINK) != 0;
}
static inline int JixIsVarUndefined(const Var *varPtr) {
    return (varPtr->flags & VAR_UNDEFINED) != 0;
}
static inline int JixIsVarArrayElement(const Var *varPtr) {
    return (varPtr->flags & VAR_ARRAY_ELEMENT) != 0;
}
static inline void JixSetVarScalar(Var *varPtr) {
    varPtr->flags = (varPtr->flags & ~VAR_KIND_BITS) | VAR_SCALAR;
}
static inline void JixSetVarArray(Var *varPtr) {
    varPtr->flags = (varPtr->flags & ~VAR_KIND_BITS) | VAR_ARRAY;
}
static inline void JixSetVarLink(Var *varPtr) {
    varPtr->flags = (varPtr->flags & ~VAR_KIND_BITS) | VAR_LINK;
}
static inline void JixSetVarDefined(Var *varPtr) {
    varPtr->flags &= ~VAR_UNDEFINED;
}
static inline void JixSetVarUndefined(Var *varPtr) {
    varPtr->flags |= VAR_UNDEFINED;
}

/* One registered trace; a variable's list is newest first. */
struct VarTrace {
    Jix_VarTraceProc *proc;
    ClientData clientData;
    int flags;
    VarTrace *next;
};

/* The trace kinds a VarTrace keeps of its caller's flags. */
#define JIX_TRACE_KIND_MASK                                                    \
    (JIX_TRACE_READS | JIX_TRACE_WRITES | JIX_TRACE_UNSETS | JIX_TRACE_ARRAY)

/*
 * One dispatch in progress, on the interpreter's activeTracePtr chain.
 * Whoever frees a VarTrace moves nextTrace past it first.
 */
struct ActiveVarTrace {
    Var *var;
    ActiveVarTrace *next;
    VarTrace *nextTrace;
};

/* One `array startsearch` in progress; an array's list is newest first. */
struct ArraySearch {
    int id;
    Var *var;
    Jix_HashSearch search;
    Jix_HashEntry *nextEntry;
    ArraySearch *next;
};

/* ------------------------------------------------------------------------
 * Entry points exported for the rest of the core and for extensions.
 */

JIX_INTERNAL Var *JixLookupVar(Jix_Interp *interp, const char *part1,
                               const char *part2, int flags, const char *msg,
                               int createPart1, int createPart2,
                               Var **arrayPtrPtr);
JIX_INTERNAL Jix_Obj *JixIncrVar2(Jix_Interp *interp, Jix_Obj *part1Ptr,
                                  Jix_Obj *part2Ptr, long incrAmount,
                                  int flags);
JIX_INTERNAL Var *JixVarTraceExists(Jix_Interp *interp, const char *varName);
JIX_INTERNAL void JixDeleteVars(Interp *iPtr, Jix_HashTable *tablePtr);
JIX_INTERNAL void JixDeleteCompiledLocalVars(Interp *iPtr, CallFrame *framePtr);
JIX_INTERNAL int JixArraySet(Jix_Interp *interp, Jix_Obj *arrayNameObj,
                             Jix_Obj *arrayElemObj);

/* Compiled-local slots of the current variable frame, by index. */
JIX_INTERNAL Jix_Obj *JixGetIndexedScalar(Jix_Interp *interp, int localIndex,
                                          int leaveErrorMsg);
JIX_INTERNAL Jix_Obj *JixGetElementOfIndexedArray(Jix_Interp *interp,
                                                  int localIndex,
                                                  Jix_Obj *elemPtr,
                                                  int leaveErrorMsg);
JIX_INTERNAL Jix_Obj *JixSetIndexedScalar(Jix_Interp *interp, int localIndex,
                                          Jix_Obj *newValuePtr,
                                          int leaveErrorMsg);
JIX_INTERNAL Jix_Obj *JixSetElementOfIndexedArray(Jix_Interp *interp,
                                                  int localIndex,
                                                  Jix_Obj *elemPtr,
                                                  Jix_Obj *newValuePtr,
                                                  int leaveErrorMsg);
JIX_INTERNAL Jix_Obj *JixIncrIndexedScalar(Jix_Interp *interp, int localIndex,
                                           long incrAmount);
JIX_INTERNAL Jix_Obj *JixIncrElementOfIndexedArray(Jix_Interp *interp,
                                                   int localIndex,
                                                   Jix_Obj *elemPtr,
                                                   long incrAmount);

/* The trace on jix_precision that keeps every interpreter in step. */
JIX_INTERNAL char *JixPrecTraceProc(ClientData clientData, Jix_Interp *interp,
                                    const char *name1, const char *name2,
                                    int flags);

#ifdef __cplusplus
}

/* ------------------------------------------------------------------------
 * Shared by the variable files only (not exported).
 */

namespace jixvar {

/* Reasons of ReportVarError, shared so that every path says the same. */
extern const char *const jixNoSuchVar;
extern const char *const jixIsArray;
extern const char *const jixNeedArray;
extern const char *const jixNoSuchElement;
extern const char *const jixDanglingElement;
extern const char *const jixDanglingVar;
extern const char *const jixBadNamespace;
extern const char *const jixMissingName;

/* Splits "a(b)" into its array and element names without copying. */
struct ParsedVarName {
    const char *arrayName; /* start of part1 */
    int arrayLength;       /* bytes before '(' (or all of part1) */
    const char *elemName;  /* after '(', or NULL: not element form */
    int elemLength;        /* bytes between '(' and the final ')' */
};
ParsedVarName ParseVarName(const char *part1);

/*
 * part1 split into NUL-terminated array and element names when it is in
 * element form ("a(b)") and part2 is NULL; a private copy, the caller's
 * text is never written. With part2 given as well, `conflict` is set and
 * the names stay as they were.
 */
class SplitName {
  public:
    SplitName(const char *p1, const char *p2) : part1(p1), part2(p2) {
        ParsedVarName parsed = ParseVarName(p1);
        if (parsed.elemName == nullptr) {
            return;
        }
        if (p2 != nullptr) {
            conflict = true;
            return;
        }
        size_t size = strlen(p1) + 1;
        buf_ = size <= sizeof(small_) ? small_
                                      : Jix_Alloc(static_cast<unsigned>(size));
        memcpy(buf_, p1, size);
        buf_[parsed.arrayLength] = '\0';
        buf_[parsed.arrayLength + 1 + parsed.elemLength] = '\0';
        part1 = buf_;
        part2 = buf_ + parsed.arrayLength + 1;
    }
    ~SplitName() {
        if (buf_ != nullptr && buf_ != small_) {
            Jix_Free(buf_);
        }
    }
    SplitName(const SplitName &) = delete;
    SplitName &operator=(const SplitName &) = delete;

    const char *part1;
    const char *part2;
    bool conflict = false;

  private:
    char small_[64];
    char *buf_ = nullptr;
};

/*
 * An element table and the array that owns it, allocated together. While
 * `packed`, the table is empty and the elements are the run of consecutive
 * canonical integer keys first .. first+runCount-1, whose values (each
 * held once) are kept in `run`: arrays indexed by counters cost a slot each
 * instead of a record and an entry. The run is unpacked into the table,
 * for good, before anything needs an element record, a key out of the run
 * or a walk of the table. It only ever grows at its end, so unpacking
 * replays the very creation order, and with it the table's iteration order.
 */
struct ElementTable {
    Jix_HashTable table; /* first: value.tablePtr points here */
    Var *owner;
    Jix_Obj **run;
    int first;
    int runCount;
    int runSpace;
    bool packed;
};

inline ElementTable *TableOwner(Jix_HashTable *tablePtr) {
    return reinterpret_cast<ElementTable *>(tablePtr);
}

/* The packed element table of a defined array, or nullptr. */
inline ElementTable *PackedElements(const Var *arrayPtr) {
    if ((arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED)) != VAR_ARRAY) {
        return nullptr;
    }
    ElementTable *tablePtr = TableOwner(arrayPtr->value.tablePtr);
    return tablePtr->packed ? tablePtr : nullptr;
}

/*
 * The run slot of a key that is a pure integer (no text: its text would be
 * canonical) inside the run, or nullptr: the hit case of compiled code,
 * kept inline. Every other key takes LoadPacked/StorePacked.
 */
inline Jix_Obj **PackedSlot(ElementTable *tablePtr, const Jix_Obj *keyPtr) {
    if (keyPtr->typePtr != &jixIntType || keyPtr->bytes != nullptr) {
        return nullptr;
    }
    const int64_t offset =
        static_cast<int64_t>(static_cast<int>(keyPtr->internalRep.longValue)) -
        tablePtr->first;
    if (offset < 0 || offset >= tablePtr->runCount) {
        return nullptr;
    }
    return &tablePtr->run[offset];
}

/* The same for a compiled-local slot as compiled code meets it: a packed
 * array that is neither a link nor traced. */
inline Jix_Obj **PackedLocalSlot(Var *slotPtr, const Jix_Obj *keyPtr) {
    if ((slotPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_LINK)) !=
            VAR_ARRAY ||
        slotPtr->traces != nullptr) {
        return nullptr;
    }
    ElementTable *tablePtr = TableOwner(slotPtr->value.tablePtr);
    return tablePtr->packed ? PackedSlot(tablePtr, keyPtr) : nullptr;
}

/*
 * For a store: PackedLocalSlot, or, for the key just past the end of a
 * non-empty run with room left, the run's next slot, which the run then
 * counts (it is left empty for the caller to fill).
 */
inline Jix_Obj **PackedLocalStoreSlot(Var *slotPtr, const Jix_Obj *keyPtr) {
    if (Jix_Obj **runSlotPtr = PackedLocalSlot(slotPtr, keyPtr)) {
        return runSlotPtr;
    }
    if ((slotPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_LINK)) !=
            VAR_ARRAY ||
        slotPtr->traces != nullptr || keyPtr->typePtr != &jixIntType ||
        keyPtr->bytes != nullptr) {
        return nullptr;
    }
    ElementTable *tablePtr = TableOwner(slotPtr->value.tablePtr);
    const int count = tablePtr->runCount;
    if (!tablePtr->packed || count == 0 || count == tablePtr->runSpace ||
        static_cast<int64_t>(static_cast<int>(keyPtr->internalRep.longValue)) !=
            static_cast<int64_t>(tablePtr->first) + count) {
        return nullptr;
    }
    tablePtr->run[count] = nullptr;
    tablePtr->runCount = count + 1;
    return &tablePtr->run[count];
}

/* The value of a packed element, or nullptr when keyPtr is not in the run. */
Jix_Obj *LoadPacked(ElementTable *tablePtr, Jix_Obj *keyPtr);
/* Stores into the run (in place or at its end) and returns the value held,
 * or nullptr when the key needs the table. */
Jix_Obj *StorePacked(ElementTable *tablePtr, Jix_Obj *keyPtr,
                     Jix_Obj *valuePtr);
void UnpackRun(Var *arrayPtr);
/* Moves a packed array's elements into its table; nothing otherwise. */
inline void UnpackElements(Var *arrayPtr) {
    if (JixIsVarArray(arrayPtr) && arrayPtr->value.tablePtr != nullptr &&
        TableOwner(arrayPtr->value.tablePtr)->packed) {
        UnpackRun(arrayPtr);
    }
}
/* Releases the run's values (the table is being deleted). */
void FreeRun(ElementTable *tablePtr);

/* append and lappend of count values in one go, when no trace watches the
 * variable: a completion code, or -1 to take the step-by-step path. */
int AppendUntraced(Jix_Interp *interp, Jix_Obj *nameObj, int count,
                   Jix_Obj *const values[]);
int LappendUntraced(Jix_Interp *interp, Jix_Obj *nameObj, int count,
                    Jix_Obj *const values[]);

/* A new hash-table record: an undefined scalar. */
Var *NewVar();
/* Makes a record a defined array with an empty element table. */
void MakeArrayVar(Var *varPtr);
/* The element of a defined array, created (ns = elemNs) when missing. */
Var *NewElement(Var *arrayPtr, const char *elem, Namespace *elemNs);
/* The compiled-local slot of a procedure frame that has this name. */
Var *FindCompiledLocal(CallFrame *framePtr, const char *name);

void ReportVarError(Jix_Interp *interp, const char *part1, const char *part2,
                    const char *operation, const char *reason);
void ReleaseIdleVar(Var *varPtr, Var *arrayPtr);
void DeleteSearches(Var *arrayVarPtr);
void DeleteArrayElements(Interp *iPtr, const char *arrayName, Var *varPtr,
                         int flags);
int MakeVarLink(Jix_Interp *interp, CallFrame *framePtr, const char *otherP1,
                const char *otherP2, int otherFlags, const char *myName,
                int myFlags);

/* Trace dispatch: NULL, or the message of the trace that refused. */
char *CallVarTraces(Interp *iPtr, Var *arrayPtr, Var *varPtr, const char *part1,
                    const char *part2, int flags);
/* Frees every trace record of a variable and repairs running dispatches. */
void FreeVarTraces(Interp *iPtr, Var *varPtr);
/* Ends the walk of every running dispatch over this variable's traces. */
void ClearActiveTraces(Interp *iPtr, Var *varPtr);
/* Moves running dispatches past a trace record about to be freed. */
void SkipActiveTrace(Interp *iPtr, VarTrace *tracePtr);

} // namespace jixvar

#endif /* __cplusplus */

#endif /* JIX_VAR_INT_H */
