/*
 * jixVar.h --
 *
 *	What the variable store offers the rest of the core: the Var record
 *	and its flag bits, registered traces, the chain of trace dispatches in
 *	progress, array searches, the entry points by name and by slot, and
 *	the fast paths of compiled code as inline functions: the one home of
 *	the rules by which a slot may be read or written without a call, a
 *	plain name is found in a procedure frame, and a packed array element
 *	is reached. The engine uses these instead of copies of its own.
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
 *	  released again, and an element of an array without records is
 *	  answered without one; stand-in records are returned for these, so
 *	  the answer must not be kept or changed.
 *	- Element tables are reached only through this folder: while an
 *	  array is packed or slim (see ElementTable) its table holds no
 *	  records, and UnpackElements gives it records first.
 *	- Compiled code reaches slots with the Indexed entry points below:
 *	  they index the current variable frame's compiledLocals directly;
 *	  the inline forms at the end answer the common cases first.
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

#ifndef JIX_VAR_H
#define JIX_VAR_H

#include "jixInt.h"
#include "values/jixValues.h"
#include "vars/jixProc.h"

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
/*
 * Compiled local made for a name that global, variable or upvar declares
 * (the compiler gives such names a slot so that the link is reached by
 * index); `info vars` lists these slots after the others.
 */
#define VAR_DECLARED 0x1000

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
[[nodiscard]]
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

namespace jixvar {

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
 * for good, before anything needs an element record or a walk of the
 * table. It only ever grows at its end, so unpacking replays the very
 * creation order, and with it the table's iteration order.
 *
 * While `slim`, the table holds every element, but each entry's value is
 * the element's value itself (one reference held) instead of a Var: an
 * untraced array that compiled code fills by slot costs an entry and its
 * value per element, no record. A key out of the run turns the run into
 * a slim table; anything that needs element records (a lookup by name, a
 * trace, upvar, a search or walk) turns the entries, in place, into
 * records (UnpackElements), so the table and its order stay the same.
 */
struct ElementTable {
    Jix_HashTable table; /* first: value.tablePtr points here */
    Var *owner;
    Jix_Obj **run;
    int first;
    int runCount;
    int runSpace;
    bool packed;
    bool slim;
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

/* The slim element table of a defined, untraced array, or nullptr. */
inline ElementTable *SlimElements(const Var *arrayPtr) {
    if ((arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_TRACED)) !=
        VAR_ARRAY) {
        return nullptr;
    }
    ElementTable *tablePtr = TableOwner(arrayPtr->value.tablePtr);
    return tablePtr->slim ? tablePtr : nullptr;
}

/*
 * The run slot of a key that is a pure integer (no text: its text would be
 * canonical) inside the run, or nullptr: the hit case of compiled code,
 * kept inline. Every other key takes LoadPacked/StorePacked.
 */
inline Jix_Obj **PackedSlot(ElementTable *tablePtr, const Jix_Obj *keyPtr) {
    JIX_ASSERT(tablePtr->packed && tablePtr->runCount <= tablePtr->runSpace);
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

/* The variable a compiled-local slot stands for: itself, or the target
 * of its link (global, variable, upvar). */
JIX_ALWAYS_INLINE Var *SlotTarget(Var *slotPtr) {
    while (JIX_UNLIKELY(slotPtr->flags & VAR_LINK)) {
        slotPtr = slotPtr->value.linkPtr;
    }
    return slotPtr;
}

/* The packed elements of a defined, untraced array, or nullptr. */
JIX_ALWAYS_INLINE ElementTable *UntracedPacked(Var *arrayPtr) {
    if ((arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_TRACED)) !=
        VAR_ARRAY) {
        return nullptr;
    }
    ElementTable *tablePtr = TableOwner(arrayPtr->value.tablePtr);
    return tablePtr->packed ? tablePtr : nullptr;
}

/* The same for a compiled-local slot: its own array, else its link's. */
JIX_ALWAYS_INLINE ElementTable *LocalPacked(Var *slotPtr) {
    ElementTable *tablePtr = UntracedPacked(slotPtr);
    if (JIX_LIKELY(tablePtr != nullptr) || !(slotPtr->flags & VAR_LINK)) {
        return tablePtr;
    }
    return UntracedPacked(SlotTarget(slotPtr));
}

/* The same for a compiled-local slot as compiled code meets it: a packed
 * array, the slot's own or its link's, without traces. */
inline Jix_Obj **PackedLocalSlot(Var *slotPtr, const Jix_Obj *keyPtr) {
    ElementTable *tablePtr = LocalPacked(slotPtr);
    return tablePtr ? PackedSlot(tablePtr, keyPtr) : nullptr;
}

/*
 * For a store: PackedLocalSlot, or, for the key just past the end of a
 * non-empty run with room left, the run's next slot, which the run then
 * counts (it is left empty for the caller to fill).
 */
inline Jix_Obj **PackedLocalStoreSlot(Var *slotPtr, const Jix_Obj *keyPtr) {
    ElementTable *tablePtr = LocalPacked(slotPtr);
    if (tablePtr == nullptr) {
        return nullptr;
    }
    if (Jix_Obj **runSlotPtr = PackedSlot(tablePtr, keyPtr)) {
        return runSlotPtr;
    }
    const int count = tablePtr->runCount;
    if (keyPtr->typePtr != &jixIntType || keyPtr->bytes != nullptr ||
        count == 0 || count == tablePtr->runSpace ||
        static_cast<int64_t>(static_cast<int>(keyPtr->internalRep.longValue)) !=
            static_cast<int64_t>(tablePtr->first) + count) {
        return nullptr;
    }
    tablePtr->run[count] = nullptr;
    tablePtr->runCount = count + 1;
    return &tablePtr->run[count];
}

/* ------------------------------------------------------------------------
 * Fast paths of compiled code. Each answers the common case inline and
 * says when the general entry points above must answer instead.
 */

/* A hash-table record whose table was deleted while links still held it. */
inline bool IsDangling(const Var *varPtr) {
    return (varPtr->flags & VAR_IN_HASHTABLE) && varPtr->entry == nullptr;
}

JIX_ALWAYS_INLINE Var *FollowLinks(Var *varPtr) { return SlotTarget(varPtr); }

/* The fast paths test VAR_TRACED alone: it is set whenever there are traces. */
JIX_ALWAYS_INLINE void AssertTracedFlag(const Var *varPtr) {
    JIX_ASSERT(varPtr->traces == nullptr || (varPtr->flags & VAR_TRACED));
    (void)varPtr;
}

/* A defined scalar without traces or link: its value can be read directly. */
JIX_ALWAYS_INLINE bool IsReadableSlot(const Var *varPtr) {
    AssertTracedFlag(varPtr);
    return (varPtr->flags & (VAR_SCALAR | VAR_UNDEFINED | VAR_ARRAY |
                             VAR_LINK | VAR_TRACED)) == VAR_SCALAR &&
           varPtr->value.objPtr != nullptr;
}

/*
 * No array, link or traces, and still in its table if it came from one
 * (a link's target may be a namespace variable or an element): a plain
 * replacement is all a store does.
 */
JIX_ALWAYS_INLINE bool IsWritableSlot(const Var *varPtr) {
    AssertTracedFlag(varPtr);
    const int flags = varPtr->flags;
    if (JIX_LIKELY((flags & (VAR_ARRAY | VAR_LINK | VAR_IN_HASHTABLE |
                             VAR_TRACED)) == 0)) {
        return true;
    }
    return (flags & (VAR_ARRAY | VAR_LINK | VAR_TRACED)) == 0 &&
           varPtr->entry != nullptr;
}

/*
 * Plain replacement: the record takes a reference to the value itself
 * and becomes a defined scalar. The store of every path once traces and
 * links are dealt with.
 */
JIX_ALWAYS_INLINE void StoreScalar(Var *varPtr, Jix_Obj *valuePtr) {
    JIX_ASSERT(!JixIsVarArray(varPtr) || JixIsVarUndefined(varPtr));
    Jix_Obj *oldPtr = varPtr->value.objPtr;
    if (oldPtr != valuePtr) {
        varPtr->value.objPtr = valuePtr;
        Jix_IncrRefCount(valuePtr);
        if (oldPtr != nullptr) {
            jixobj::DecrRef(oldPtr);
        }
    }
    varPtr->flags =
        (varPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) | VAR_SCALAR;
}

/*
 * The compiled-local slot of a procedure frame whose name is the `length`
 * bytes at name (temporaries have no name a script can use), or nullptr.
 */
inline Var *FindCompiledSlot(CallFrame *framePtr, const char *name,
                             size_t length) {
    Proc *procPtr = framePtr->proc;
    int count = framePtr->numCompiledLocals;
    if (procPtr == nullptr || count <= 0) {
        return nullptr;
    }
    Var *slotPtr = framePtr->compiledLocals;
    for (CompiledLocal *localPtr = procPtr->firstLocal;
         localPtr != nullptr && count > 0;
         localPtr = localPtr->next, slotPtr++, count--) {
        /* The length first: it rules out nearly every other local. */
        if (static_cast<size_t>(localPtr->nameLength) == length &&
            localPtr->name[0] == name[0] &&
            !(localPtr->flags & VAR_TEMPORARY) &&
            memcmp(localPtr->name, name, length) == 0) {
            return slotPtr;
        }
    }
    return nullptr;
}

/*
 * The variable a plain name (no namespace separator, no element) means in
 * a procedure frame when no resolver is consulted, links followed: a
 * run-time local of that name, else a compiled local. (The two never
 * share a name: a run-time local is made only for a name that is not one
 * of the frame's compiled locals.) The name is taken as C text, as the
 * lookup by name takes it. NULL when there is no such variable or the
 * name is not plain: the general lookup then answers, with its messages.
 */
inline Var *FindFrameVar(CallFrame *framePtr, const char *name,
                         size_t length) {
    if (length == 0 || name[length - 1] == ')' ||
        memchr(name, ':', length) != nullptr) {
        return nullptr;
    }
    Var *varPtr = nullptr;
    if (framePtr->varTable != nullptr) {
        Jix_HashEntry *hPtr = Jix_FindHashEntry(framePtr->varTable, name);
        if (hPtr != nullptr) {
            varPtr = static_cast<Var *>(Jix_GetHashValue(hPtr));
        }
    }
    if (varPtr == nullptr) {
        varPtr = FindCompiledSlot(framePtr, name, length);
    }
    if (varPtr == nullptr) {
        return nullptr;
    }
    varPtr = FollowLinks(varPtr);
    /* A record whose table is gone (reached by a link) refuses stores. */
    return IsDangling(varPtr) ? nullptr : varPtr;
}

/*
 * The existing variable or element that a name held in a value means,
 * for a read and a write in one go (incr by a computed name): only when
 * no resolver is to be consulted, the name is found without creating
 * anything, no trace watches it and its record still has its table.
 * NULL for anything else: the general path then answers, and this
 * lookup has disturbed nothing.
 */
Var *FindVarForUpdate(Interp *iPtr, Jix_Obj *namePtr);

} // namespace jixvar

#endif /* __cplusplus */

#endif /* JIX_VAR_H */
