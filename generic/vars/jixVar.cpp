/*
 * jixVar.cpp --
 *
 *	The variable store. Every access by name passes through JixLookupVar,
 *	which finds (or creates) the Var record in a namespace table, a
 *	procedure frame's compiled-local slots or run-time local table, or an
 *	array's element table. On top of it: reading, writing (with append
 *	and list-element modes), unsetting and incrementing; the slot-indexed
 *	entry points of compiled code; links between variables; and the
 *	deletion of whole variable tables.
 *
 *	Re-entrancy is the hard part: trace procedures run scripts that may
 *	read, set, unset or delete the very variables being worked on. Four
 *	rules keep every record alive while someone still points at it:
 *	- a trace dispatch holds the variable and its array (refCount + 1);
 *	- unset works on a copy of the record, so traces see it already gone;
 *	- a record is freed only when it is undefined, untraced and has no
 *	  holder (ReleaseIdleVar, and the deletion paths, which detach a table
 *	  from its owner before running any trace);
 *	- freeing a trace record first moves running dispatches past it.
 *	Element tables know their array (ElementTable), so that removing an
 *	element entry from anywhere also ends the array's searches, whose
 *	cursors would otherwise point at the removed entry.
 */

#include "jixInt.h"
#include "vars/jixNamespace.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"
#include "vars/jixVarInt.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"

namespace jixvar {

// These texts follow the colon in messages built by ReportVarError. For instance, reading element
// b of array a when it does not exist gives: can't read "a(b)": no such element in array.
const char *const jixNoSuchVar = "no such variable";
const char *const jixIsArray = "variable is array";
const char *const jixNeedArray = "variable isn't array";
const char *const jixNoSuchElement = "no such element in array";
const char *const jixDanglingElement =
    "upvar refers to element in deleted array";
const char *const jixDanglingVar =
    "upvar refers to variable in deleted namespace";
const char *const jixBadNamespace = "parent namespace doesn't exist";
const char *const jixMissingName = "missing variable name";

namespace {

constexpr int kScopeFlags = JIX_GLOBAL_ONLY | JIX_NAMESPACE_ONLY;

inline bool IsDefinedScalar(const Var *varPtr) {
    return (varPtr->flags & (VAR_SCALAR | VAR_UNDEFINED)) == VAR_SCALAR;
}

inline bool IsDefinedArray(const Var *varPtr) {
    return (varPtr->flags & (VAR_ARRAY | VAR_UNDEFINED)) == VAR_ARRAY;
}

/*
 * The text of an element key. A pure integer (say a loop counter that
 * incr changes in place) is formatted into the holder instead: giving it
 * a string form would cost an allocation on every access and be thrown
 * away by the next incr.
 */
class KeyText {
  public:
    explicit KeyText(Jix_Obj *keyPtr) {
        if (keyPtr->bytes == nullptr && keyPtr->typePtr == &jixIntType) {
            JixFormatInt(buf_, keyPtr->internalRep.longValue);
            text = buf_;
        } else {
            text = Jix_GetString(keyPtr);
        }
    }
    KeyText(const KeyText &) = delete;
    KeyText &operator=(const KeyText &) = delete;

    const char *text;

  private:
    char buf_[JIX_INTEGER_SPACE];
};

inline const char *DanglingReason(const Var *varPtr) {
    return JixIsVarArrayElement(varPtr) ? jixDanglingElement : jixDanglingVar;
}

/* Why a plain value cannot be stored in varPtr, or nullptr. */
inline const char *StoreRefusal(const Var *varPtr) {
    // The dangling test comes first because a detached record is normally an undefined scalar. The
    // array test alone would let a value be stored in a record that no table reaches any more.
    if (IsDangling(varPtr)) {
        return DanglingReason(varPtr);
    }
    return IsDefinedArray(varPtr) ? jixIsArray : nullptr;
}

/* The zero-reference value a failed store was handed is nobody's: free it. */
inline void DropUnowned(Jix_Obj *objPtr) {
    if (objPtr != nullptr && objPtr->refCount <= 0) {
        // Raising the count from 0 to 1 and dropping it again sends the object through the normal
        // release path. A value somebody already holds has a count above 0 and is left alone, so
        // failure paths can call this for either kind.
        Jix_IncrRefCount(objPtr);
        Jix_DecrRefCount(objPtr);
    }
}

/* Why a lookup failed: a reason text, or silence (a resolver refused). */
struct Failure {
    // A lookup that returns nullptr must set one of these two fields, since JixLookupVar passes
    // reason on to the error message unless silent is set.
    const char *reason = nullptr;
    bool silent = false;
};

Var *AskResolvers(Interp *iPtr, const char *name, Namespace *cxtNsPtr,
                  int flags, Failure *failPtr, bool *answeredPtr) {
    Jix_Interp *interp = AsPublic(iPtr);
    Jix_Var var = nullptr;
    int result = JIX_CONTINUE;
    if (cxtNsPtr->varResolver != nullptr) {
        result = cxtNsPtr->varResolver(interp, name, cxtNsPtr, flags, &var);
    }
    for (ResolverScheme *resPtr = iPtr->resolverPtr;
         result == JIX_CONTINUE && resPtr != nullptr; resPtr = resPtr->next) {
        if (resPtr->varResolver != nullptr) {
            result = resPtr->varResolver(interp, name, cxtNsPtr, flags, &var);
        }
    }
    if (result == JIX_OK && var != nullptr) {
        *answeredPtr = true;
        return reinterpret_cast<Var *>(var);
    }
    if (result != JIX_OK && result != JIX_CONTINUE) {
        *answeredPtr = true;
        failPtr->silent = true;
    }
    return nullptr;
}

// Finds or creates: a name already in the table yields its existing record unchanged. A new record
// is undefined with refCount 0, so the caller must store into it, link it, hold it or pass it to
// ReleaseIdleVar, or it stays behind as an empty entry.
Var *NewVarIn(Jix_HashTable *tablePtr, const char *name, Namespace *nsPtr) {
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(tablePtr, name, &isNew);
    if (!isNew) {
        return static_cast<Var *>(Jix_GetHashValue(hPtr));
    }
    Var *varPtr = NewVar();
    Jix_SetHashValue(hPtr, varPtr);
    varPtr->entry = hPtr;
    varPtr->ns = nsPtr;
    return varPtr;
}

// Decides which of the two searches applies. Scope flags, global level and non-procedure frames go
// to the namespace tables, and so does a name with "::" in it, even inside a procedure.
// MakeVarLink uses the same test for its local name, so both agree on where a name lives.
bool UsesNamespaceLookup(const CallFrame *varFramePtr, int flags,
                         const char *name) {
    if ((flags & kScopeFlags) || varFramePtr == nullptr ||
        !varFramePtr->isProcFrame) {
        return true;
    }
    /* Runs on every lookup by name: cheaper than strstr for short names. */
    for (const char *p = strchr(name, ':'); p != nullptr;
         p = strchr(p + 2, ':')) {
        // Restarting at p + 2 is enough because p[1] is known not to be a colon. In "a:b::c" the
        // first hit is followed by 'b', and the next hit, at index 3, is followed by ':' and gives
        // true.
        if (p[1] == ':') {
            return true;
        }
        // A single colon at the end, as in "a:", must stop the loop here, because p + 2 would lie
        // beyond the terminating NUL.
        if (p[1] == '\0') {
            break;
        }
    }
    return false;
}

Var *LookupInNamespace(Interp *iPtr, const char *name, int flags, bool create,
                       Failure *failPtr) {
    Jix_Interp *interp = AsPublic(iPtr);
    int nsFlags = flags & kScopeFlags;
    Var *varPtr = reinterpret_cast<Var *>(
        Jix_FindNamespaceVar(interp, name, nullptr, nsFlags));
    if (varPtr != nullptr) {
        return varPtr;
    }
    if (!create) {
        failPtr->reason = jixNoSuchVar;
        return nullptr;
    }
    Namespace *nsPtr, *altNsPtr, *cxtNsPtr;
    const char *tail;
    JixGetNamespaceForQualName(interp, name, nullptr, nsFlags, &nsPtr,
                               &altNsPtr, &cxtNsPtr, &tail);
    if (nsPtr == nullptr) {
        failPtr->reason = jixBadNamespace;
        return nullptr;
    }
    if (tail == nullptr) {
        failPtr->reason = jixMissingName;
        return nullptr;
    }
    return NewVarIn(&nsPtr->variables, tail, nsPtr);
}

// Compiled locals are searched before the run-time table, so a name that has a slot never gets a
// second record in varTable. The table is allocated on the first creation, which is why a plain
// search must accept a null table. newVarNs goes into a new record's ns field, and MakeVarLink
// later reads that field to tell procedure variables from namespace ones.
Var *LookupInFrame(CallFrame *framePtr, const char *name, bool create,
                   Namespace *newVarNs, Failure *failPtr) {
    Var *varPtr = FindCompiledLocal(framePtr, name);
    if (varPtr != nullptr) {
        return varPtr;
    }
    Jix_HashTable *tablePtr = framePtr->varTable;
    if (create) {
        if (tablePtr == nullptr) {
            tablePtr = reinterpret_cast<Jix_HashTable *>(
                Jix_Alloc(sizeof(Jix_HashTable)));
            Jix_InitHashTable(tablePtr, JIX_STRING_KEYS);
            framePtr->varTable = tablePtr;
        }
        return NewVarIn(tablePtr, name, newVarNs);
    }
    Jix_HashEntry *hPtr =
        tablePtr ? Jix_FindHashEntry(tablePtr, name) : nullptr;
    if (hPtr == nullptr) {
        failPtr->reason = jixNoSuchVar;
        return nullptr;
    }
    return static_cast<Var *>(Jix_GetHashValue(hPtr));
}

/* Finds the element of an array variable, making the variable an array. */
Var *LookupElement(Var *arrayPtr, const char *elem, bool createPart1,
                   bool createPart2, Namespace *elemNs, Failure *failPtr) {
    // An undefined element is excluded here and so ends in the "isn't array" branch: elements
    // cannot become arrays themselves. An undefined ordinary variable is turned into an array when
    // createPart1 is set, and is reported as missing otherwise.
    if (JixIsVarUndefined(arrayPtr) && !JixIsVarArrayElement(arrayPtr)) {
        if (!createPart1) {
            failPtr->reason = jixNoSuchVar;
            return nullptr;
        }
        // A detached record must not be made an array, since no table leads to it any more and
        // just the links still holding it could see the elements.
        if (IsDangling(arrayPtr)) {
            failPtr->reason = jixDanglingVar;
            return nullptr;
        }
        MakeArrayVar(arrayPtr);
    } else if (!JixIsVarArray(arrayPtr)) {
        failPtr->reason = jixNeedArray;
        return nullptr;
    }
    // The hash search below needs elements as table entries, so a packed array is converted first.
    // From here on value.tablePtr holds the elements as Var records.
    UnpackElements(arrayPtr);
    Jix_HashTable *tablePtr = arrayPtr->value.tablePtr;
    if (!createPart2) {
        Jix_HashEntry *hPtr = Jix_FindHashEntry(tablePtr, elem);
        if (hPtr == nullptr) {
            failPtr->reason = jixNoSuchElement;
            return nullptr;
        }
        return static_cast<Var *>(Jix_GetHashValue(hPtr));
    }
    return NewElement(arrayPtr, elem, elemNs);
}

/* The slot of the current frame: compiled code's fast path, no hashing. */
inline Var *Slot(Interp *iPtr, int localIndex) {
    return &iPtr->varFramePtr->compiledLocals[localIndex];
}

/* The append and list-element stores; the caller holds newValuePtr. */
int StoreModified(Jix_Interp *interp, Var *varPtr, Jix_Obj *newValuePtr,
                  int flags) {
    Jix_Obj *oldValuePtr = varPtr->value.objPtr;
    if (flags & JIX_APPEND_VALUE) {
        if (JixIsVarUndefined(varPtr) && oldValuePtr != nullptr) {
            Jix_DecrRefCount(oldValuePtr);
            varPtr->value.objPtr = oldValuePtr = nullptr;
        }
        /* Shared also when it is newValuePtr: never append to itself. */
        if (oldValuePtr != nullptr && Jix_IsShared(oldValuePtr)) {
            Jix_Obj *copyPtr = Jix_DuplicateObj(oldValuePtr);
            Jix_DecrRefCount(oldValuePtr);
            varPtr->value.objPtr = oldValuePtr = copyPtr;
            Jix_IncrRefCount(copyPtr);
        }
        if (flags & JIX_LIST_ELEMENT) {
            if (oldValuePtr == nullptr) {
                varPtr->value.objPtr = oldValuePtr = Jix_NewObj();
                Jix_IncrRefCount(oldValuePtr);
            }
            return JixListAppendChecked(interp, oldValuePtr, 1, &newValuePtr);
        }
        if (oldValuePtr == nullptr) {
            int length;
            const char *bytes = Jix_GetStringFromObj(newValuePtr, &length);
            varPtr->value.objPtr = Jix_NewStringObj(bytes, length);
            Jix_IncrRefCount(varPtr->value.objPtr);
        } else {
            Jix_AppendObjToObj(oldValuePtr, newValuePtr);
        }
        return JIX_OK;
    }
    /* The new value's text quoted as one list element. */
    int length, quoteFlags;
    const char *bytes = Jix_GetStringFromObj(newValuePtr, &length);
    int size = Jix_ScanCountedElement(bytes, length, &quoteFlags);
    if (size > JixMaxValueLength() &&
        jixlist::QuotedSize(bytes, length, quoteFlags) >
            uint64_t(JixMaxValueLength())) {
        return JixValueTooLargeError(interp);
    }
    Jix_Obj *quotedPtr = Jix_NewObj();
    char *dst = Jix_Alloc(static_cast<unsigned>(size) + 1);
    int used = Jix_ConvertCountedElement(bytes, length, dst, quoteFlags);
    dst[used] = '\0';
    quotedPtr->bytes = dst;
    quotedPtr->length = used;
    varPtr->value.objPtr = quotedPtr;
    Jix_IncrRefCount(quotedPtr);
    if (oldValuePtr != nullptr) {
        Jix_DecrRefCount(oldValuePtr);
    }
    return JIX_OK;
}

/*
 * Stores newValuePtr in varPtr by the flags (append, list element or
 * plain). JIX_ERROR only for a list conversion failure of the old value
 * or a result too long for a value.
 * A new value that is not kept (appended or quoted) and that nobody holds
 * is freed.
 */
int StoreValue(Jix_Interp *interp, Var *varPtr, Jix_Obj *newValuePtr,
               int flags) {
    if (flags & (JIX_APPEND_VALUE | JIX_LIST_ELEMENT)) {
        Jix_IncrRefCount(newValuePtr);
        int code = StoreModified(interp, varPtr, newValuePtr, flags);
        Jix_DecrRefCount(newValuePtr);
        return code;
    }
    StoreScalar(varPtr, newValuePtr);
    return JIX_OK;
}

/* Adds old + incrAmount into a value read from a variable. */
Jix_Obj *IncrementedValue(Jix_Interp *interp, Jix_Obj *varValuePtr,
                          long incrAmount) {
    bool createdCopy = false;
    // A shared value is also seen by others, so the sum goes into a copy with refCount 0. An
    // unshared value is changed in place and returned, which means the variable already holds the
    // sum before the caller writes it back.
    if (Jix_IsShared(varValuePtr)) {
        varValuePtr = Jix_DuplicateObj(varValuePtr);
        createdCopy = true;
    }
    long value;
    if (Jix_GetLongFromObj(interp, varValuePtr, &value) != JIX_OK) {
        // Only a copy made here may be dropped when the value is not an integer. The original
        // still belongs to the variable and stays as it was.
        if (createdCopy) {
            DropUnowned(varValuePtr);
        }
        return nullptr;
    }
    // The sum is formed as long long so that a 32-bit long cannot overflow first: 2147483647 + 1
    // reaches JixWrap32 as 2147483648, and the reduction to the stored range happens there.
    Jix_SetLongObj(varValuePtr,
                   JixWrap32(static_cast<long long>(value) + incrAmount));
    return varValuePtr;
}

constexpr const char kIncrReadInfo[] =
    "\n    (reading value of variable to increment)";

/*
 * Read, add, write back: the same for names and for compiled-local slots,
 * which differ only in how they read and write.
 */
template <class Read, class Write>
inline Jix_Obj *IncrThrough(Jix_Interp *interp, long incrAmount, Read read,
                            Write write) {
    // The value that read returns is not held. When it is unshared, IncrementedValue changes it
    // directly, and write then stores the same object so that write traces still run. A null from
    // any of the three steps ends the increment with the message that step left.
    Jix_Obj *varValuePtr = read();
    if (varValuePtr == nullptr) {
        Jix_AddObjErrorInfo(interp, kIncrReadInfo, -1);
        return nullptr;
    }
    varValuePtr = IncrementedValue(interp, varValuePtr, incrAmount);
    if (varValuePtr == nullptr) {
        return nullptr;
    }
    return write(varValuePtr);
}

/*
 * Unset traces may attach traces again to a record they can still reach
 * (through a link, say): each round tells the records present when it
 * starts, and after kMaxTraceRounds rounds the traces are told that the
 * variables go for good (JIX_INTERP_DESTROYED: free your records, do not
 * attach again); after twice as many they are no longer called at all.
 */
constexpr int kMaxTraceRounds = 10;

inline int RoundFlags(int flags, int round) {
    // Rounds 0 to 9 pass the flags unchanged and rounds 10 to 19 add JIX_INTERP_DESTROYED. From
    // round 20 on, the callers' own limit of 2 * kMaxTraceRounds stops the calls.
    return round < kMaxTraceRounds ? flags : flags | JIX_INTERP_DESTROYED;
}

/*
 * The unset dispatch of the deletion paths, on a copy of the record like
 * unset's, so that records attached meanwhile wait for the next round.
 * Every trace record is freed afterwards.
 */
void RunUnsetTraces(Interp *iPtr, Var *varPtr, const char *part1,
                    const char *part2, int flags) {
    // The hold keeps the record from being freed as idle while its traces run. It also means
    // refCount is above zero during the calls, so callers must judge whether to free the record
    // after this returns.
    varPtr->refCount++;
    for (int round = 0;
         varPtr->traces != nullptr && round < 2 * kMaxTraceRounds; round++) {
        Var dummyVar = *varPtr;
        // The copy now owns the list, so the record must let go of it before any trace runs.
        // Dispatches already under way on this record are also stopped, because the records they
        // would run next are freed with the copy below.
        varPtr->traces = nullptr;
        varPtr->flags &= ~VAR_TRACED;
        ClearActiveTraces(iPtr, varPtr);
        // If the deletion started inside one of this variable's own traces, the active bit was
        // copied along. CallVarTraces would then return at once and the unset traces would never
        // hear of the deletion.
        dummyVar.flags &= ~VAR_TRACE_ACTIVE;
        CallVarTraces(iPtr, nullptr, &dummyVar, part1, part2,
                      RoundFlags(flags, round));
        FreeVarTraces(iPtr, &dummyVar);
    }
    FreeVarTraces(iPtr, varPtr);
    varPtr->refCount--;
}

/* Drops the hold a link had on its target, freeing an idle target. */
void DropLinkTarget(Interp *iPtr, Var *targetPtr,
                    const Jix_HashTable *tableBeingDeleted) {
    // A target without VAR_IN_HASHTABLE is a compiled-local slot, whose storage belongs to its
    // frame and must not be freed here. For table records the drop matters only when it was the
    // last hold.
    targetPtr->refCount--;
    if (targetPtr->refCount > 0 || !(targetPtr->flags & VAR_IN_HASHTABLE)) {
        return;
    }
    if (IsDangling(targetPtr)) {
        /* Its table is gone and this was the last way to reach it. */
        if (targetPtr->traces != nullptr) {
            RunUnsetTraces(iPtr, targetPtr, "", nullptr, JIX_TRACE_UNSETS);
        }
        // The unset traces may have linked to the record again, so the count and the trace list
        // are checked a second time before the memory goes.
        if (targetPtr->refCount == 0 && targetPtr->traces == nullptr) {
            Jix_Free(reinterpret_cast<char *>(targetPtr));
        }
        return;
    }
    /* A target in the table being deleted is dealt with by that walk. */
    if (targetPtr->entry->tablePtr != tableBeingDeleted &&
        JixIsVarUndefined(targetPtr)) {
        ReleaseIdleVar(targetPtr, nullptr);
    }
}

/*
 * Empties a record: unset traces (run under traceName, or only freed),
 * then its elements or its value; leaves an undefined scalar.
 */
void EmptyVar(Interp *iPtr, Var *varPtr, const char *traceName,
              const char *arrayName, int flags, bool runTraces) {
    // Traces go first, and the kind of the record is looked at only afterwards, because a trace
    // can store a value or turn the variable into an array. Whatever is there once they have
    // finished is what gets released.
    if (varPtr->traces != nullptr) {
        if (runTraces) {
            RunUnsetTraces(iPtr, varPtr, traceName, nullptr, flags);
        } else {
            FreeVarTraces(iPtr, varPtr);
        }
    }
    if (JixIsVarArray(varPtr)) {
        DeleteArrayElements(iPtr, arrayName, varPtr, flags);
    } else if (JixIsVarScalar(varPtr) && varPtr->value.objPtr != nullptr) {
        Jix_Obj *objPtr = varPtr->value.objPtr;
        varPtr->value.objPtr = nullptr;
        Jix_DecrRefCount(objPtr);
    }
    varPtr->value.objPtr = nullptr;
    varPtr->flags =
        (varPtr->flags & ~VAR_KIND_BITS) | VAR_SCALAR | VAR_UNDEFINED;
}

/* Room for a snapshot of records, on the stack while it is small. */
class VarList {
  public:
    explicit VarList(int count) {
        // Up to 16 pointers fit in the member array. For 17 or more, items_ is pointed at an
        // allocated block, and the destructor tells the two cases apart by comparing items_ with
        // small_. Copying is disabled because a copy would free the same block or point into
        // another object's array.
        if (count > kSmall) {
            items_ = reinterpret_cast<Var **>(
                Jix_Alloc(static_cast<unsigned>(count) * sizeof(Var *)));
        }
    }
    ~VarList() {
        if (items_ != small_) {
            Jix_Free(reinterpret_cast<char *>(items_));
        }
    }
    VarList(const VarList &) = delete;
    VarList &operator=(const VarList &) = delete;
    Var *&operator[](int i) { return items_[i]; }

  private:
    static constexpr int kSmall = 16;
    Var *small_[kSmall];
    Var **items_ = small_;
};

/* One record of a table being deleted; the walk holds it (refCount). */
void DeleteTableVar(Interp *iPtr, Jix_HashTable *tablePtr, Var *varPtr,
                    int flags, bool runTraces) {
    if (varPtr->entry != nullptr) {
        Jix_DString name;
        Jix_DStringInit(&name);
        Jix_DStringAppend(&name, Jix_GetHashKey(tablePtr, varPtr->entry), -1);
        Jix_Obj *fullNamePtr = nullptr;
        if (varPtr->traces != nullptr) {
            fullNamePtr = Jix_NewObj();
            Jix_IncrRefCount(fullNamePtr);
            Jix_GetVariableFullName(AsPublic(iPtr),
                                    reinterpret_cast<Jix_Var>(varPtr),
                                    fullNamePtr);
        }
        Jix_DeleteHashEntry(varPtr->entry);
        varPtr->entry = nullptr;
        if (JixIsVarLink(varPtr)) {
            Var *targetPtr = varPtr->value.linkPtr;
            varPtr->value.linkPtr = nullptr;
            JixSetVarScalar(varPtr);
            DropLinkTarget(iPtr, targetPtr, tablePtr);
        }
        EmptyVar(iPtr, varPtr, fullNamePtr ? Jix_GetString(fullNamePtr) : "",
                 Jix_DStringValue(&name), flags, runTraces);
        if (fullNamePtr != nullptr) {
            Jix_DecrRefCount(fullNamePtr);
        }
        Jix_DStringFree(&name);
    }
    if (varPtr->flags & VAR_NAMESPACE_VAR) {
        varPtr->flags &= ~VAR_NAMESPACE_VAR;
        varPtr->refCount--;
    }
    varPtr->refCount--;
    if (varPtr->refCount <= 0) {
        if (varPtr->traces != nullptr) {
            FreeVarTraces(iPtr, varPtr);
        }
        Jix_Free(reinterpret_cast<char *>(varPtr));
    }
}

} // namespace

// Splits at the first '(' when the name ends in ')'. For "a(b)", open is at index 1 and its text
// is 3 long, giving arrayLength 1 and elemLength 1. "a()" gives an empty element name, and
// "a(b(c)" gives array a with element "b(c". Nothing is copied, so elemName runs on into the ')'
// and must be read with its length.
ParsedVarName ParseVarName(const char *part1) {
    ParsedVarName parsed{part1, 0, nullptr, 0};
    const char *open = strchr(part1, '(');
    if (open == nullptr) {
        return parsed;
    }
    size_t length = strlen(open);
    if (open[length - 1] != ')' || length < 2) {
        return parsed;
    }
    parsed.arrayLength = static_cast<int>(open - part1);
    parsed.elemName = open + 1;
    parsed.elemLength = static_cast<int>(length - 2);
    return parsed;
}

// The record starts with no references, no traces and no entry, and already carries
// VAR_IN_HASHTABLE. Callers must set entry, because until then IsDangling is true for it.
Var *NewVar() {
    Var *varPtr = reinterpret_cast<Var *>(Jix_Alloc(sizeof(Var)));
    memset(varPtr, 0, sizeof(Var));
    varPtr->flags = VAR_SCALAR | VAR_UNDEFINED | VAR_IN_HASHTABLE;
    return varPtr;
}

void MakeArrayVar(Var *varPtr) {
    if (JixIsVarArray(varPtr) && varPtr->value.tablePtr != nullptr) {
        JixSetVarDefined(varPtr);
        return;
    }
    if (JixIsVarScalar(varPtr) && varPtr->value.objPtr != nullptr) {
        Jix_DecrRefCount(varPtr->value.objPtr);
    }
    auto *tablePtr =
        reinterpret_cast<ElementTable *>(Jix_Alloc(sizeof(ElementTable)));
    Jix_InitHashTable(&tablePtr->table, JIX_STRING_KEYS);
    tablePtr->owner = varPtr;
    tablePtr->run = nullptr;
    tablePtr->first = 0;
    tablePtr->runCount = tablePtr->runSpace = 0;
    tablePtr->packed = true;
    tablePtr->slim = false;
    varPtr->value.tablePtr = &tablePtr->table;
    varPtr->flags =
        (varPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) | VAR_ARRAY;
}

// Also returns an existing element, so callers must not assume the record is new or undefined.
// Just a real insertion ends the array's searches, since it changes the table their cursors walk
// through.
Var *NewElement(Var *arrayPtr, const char *elem, Namespace *elemNs) {
    UnpackElements(arrayPtr);
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(arrayPtr->value.tablePtr, elem, &isNew);
    if (!isNew) {
        return static_cast<Var *>(Jix_GetHashValue(hPtr));
    }
    if (arrayPtr->searches != nullptr) {
        DeleteSearches(arrayPtr);
    }
    Var *varPtr = NewVar();
    Jix_SetHashValue(hPtr, varPtr);
    varPtr->entry = hPtr;
    varPtr->ns = elemNs;
    varPtr->flags |= VAR_ARRAY_ELEMENT;
    return varPtr;
}

/* Out of line: the lookup by name stays small enough to inline its
 * callers' steps. */
JIX_NOINLINE Var *FindCompiledLocal(CallFrame *framePtr, const char *name) {
    return FindCompiledSlot(framePtr, name, strlen(name));
}

namespace {

/*
 * The existing element a full name "array(key)" means in a procedure
 * frame, under the conditions of FindVarForUpdate, when the array and the
 * element carry no traces and the array keeps its elements in its table:
 * NULL for anything else, left to the general path.
 */
Var *FindFrameElement(CallFrame *framePtr, const char *name) {
    SplitName split(name, nullptr);
    if (split.part2 == nullptr) {
        return nullptr;
    }
    Var *arrayPtr = FindFrameVar(framePtr, split.part1, strlen(split.part1));
    if (arrayPtr == nullptr ||
        (arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_TRACED)) !=
            VAR_ARRAY ||
        PackedElements(arrayPtr) != nullptr ||
        TableOwner(arrayPtr->value.tablePtr)->slim) {
        return nullptr;
    }
    Jix_HashEntry *hPtr =
        Jix_FindHashEntry(arrayPtr->value.tablePtr, split.part2);
    return hPtr ? static_cast<Var *>(Jix_GetHashValue(hPtr)) : nullptr;
}

} // namespace

Var *FindVarForUpdate(Interp *iPtr, Jix_Obj *namePtr) {
    if (iPtr->resolverPtr != nullptr) {
        return nullptr;
    }
    CallFrame *framePtr = iPtr->varFramePtr;
    Namespace *nsPtr = framePtr ? framePtr->ns : iPtr->globalNs;
    if (nsPtr->varResolver != nullptr) {
        return nullptr;
    }
    Var *varPtr;
    if (framePtr != nullptr && framePtr->isProcFrame) {
        const char *name = Jix_GetString(namePtr);
        size_t length = strlen(name);
        varPtr = FindFrameVar(framePtr, name, length);
        if (varPtr == nullptr && length > 0 && name[length - 1] == ')') {
            varPtr = FindFrameElement(framePtr, name);
        }
    } else {
        Var *arrayPtr;
        varPtr = JixLookupVar(AsPublic(iPtr), Jix_GetString(namePtr), nullptr,
                              0, "read", 0, 0, &arrayPtr);
        if (arrayPtr != nullptr) {
            return nullptr;
        }
        /* A record whose table is gone (reached by a link) refuses stores. */
        if (varPtr != nullptr && IsDangling(varPtr)) {
            return nullptr;
        }
    }
    return varPtr;
}

namespace {

/*
 * Element access by name in one lookup, for the common case: a plain
 * array name in a procedure frame, no resolver to consult, no scope or
 * append flags, no trace on the array or the element. Packed and slim
 * arrays (see ElementTable) stay so. The general path answers everything
 * else (misses, errors, traces), and the paths here disturb nothing it
 * relies on.
 */
struct SlimName {
    SlimName(Interp *iPtr, const char *part1, const char *part2, int flags)
        : split(part1, part2) {
        framePtr = iPtr->varFramePtr;
        usable = (flags & ~JIX_LEAVE_ERR_MSG) == 0 && !split.conflict &&
                 split.part2 != nullptr && framePtr != nullptr &&
                 framePtr->isProcFrame && iPtr->resolverPtr == nullptr &&
                 framePtr->ns->varResolver == nullptr;
    }
    Var *Array() const {
        return FindFrameVar(framePtr, split.part1, strlen(split.part1));
    }

    SplitName split;
    CallFrame *framePtr;
    bool usable;
};

/* Stand-ins for the answer of `info exists`, which tests VAR_UNDEFINED. */
Var presentVar = {{nullptr}, nullptr, nullptr, nullptr, 0,
                  nullptr,   nullptr, VAR_SCALAR};
Var goneVar = {{nullptr}, nullptr, nullptr, nullptr, 0,
               nullptr,   nullptr, VAR_SCALAR | VAR_UNDEFINED};

/*
 * `info exists` of an element of an untraced array of a procedure frame
 * without searches (the general path would end them by creating the
 * missing element), answered without creating anything; nullptr leaves
 * the question to the general path.
 */
Var *ElementExists(Interp *iPtr, const char *varName) {
    SlimName name(iPtr, varName, nullptr, 0);
    if (!name.usable) {
        return nullptr;
    }
    Var *arrayPtr = name.Array();
    if (arrayPtr == nullptr ||
        (arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_TRACED)) !=
            VAR_ARRAY ||
        arrayPtr->searches != nullptr) {
        return nullptr;
    }
    const char *key = name.split.part2;
    if (ElementTable *packedPtr = PackedElements(arrayPtr)) {
        int index;
        bool found =
            CanonicalKey(key, static_cast<int>(strlen(key)), &index) &&
            LoadPackedAt(packedPtr, index) != nullptr;
        return found ? &presentVar : &goneVar;
    }
    if (ElementTable *slimPtr = SlimElements(arrayPtr)) {
        return LoadSlim(slimPtr, key) ? &presentVar : &goneVar;
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(arrayPtr->value.tablePtr, key);
    if (hPtr == nullptr) {
        return &goneVar;
    }
    Var *elemPtr = static_cast<Var *>(Jix_GetHashValue(hPtr));
    return (elemPtr->flags & VAR_TRACED) ? nullptr : elemPtr;
}

/*
 * A read by name: the value, or nullptr with *missingPtr set when the
 * element is certainly not there (the general path would create it for
 * the read traces there are none of, end the array's searches if it had
 * any, and release it again), or nullptr alone for the general path.
 */
Jix_Obj *LoadSlimByName(Interp *iPtr, const char *part1, const char *part2,
                        int flags, bool *missingPtr) {
    SlimName name(iPtr, part1, part2, flags);
    if (!name.usable) {
        return nullptr;
    }
    Var *arrayPtr = name.Array();
    if (arrayPtr == nullptr ||
        (arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_TRACED)) !=
            VAR_ARRAY) {
        return nullptr;
    }
    *missingPtr = arrayPtr->searches == nullptr;
    const char *key = name.split.part2;
    if (ElementTable *packedPtr = PackedElements(arrayPtr)) {
        int index;
        return CanonicalKey(key, static_cast<int>(strlen(key)), &index)
                   ? LoadPackedAt(packedPtr, index)
                   : nullptr;
    }
    if (ElementTable *slimPtr = SlimElements(arrayPtr)) {
        return LoadSlim(slimPtr, key);
    }
    /* Records: a defined, untraced element answers at once. */
    Jix_HashEntry *hPtr = Jix_FindHashEntry(arrayPtr->value.tablePtr, key);
    if (hPtr == nullptr) {
        return nullptr;
    }
    *missingPtr = false;
    Var *elemPtr = static_cast<Var *>(Jix_GetHashValue(hPtr));
    return (elemPtr->flags & (VAR_SCALAR | VAR_UNDEFINED | VAR_TRACED)) ==
                   VAR_SCALAR
               ? elemPtr->value.objPtr
               : nullptr;
}

/* The record a plain name means in a procedure frame, links not followed. */
Var *FrameRecord(CallFrame *framePtr, const char *name, size_t length) {
    if (framePtr->varTable != nullptr) {
        if (Jix_HashEntry *hPtr = Jix_FindHashEntry(framePtr->varTable, name)) {
            return static_cast<Var *>(Jix_GetHashValue(hPtr));
        }
    }
    return FindCompiledSlot(framePtr, name, length);
}

/*
 * A store by name: into the run of a packed array, a slim table (a
 * packed array becomes one for a key out of its run) or an element
 * record; a new or unused variable becomes a packed array first.
 * Nullptr when the general path must decide.
 */
Jix_Obj *StoreSlimTo(Interp *iPtr, const SlimName &name, Jix_Obj *valuePtr) {
    const char *arrayName = name.split.part1;
    const size_t length = strlen(arrayName);
    if (length == 0 || arrayName[length - 1] == ')' ||
        memchr(arrayName, ':', length) != nullptr) {
        return nullptr;
    }
    Var *arrayPtr = FrameRecord(name.framePtr, arrayName, length);
    if (arrayPtr == nullptr) {
        Var *unused;
        arrayPtr = JixLookupVar(AsPublic(iPtr), arrayName, nullptr, 0, "set",
                                1, 0, &unused);
        if (arrayPtr == nullptr) {
            return nullptr;
        }
    }
    arrayPtr = FollowLinks(arrayPtr);
    if ((arrayPtr->flags & VAR_TRACED) || IsDangling(arrayPtr)) {
        return nullptr;
    }
    if (JixIsVarUndefined(arrayPtr) && !JixIsVarArrayElement(arrayPtr)) {
        MakeArrayVar(arrayPtr);
    }
    const char *key = name.split.part2;
    if (ElementTable *packedPtr = PackedElements(arrayPtr)) {
        int index;
        if (CanonicalKey(key, static_cast<int>(strlen(key)), &index)) {
            if (Jix_Obj *storedPtr =
                    StorePackedAt(packedPtr, index, valuePtr)) {
                return storedPtr;
            }
        }
        SlimRun(packedPtr);
    }
    if (ElementTable *slimPtr = SlimElements(arrayPtr)) {
        return StoreSlim(slimPtr, key, valuePtr);
    }
    /* Records: an untraced scalar element, new or not, takes the value. */
    if ((arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED)) != VAR_ARRAY) {
        return nullptr;
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(arrayPtr->value.tablePtr, key);
    Var *elemPtr = hPtr ? static_cast<Var *>(Jix_GetHashValue(hPtr))
                        : NewElement(arrayPtr, key, name.framePtr->ns);
    if ((elemPtr->flags & (VAR_SCALAR | VAR_TRACED)) != VAR_SCALAR ||
        IsDangling(elemPtr)) {
        return nullptr;
    }
    StoreScalar(elemPtr, valuePtr);
    return valuePtr;
}

/*
 * Increments an existing element of a slim table in place of its entry,
 * found once: false, having done nothing, when there is no such element;
 * else true with the new value, or nullptr and the message of a value that
 * is not an integer (reading it runs no script, so the entry stays).
 */
bool IncrSlimEntry(Jix_Interp *interp, ElementTable *slimPtr, const char *key,
                   long amount, Jix_Obj **resultPtr) {
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&slimPtr->table, key);
    if (hPtr == nullptr) {
        return false;
    }
    Jix_Obj *oldPtr = static_cast<Jix_Obj *>(Jix_GetHashValue(hPtr));
    Jix_Obj *newPtr = IncrementedValue(interp, oldPtr, amount);
    if (newPtr != nullptr && newPtr != oldPtr) {
        Jix_IncrRefCount(newPtr);
        Jix_SetHashValue(hPtr, newPtr);
        Jix_DecrRefCount(oldPtr);
    }
    *resultPtr = newPtr;
    return true;
}

/*
 * An increment by name of an existing element of an untraced packed or
 * slim array: read and written in one lookup. False, having done nothing,
 * for anything else (the general path decides); true with the new value,
 * or nullptr and the message of a value that is not an integer.
 */
bool IncrSlimByName(Interp *iPtr, const char *part1, const char *part2,
                    int flags, long amount, Jix_Obj **resultPtr) {
    SlimName name(iPtr, part1, part2, flags);
    if (!name.usable) {
        return false;
    }
    Var *arrayPtr = name.Array();
    if (arrayPtr == nullptr ||
        (arrayPtr->flags & (VAR_ARRAY | VAR_UNDEFINED | VAR_TRACED)) !=
            VAR_ARRAY) {
        return false;
    }
    const char *key = name.split.part2;
    if (ElementTable *slimPtr = SlimElements(arrayPtr)) {
        return IncrSlimEntry(AsPublic(iPtr), slimPtr, key, amount, resultPtr);
    }
    ElementTable *packedPtr = PackedElements(arrayPtr);
    int index;
    if (packedPtr == nullptr ||
        !CanonicalKey(key, static_cast<int>(strlen(key)), &index)) {
        return false;
    }
    Jix_Obj *oldPtr = LoadPackedAt(packedPtr, index);
    if (oldPtr == nullptr) {
        return false;
    }
    Jix_Obj *newPtr = IncrementedValue(AsPublic(iPtr), oldPtr, amount);
    *resultPtr = newPtr ? StorePackedAt(packedPtr, index, newPtr) : nullptr;
    return true;
}

Jix_Obj *StoreSlimByName(Interp *iPtr, const char *part1, const char *part2,
                         Jix_Obj *valuePtr, int flags) {
    SlimName name(iPtr, part1, part2, flags);
    if (!name.usable) {
        return nullptr;
    }
    return StoreSlimTo(iPtr, name, valuePtr);
}

} // namespace

// Replaces the interpreter's result with the message. The reason may be one of the fixed texts
// above or the message a trace returned. With part2 null, part1 is printed as given, so a name
// passed whole as "a(b)" reads the same as one passed in two parts.
void ReportVarError(Jix_Interp *interp, const char *part1, const char *part2,
                    const char *operation, const char *reason) {
    Jix_ResetResult(interp);
    if (part2 == nullptr) {
        Jix_AppendResult(interp, "can't ", operation, " \"", part1,
                         "\": ", reason, nullptr);
    } else {
        Jix_AppendResult(interp, "can't ", operation, " \"", part1, "(", part2,
                         ")\": ", reason, nullptr);
    }
}

namespace {

// Compiled-local slots lack VAR_IN_HASHTABLE and therefore never count as idle, which lets callers
// pass any record. An array that still has its table is not idle even when undefined, because its
// elements would be lost with it.
bool IsIdle(const Var *varPtr) {
    return (varPtr->flags & (VAR_UNDEFINED | VAR_IN_HASHTABLE)) ==
               (VAR_UNDEFINED | VAR_IN_HASHTABLE) &&
           varPtr->refCount == 0 && varPtr->traces == nullptr &&
           !(JixIsVarArray(varPtr) && varPtr->value.tablePtr != nullptr);
}

void FreeIdleVar(Var *varPtr) {
    if (varPtr->entry != nullptr) {
        if (JixIsVarArrayElement(varPtr)) {
            /* The array's searches would keep pointing at the entry. */
            Var *ownerPtr = TableOwner(varPtr->entry->tablePtr)->owner;
            if (ownerPtr->searches != nullptr) {
                DeleteSearches(ownerPtr);
            }
        }
        Jix_DeleteHashEntry(varPtr->entry);
    }
    Jix_Free(reinterpret_cast<char *>(varPtr));
}

} // namespace

// The element must go before its array: freeing the element reads the array through the table's
// owner field. Both tests are made afresh here, so callers may pass records that turn out to be
// still in use.
void ReleaseIdleVar(Var *varPtr, Var *arrayPtr) {
    if (varPtr != nullptr && IsIdle(varPtr)) {
        FreeIdleVar(varPtr);
    }
    if (arrayPtr != nullptr && arrayPtr != varPtr && IsIdle(arrayPtr)) {
        FreeIdleVar(arrayPtr);
    }
}

void DeleteSearches(Var *arrayVarPtr) {
    ArraySearch *searchPtr = arrayVarPtr->searches;
    arrayVarPtr->searches = nullptr;
    while (searchPtr != nullptr) {
        ArraySearch *nextPtr = searchPtr->next;
        Jix_Free(reinterpret_cast<char *>(searchPtr));
        searchPtr = nextPtr;
    }
}

/* ------------------------------------------------------------------------
 * Deleting whole arrays and tables.
 */

void DeleteArrayElements(Interp *iPtr, const char *arrayName, Var *varPtr,
                         int flags) {
    DeleteSearches(varPtr);
    Jix_HashTable *tablePtr = varPtr->value.tablePtr;
    /* Detach first: traces below must not reach the table being emptied. */
    varPtr->value.objPtr = nullptr;
    varPtr->flags =
        (varPtr->flags & ~VAR_KIND_BITS) | VAR_SCALAR | VAR_UNDEFINED;
    if (tablePtr == nullptr) {
        return;
    }
    ElementTable *ownerPtr = TableOwner(tablePtr);
    const bool slim = ownerPtr->slim;
    FreeRun(ownerPtr);
    if (slim) { /* values only: no record, no trace */
        Jix_DeleteHashTable(tablePtr);
        Jix_Free(reinterpret_cast<char *>(ownerPtr));
        return;
    }
    const int count = tablePtr->numEntries;
    VarList elements(count);
    Jix_HashSearch search;
    int n = 0;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
         hPtr != nullptr && n < count; hPtr = Jix_NextHashEntry(&search)) {
        Var *elemPtr = static_cast<Var *>(Jix_GetHashValue(hPtr));
        elemPtr->refCount++; /* held until its turn */
        elements[n++] = elemPtr;
    }
    for (int i = 0; i < n; i++) {
        Var *elemPtr = elements[i];
        Jix_HashEntry *hPtr = elemPtr->entry;
        elemPtr->entry = nullptr;
        if (JixIsVarScalar(elemPtr) && elemPtr->value.objPtr != nullptr) {
            Jix_Obj *objPtr = elemPtr->value.objPtr;
            elemPtr->value.objPtr = nullptr;
            Jix_DecrRefCount(objPtr);
        }
        elemPtr->flags =
            (elemPtr->flags & ~VAR_KIND_BITS) | VAR_SCALAR | VAR_UNDEFINED;
        if (elemPtr->traces != nullptr) {
            const char *elemName = hPtr ? Jix_GetHashKey(tablePtr, hPtr) : "";
            RunUnsetTraces(iPtr, elemPtr, arrayName, elemName, flags);
        }
        /* `variable` reaches elements through links and may mark them. */
        if (elemPtr->flags & VAR_NAMESPACE_VAR) {
            elemPtr->flags &= ~VAR_NAMESPACE_VAR;
            elemPtr->refCount--;
        }
        elemPtr->refCount--;
        if (elemPtr->refCount == 0 && elemPtr->traces == nullptr) {
            Jix_Free(reinterpret_cast<char *>(elemPtr));
        }
    }
    Jix_DeleteHashTable(tablePtr);
    Jix_Free(reinterpret_cast<char *>(TableOwner(tablePtr)));
}

namespace {

/*
 * The end of a traced store into a compiled-local slot or its element: a
 * trace error fails the store, and a trace that unset the variable or
 * made it an array leaves an empty result.
 */
Jix_Obj *AfterIndexedWriteTraces(Interp *iPtr, Var *arrayPtr, Var *varPtr,
                                 const char *name, const char *elem,
                                 int leaveErrorMsg) {
    char *msg =
        CallVarTraces(iPtr, arrayPtr, varPtr, name, elem, JIX_TRACE_WRITES);
    if (msg == nullptr && IsDefinedScalar(varPtr)) {
        return varPtr->value.objPtr;
    }
    if (msg != nullptr && leaveErrorMsg) {
        ReportVarError(AsPublic(iPtr), name, elem, "set",
                       msg);
    }
    if (JixIsVarUndefined(varPtr)) {
        ReleaseIdleVar(varPtr, arrayPtr);
    }
    return msg != nullptr ? nullptr : Jix_NewObj();
}

/*
 * The variable append or lappend works on, when no trace watches it or
 * its array and it can take a plain value: then nothing can run between
 * the steps and they are made in place. nullptr hands the command to the
 * step-by-step path, which also reports every failure of the lookup.
 */
Var *UntracedStoreTarget(Jix_Interp *interp, Jix_Obj *nameObj,
                         Var **arrayPtrPtr) {
    /* A plain local of a procedure, the usual case, without the search by
     * name of the general lookup. */
    Interp *iPtr = AsInterp(interp);
    CallFrame *framePtr = iPtr->varFramePtr;
    if (framePtr != nullptr && framePtr->isProcFrame &&
        iPtr->resolverPtr == nullptr && framePtr->ns->varResolver == nullptr) {
        int length;
        const char *name = Jix_GetStringFromObj(nameObj, &length);
        if (Var *localPtr = FindFrameVar(framePtr, name, (size_t)length)) {
            *arrayPtrPtr = nullptr;
            if ((localPtr->flags & (VAR_SCALAR | VAR_TRACED)) == VAR_SCALAR) {
                return localPtr;
            }
        }
    }
    Var *varPtr = JixLookupVar(interp, Jix_GetString(nameObj), nullptr, 0,
                               "set", 1, 1, arrayPtrPtr);
    if (varPtr == nullptr) {
        return nullptr;
    }
    Var *arrayPtr = *arrayPtrPtr;
    if (varPtr->traces == nullptr &&
        (arrayPtr == nullptr || arrayPtr->traces == nullptr) &&
        JixIsVarScalar(varPtr) && StoreRefusal(varPtr) == nullptr) {
        return varPtr;
    }
    if (JixIsVarUndefined(varPtr)) {
        ReleaseIdleVar(varPtr, arrayPtr);
    }
    return nullptr;
}

inline void MarkStored(Var *varPtr, Var *arrayPtr) {
    varPtr->flags =
        (varPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) | VAR_SCALAR;
    if (arrayPtr != nullptr) {
        JixSetVarDefined(arrayPtr);
    }
}

} // namespace

int AppendUntraced(Jix_Interp *interp, Jix_Obj *nameObj, int count,
                   Jix_Obj *const values[]) {
    Var *arrayPtr;
    Var *varPtr = UntracedStoreTarget(interp, nameObj, &arrayPtr);
    if (varPtr == nullptr) {
        return -1;
    }
    /* All or nothing: the values are checked before the first goes in. */
    Jix_Obj *oldValuePtr =
        IsDefinedScalar(varPtr) ? varPtr->value.objPtr : nullptr;
    if (JixCheckAppendText(interp, oldValuePtr, count, values) != JIX_OK) {
        if (JixIsVarUndefined(varPtr)) {
            ReleaseIdleVar(varPtr, arrayPtr);
        }
        return JIX_ERROR;
    }
    for (int i = 0; i < count; i++) {
        StoreValue(interp, varPtr, values[i], JIX_APPEND_VALUE);
        MarkStored(varPtr, arrayPtr);
    }
    Jix_SetObjResult(interp, varPtr->value.objPtr);
    return JIX_OK;
}

int LappendUntraced(Jix_Interp *interp, Jix_Obj *nameObj, int count,
                    Jix_Obj *const values[]) {
    Var *arrayPtr;
    Var *varPtr = UntracedStoreTarget(interp, nameObj, &arrayPtr);
    if (varPtr == nullptr) {
        return -1;
    }
    Jix_Obj *listPtr = IsDefinedScalar(varPtr) ? varPtr->value.objPtr : nullptr;
    if (listPtr == nullptr) {
        listPtr = Jix_NewObj();
    } else if (Jix_IsShared(listPtr)) {
        listPtr = Jix_DuplicateObj(listPtr);
    }
    if (JixListAppendChecked(interp, listPtr, count, values) != JIX_OK) {
        DropUnowned(listPtr);
        return JIX_ERROR;
    }
    StoreScalar(varPtr, listPtr);
    MarkStored(varPtr, arrayPtr);
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

} // namespace jixvar

using namespace jixvar;

extern "C" {

/* ------------------------------------------------------------------------
 * Lookup.
 */

Var *JixLookupVar(Jix_Interp *interp, const char *part1, const char *part2,
                  int flags, const char *msg, int createPart1, int createPart2,
                  Var **arrayPtrPtr) {
    Interp *iPtr = AsInterp(interp);
    *arrayPtrPtr = nullptr;
    flags &= kScopeFlags | JIX_LEAVE_ERR_MSG;
    SplitName names(part1, part2);
    Failure failure;
    Var *varPtr = nullptr;

    if (names.conflict) {
        failure.reason = jixNeedArray;
    } else {
        CallFrame *varFramePtr = iPtr->varFramePtr;
        Namespace *cxtNsPtr = ((flags & JIX_GLOBAL_ONLY) || !varFramePtr)
                                  ? iPtr->globalNs
                                  : varFramePtr->ns;
        bool answered = false;
        if (cxtNsPtr->varResolver != nullptr || iPtr->resolverPtr != nullptr) {
            varPtr = AskResolvers(iPtr, names.part1, cxtNsPtr, flags, &failure,
                                  &answered);
        }
        if (!answered) {
            varPtr = UsesNamespaceLookup(varFramePtr, flags, names.part1)
                         ? LookupInNamespace(iPtr, names.part1, flags,
                                             createPart1, &failure)
                         : LookupInFrame(varFramePtr, names.part1, createPart1,
                                         nullptr, &failure);
        }
        if (varPtr != nullptr) {
            // For a local name linked to an array element, the element itself is returned here and
            // *arrayPtrPtr stays null. Callers that look at arrayPtr for traces therefore do not
            // see those of the element's array on this route.
            varPtr = FollowLinks(varPtr);
            if (names.part2 == nullptr) {
                return varPtr;
            }
            Var *elemPtr = LookupElement(varPtr, names.part2, createPart1,
                                         createPart2, varPtr->ns, &failure);
            if (elemPtr != nullptr) {
                *arrayPtrPtr = varPtr;
                return elemPtr;
            }
        }
    }
    if (!failure.silent && (flags & JIX_LEAVE_ERR_MSG)) {
        ReportVarError(interp, part1, part2, msg, failure.reason);
    }
    return nullptr;
}

/* ------------------------------------------------------------------------
 * Reading.
 */

Jix_Obj *Jix_GetVar2Ex(Jix_Interp *interp, const char *part1, const char *part2,
                       int flags) {
    Interp *iPtr = AsInterp(interp);
    bool missing = false;
    if (Jix_Obj *valuePtr =
            LoadSlimByName(iPtr, part1, part2, flags, &missing)) {
        return valuePtr;
    }
    if (missing) {
        if (flags & JIX_LEAVE_ERR_MSG) {
            ReportVarError(interp, part1, part2, "read", jixNoSuchElement);
        }
        return nullptr;
    }
    Var *arrayPtr;
    Var *varPtr =
        JixLookupVar(interp, part1, part2, flags, "read", 0, 1, &arrayPtr);
    if (varPtr == nullptr) {
        return nullptr;
    }
    if (varPtr->traces != nullptr ||
        (arrayPtr != nullptr && arrayPtr->traces != nullptr)) {
        char *msg = CallVarTraces(iPtr, arrayPtr, varPtr, part1, part2,
                                  (flags & kScopeFlags) | JIX_TRACE_READS);
        if (msg != nullptr) {
            if (flags & JIX_LEAVE_ERR_MSG) {
                ReportVarError(interp, part1, part2, "read", msg);
            }
            goto failed;
        }
    }
    if (IsDefinedScalar(varPtr)) {
        return varPtr->value.objPtr;
    }
    if (flags & JIX_LEAVE_ERR_MSG) {
        const char *reason;
        if (JixIsVarUndefined(varPtr) && arrayPtr != nullptr &&
            !JixIsVarUndefined(arrayPtr)) {
            reason = jixNoSuchElement;
        } else if (JixIsVarArray(varPtr)) {
            reason = jixIsArray;
        } else {
            reason = jixNoSuchVar;
        }
        ReportVarError(interp, part1, part2, "read", reason);
    }
failed:
    if (JixIsVarUndefined(varPtr)) {
        ReleaseIdleVar(varPtr, arrayPtr);
    }
    return nullptr;
}

Jix_Obj *Jix_ObjGetVar2(Jix_Interp *interp, Jix_Obj *part1Ptr,
                        Jix_Obj *part2Ptr, int flags) {
    return Jix_GetVar2Ex(interp, Jix_GetString(part1Ptr),
                         part2Ptr ? Jix_GetString(part2Ptr) : nullptr, flags);
}

const char *Jix_GetVar(Jix_Interp *interp, const char *varName, int flags) {
    return Jix_GetVar2(interp, varName, nullptr, flags);
}

const char *Jix_GetVar2(Jix_Interp *interp, const char *part1,
                        const char *part2, int flags) {
    Jix_Obj *objPtr = Jix_GetVar2Ex(interp, part1, part2, flags);
    return objPtr ? Jix_GetString(objPtr) : nullptr;
}

/* ------------------------------------------------------------------------
 * Writing.
 */

Jix_Obj *Jix_SetVar2Ex(Jix_Interp *interp, const char *part1, const char *part2,
                       Jix_Obj *newValuePtr, int flags) {
    Interp *iPtr = AsInterp(interp);
    if (Jix_Obj *storedPtr =
            StoreSlimByName(iPtr, part1, part2, newValuePtr, flags)) {
        return storedPtr;
    }
    Var *arrayPtr;
    Var *varPtr =
        JixLookupVar(interp, part1, part2, flags, "set", 1, 1, &arrayPtr);
    if (varPtr == nullptr) {
        DropUnowned(newValuePtr);
        return nullptr;
    }
    const char *reason = StoreRefusal(varPtr);
    if (reason != nullptr) {
        if (flags & JIX_LEAVE_ERR_MSG) {
            ReportVarError(interp, part1, part2, "set", reason);
        }
        DropUnowned(newValuePtr);
        goto failed;
    }
    /* An append that would pass the largest value changes nothing. */
    if ((flags & (JIX_APPEND_VALUE | JIX_LIST_ELEMENT)) == JIX_APPEND_VALUE &&
        IsDefinedScalar(varPtr) &&
        JixCheckAppendText(interp, varPtr->value.objPtr, 1, &newValuePtr) !=
            JIX_OK) {
        DropUnowned(newValuePtr);
        goto failed;
    }
    if (StoreValue(interp, varPtr, newValuePtr, flags) != JIX_OK) {
        goto failed;
    }
    varPtr->flags =
        (varPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) | VAR_SCALAR;
    if (arrayPtr != nullptr) {
        JixSetVarDefined(arrayPtr);
    }
    if (varPtr->traces != nullptr ||
        (arrayPtr != nullptr && arrayPtr->traces != nullptr)) {
        char *msg = CallVarTraces(iPtr, arrayPtr, varPtr, part1, part2,
                                  (flags & kScopeFlags) | JIX_TRACE_WRITES);
        if (msg != nullptr) {
            if (flags & JIX_LEAVE_ERR_MSG) {
                ReportVarError(interp, part1, part2, "set", msg);
            }
            goto failed;
        }
    }
    if (IsDefinedScalar(varPtr)) {
        return varPtr->value.objPtr;
    }
    /* A trace unset the variable or made it an array. */
    if (JixIsVarUndefined(varPtr)) {
        ReleaseIdleVar(varPtr, arrayPtr);
    }
    return iPtr->emptyObjPtr;

failed:
    if (JixIsVarUndefined(varPtr)) {
        ReleaseIdleVar(varPtr, arrayPtr);
    }
    return nullptr;
}

Jix_Obj *Jix_ObjSetVar2(Jix_Interp *interp, Jix_Obj *part1Ptr,
                        Jix_Obj *part2Ptr, Jix_Obj *newValuePtr, int flags) {
    return Jix_SetVar2Ex(interp, Jix_GetString(part1Ptr),
                         part2Ptr ? Jix_GetString(part2Ptr) : nullptr,
                         newValuePtr, flags);
}

const char *Jix_SetVar(Jix_Interp *interp, const char *varName,
                       const char *newValue, int flags) {
    return Jix_SetVar2(interp, varName, nullptr, newValue, flags);
}

const char *Jix_SetVar2(Jix_Interp *interp, const char *part1,
                        const char *part2, const char *newValue, int flags) {
    Jix_Obj *valuePtr = Jix_NewStringObj(newValue, -1);
    // With this hold Jix_SetVar2Ex cannot free the value on failure, so the release below is right
    // in both cases. On success the variable holds its value, and the returned text lives as long
    // as that value does.
    Jix_IncrRefCount(valuePtr);
    Jix_Obj *resultPtr = Jix_SetVar2Ex(interp, part1, part2, valuePtr, flags);
    const char *text = resultPtr ? Jix_GetString(resultPtr) : nullptr;
    Jix_DecrRefCount(valuePtr);
    return text;
}

/* ------------------------------------------------------------------------
 * Unsetting.
 */

int Jix_UnsetVar(Jix_Interp *interp, const char *varName, int flags) {
    return Jix_UnsetVar2(interp, varName, nullptr, flags);
}

// Empties the record in place and frees it only at the end, and then just if no link, trace or
// other holder remains. Unsetting an undefined variable gives JIX_ERROR, yet its unset traces
// still run.
int Jix_UnsetVar2(Jix_Interp *interp, const char *part1, const char *part2,
                  int flags) {
    Interp *iPtr = AsInterp(interp);
    Var *arrayPtr;
    Var *varPtr =
        JixLookupVar(interp, part1, part2, flags, "unset", 0, 0, &arrayPtr);
    if (varPtr == nullptr) {
        return JIX_ERROR;
    }
    // Recorded before the record is emptied below, because afterwards the variable looks undefined
    // in either case.
    const int result = JixIsVarUndefined(varPtr) ? JIX_ERROR : JIX_OK;
    if (arrayPtr != nullptr && arrayPtr->searches != nullptr) {
        DeleteSearches(arrayPtr);
    }

    /* Work on a copy: traces that touch the variable see it already gone. */
    Var dummyVar = *varPtr;
    varPtr->value.objPtr = nullptr;
    varPtr->traces = nullptr;
    varPtr->searches = nullptr;
    varPtr->flags = (varPtr->flags & ~(VAR_KIND_BITS | VAR_TRACED)) |
                    VAR_SCALAR | VAR_UNDEFINED;

    /* Held until the end: the traces below may unset it once more. */
    varPtr->refCount++;
    const int traceFlags = (flags & kScopeFlags) | JIX_TRACE_UNSETS;
    if (dummyVar.traces != nullptr ||
        (arrayPtr != nullptr && arrayPtr->traces != nullptr)) {
        // The copy may carry the active bit when the unset comes from inside one of the variable's
        // own traces. With the bit left set, CallVarTraces would skip the unset traces.
        dummyVar.flags &= ~VAR_TRACE_ACTIVE;
        CallVarTraces(iPtr, arrayPtr, &dummyVar, part1, part2, traceFlags);
        FreeVarTraces(iPtr, &dummyVar);
        // FreeVarTraces stopped just the dispatches registered for the copy. Any outer dispatch
        // was registered for the real record and may still name a trace that has just been freed,
        // so it needs its own call.
        ClearActiveTraces(iPtr, varPtr);
    }
    if (JixIsVarArray(&dummyVar)) {
        // The elements hang on the copy, so their unset traces find the real variable already
        // empty. A trace that sets the array again builds a new table there, and this deletion
        // does not touch it.
        DeleteArrayElements(iPtr, part1, &dummyVar, traceFlags);
    } else if (JixIsVarScalar(&dummyVar) && dummyVar.value.objPtr != nullptr) {
        Jix_DecrRefCount(dummyVar.value.objPtr);
    }
    if (dummyVar.searches != nullptr) {
        DeleteSearches(&dummyVar);
    }
    varPtr->refCount--;
    // Removing the mark gives back the reference it stands for. Without this a variable marked
    // this way would never become idle, and its entry would stay in the table after the unset.
    if (varPtr->flags & VAR_NAMESPACE_VAR) {
        varPtr->flags &= ~VAR_NAMESPACE_VAR;
        varPtr->refCount--;
    }
    if (result != JIX_OK && (flags & JIX_LEAVE_ERR_MSG)) {
        ReportVarError(interp, part1, part2, "unset",
                       arrayPtr ? jixNoSuchElement : jixNoSuchVar);
    }
    ReleaseIdleVar(varPtr, arrayPtr);
    return result;
}

/* ------------------------------------------------------------------------
 * Incrementing.
 */

Jix_Obj *JixIncrVar2(Jix_Interp *interp, Jix_Obj *part1Ptr, Jix_Obj *part2Ptr,
                     long incrAmount, int flags) {
    /*
     * One lookup when nothing can intervene between the read and the
     * write (no traces, a plain defined scalar); anything else, errors
     * included, takes the read-then-write path below.
     */
    if (part2Ptr != nullptr) {
        Jix_Obj *newPtr;
        if (IncrSlimByName(AsInterp(interp), Jix_GetString(part1Ptr),
                           Jix_GetString(part2Ptr), flags, incrAmount,
                           &newPtr)) {
            return newPtr;
        }
    }
    Var *arrayPtr;
    Var *varPtr = JixLookupVar(interp, Jix_GetString(part1Ptr),
                               part2Ptr ? Jix_GetString(part2Ptr) : nullptr,
                               flags & kScopeFlags, "read", 0, 1, &arrayPtr);
    if (varPtr != nullptr && IsDefinedScalar(varPtr) &&
        varPtr->traces == nullptr &&
        (arrayPtr == nullptr || arrayPtr->traces == nullptr)) {
        Jix_Obj *newValuePtr =
            IncrementedValue(interp, varPtr->value.objPtr, incrAmount);
        if (newValuePtr == nullptr) {
            return nullptr;
        }
        StoreScalar(varPtr, newValuePtr);
        return newValuePtr;
    }
    if (varPtr != nullptr && JixIsVarUndefined(varPtr)) {
        ReleaseIdleVar(varPtr, arrayPtr);
    }
    return IncrThrough(
        interp, incrAmount,
        [&] { return Jix_ObjGetVar2(interp, part1Ptr, part2Ptr, flags); },
        [&](Jix_Obj *valuePtr) {
            return Jix_ObjSetVar2(interp, part1Ptr, part2Ptr, valuePtr, flags);
        });
}

/* ------------------------------------------------------------------------
 * Compiled-local slots. The slot's own name appears in messages.
 */

Jix_Obj *JixGetIndexedScalar(Jix_Interp *interp, int localIndex,
                             int leaveErrorMsg) {
    Interp *iPtr = AsInterp(interp);
    Var *slotPtr = Slot(iPtr, localIndex);
    Var *varPtr = FollowLinks(slotPtr);
    if (varPtr->traces != nullptr) {
        char *msg = CallVarTraces(iPtr, nullptr, varPtr, slotPtr->name, nullptr,
                                  JIX_TRACE_READS);
        if (msg != nullptr) {
            if (leaveErrorMsg) {
                ReportVarError(interp, slotPtr->name, nullptr, "read", msg);
            }
            return nullptr;
        }
    }
    if (IsDefinedScalar(varPtr)) {
        return varPtr->value.objPtr;
    }
    if (leaveErrorMsg) {
        ReportVarError(interp, slotPtr->name, nullptr, "read",
                       IsDefinedArray(varPtr) ? jixIsArray : jixNoSuchVar);
    }
    return nullptr;
}

Jix_Obj *JixGetElementOfIndexedArray(Jix_Interp *interp, int localIndex,
                                     Jix_Obj *elemPtr, int leaveErrorMsg) {
    Interp *iPtr = AsInterp(interp);
    Var *slotPtr = Slot(iPtr, localIndex);
    Var *arrayPtr = FollowLinks(slotPtr);
    if (ElementTable *packedPtr = PackedElements(arrayPtr)) {
        if (arrayPtr->traces == nullptr) {
            if (Jix_Obj **runSlotPtr = PackedSlot(packedPtr, elemPtr)) {
                return *runSlotPtr;
            }
            if (Jix_Obj *valuePtr = LoadPacked(packedPtr, elemPtr)) {
                return valuePtr;
            }
            SlimRun(packedPtr);
        } else {
            UnpackElements(arrayPtr);
        }
    }
    KeyText key(elemPtr);
    const char *elem = key.text;
    if (ElementTable *slimPtr = SlimElements(arrayPtr)) {
        /* Untraced: a missing element would have been an idle record. */
        if (Jix_Obj *valuePtr = LoadSlim(slimPtr, elem)) {
            return valuePtr;
        }
        if (leaveErrorMsg) {
            ReportVarError(interp, slotPtr->name, elem, "read", jixNoSuchVar);
        }
        return nullptr;
    }
    UnpackElements(arrayPtr);
    if (!IsDefinedArray(arrayPtr)) {
        if (leaveErrorMsg) {
            ReportVarError(interp, slotPtr->name, elem, "read", jixNoSuchVar);
        }
        return nullptr;
    }
    Var *varPtr = NewElement(arrayPtr, elem, iPtr->varFramePtr->ns);
    if (varPtr->traces != nullptr || arrayPtr->traces != nullptr) {
        char *msg = CallVarTraces(iPtr, arrayPtr, varPtr, slotPtr->name, elem,
                                  JIX_TRACE_READS);
        if (msg != nullptr) {
            if (leaveErrorMsg) {
                ReportVarError(interp, slotPtr->name, elem, "read", msg);
            }
            goto failed;
        }
    }
    if (IsDefinedScalar(varPtr)) {
        return varPtr->value.objPtr;
    }
    if (leaveErrorMsg) {
        ReportVarError(interp, slotPtr->name, elem, "read",
                       JixIsVarArray(varPtr) ? jixIsArray : jixNoSuchVar);
    }
failed:
    if (JixIsVarUndefined(varPtr)) {
        ReleaseIdleVar(varPtr, arrayPtr);
    }
    return nullptr;
}

Jix_Obj *JixSetIndexedScalar(Jix_Interp *interp, int localIndex,
                             Jix_Obj *newValuePtr, int leaveErrorMsg) {
    Interp *iPtr = AsInterp(interp);
    Var *slotPtr = Slot(iPtr, localIndex);
    Var *varPtr = FollowLinks(slotPtr);
    const char *reason = StoreRefusal(varPtr);
    if (reason != nullptr) {
        if (leaveErrorMsg) {
            ReportVarError(interp, slotPtr->name, nullptr, "set", reason);
        }
        DropUnowned(newValuePtr);
        return nullptr;
    }
    StoreScalar(varPtr, newValuePtr);
    if (varPtr->traces != nullptr) {
        return AfterIndexedWriteTraces(iPtr, nullptr, varPtr, slotPtr->name,
                                       nullptr, leaveErrorMsg);
    }
    return varPtr->value.objPtr;
}

Jix_Obj *JixSetElementOfIndexedArray(Jix_Interp *interp, int localIndex,
                                     Jix_Obj *elemPtr, Jix_Obj *newValuePtr,
                                     int leaveErrorMsg) {
    Interp *iPtr = AsInterp(interp);
    Var *slotPtr = Slot(iPtr, localIndex);
    Var *arrayPtr = FollowLinks(slotPtr);
    if (ElementTable *packedPtr = PackedElements(arrayPtr)) {
        Jix_Obj **runSlotPtr = PackedSlot(packedPtr, elemPtr);
        if (runSlotPtr != nullptr && arrayPtr->traces == nullptr) {
            if (*runSlotPtr != newValuePtr) {
                Jix_IncrRefCount(newValuePtr);
                Jix_DecrRefCount(*runSlotPtr);
                *runSlotPtr = newValuePtr;
            }
            return newValuePtr;
        }
    }
    const char *reason = nullptr;
    Var *varPtr = nullptr;
    if (IsDangling(arrayPtr)) {
        reason = DanglingReason(arrayPtr);
    } else if (JixIsVarUndefined(arrayPtr) && !JixIsVarArrayElement(arrayPtr)) {
        MakeArrayVar(arrayPtr);
    } else if (!JixIsVarArray(arrayPtr)) {
        reason = jixNeedArray;
    }
    if (reason == nullptr) {
        if (ElementTable *packedPtr = PackedElements(arrayPtr)) {
            if (arrayPtr->traces == nullptr) {
                if (Jix_Obj *storedPtr =
                        StorePacked(packedPtr, elemPtr, newValuePtr)) {
                    return storedPtr;
                }
                SlimRun(packedPtr);
            } else {
                UnpackElements(arrayPtr);
            }
        }
    }
    KeyText key(elemPtr);
    const char *elem = key.text;
    if (reason == nullptr) {
        if (ElementTable *slimPtr = SlimElements(arrayPtr)) {
            return StoreSlim(slimPtr, elem, newValuePtr);
        }
        UnpackElements(arrayPtr);
    }
    if (reason == nullptr) {
        varPtr = NewElement(arrayPtr, elem, iPtr->varFramePtr->ns);
        if (IsDefinedArray(varPtr)) {
            reason = jixIsArray;
        }
    }
    if (reason != nullptr) {
        if (leaveErrorMsg) {
            ReportVarError(interp, slotPtr->name, elem, "set", reason);
        }
        DropUnowned(newValuePtr);
        if (varPtr != nullptr && JixIsVarUndefined(varPtr)) {
            ReleaseIdleVar(varPtr, nullptr);
        }
        return nullptr;
    }
    StoreScalar(varPtr, newValuePtr);
    if (varPtr->traces != nullptr || arrayPtr->traces != nullptr) {
        return AfterIndexedWriteTraces(iPtr, arrayPtr, varPtr, slotPtr->name,
                                       elem, leaveErrorMsg);
    }
    return varPtr->value.objPtr;
}

Jix_Obj *JixIncrIndexedScalar(Jix_Interp *interp, int localIndex,
                              long incrAmount) {
    return IncrThrough(
        interp, incrAmount,
        [&] { return JixGetIndexedScalar(interp, localIndex, 1); },
        [&](Jix_Obj *valuePtr) {
            return JixSetIndexedScalar(interp, localIndex, valuePtr, 1);
        });
}

Jix_Obj *JixIncrElementOfIndexedArray(Jix_Interp *interp, int localIndex,
                                      Jix_Obj *elemPtr, long incrAmount) {
    /* An existing, untraced element is found once and changed in place. */
    Var *arrayPtr = FollowLinks(Slot(AsInterp(interp), localIndex));
    if (IsDefinedArray(arrayPtr) && arrayPtr->traces == nullptr) {
        if (ElementTable *packedPtr = PackedElements(arrayPtr)) {
            if (Jix_Obj *oldPtr = LoadPacked(packedPtr, elemPtr)) {
                Jix_Obj *newPtr = IncrementedValue(interp, oldPtr, incrAmount);
                return newPtr ? StorePacked(packedPtr, elemPtr, newPtr)
                              : nullptr;
            }
        } else if (ElementTable *slimPtr = SlimElements(arrayPtr)) {
            Jix_Obj *newPtr;
            if (IncrSlimEntry(interp, slimPtr, KeyText(elemPtr).text,
                              incrAmount, &newPtr)) {
                return newPtr;
            }
        } else if (Jix_HashEntry *hPtr = Jix_FindHashEntry(
                       arrayPtr->value.tablePtr, KeyText(elemPtr).text)) {
            Var *varPtr = static_cast<Var *>(Jix_GetHashValue(hPtr));
            if (IsDefinedScalar(varPtr) && varPtr->traces == nullptr) {
                Jix_Obj *newPtr =
                    IncrementedValue(interp, varPtr->value.objPtr, incrAmount);
                if (newPtr != nullptr) {
                    StoreScalar(varPtr, newPtr);
                }
                return newPtr;
            }
        }
    }
    return IncrThrough(
        interp, incrAmount,
        [&] {
            return JixGetElementOfIndexedArray(interp, localIndex, elemPtr, 1);
        },
        [&](Jix_Obj *valuePtr) {
            return JixSetElementOfIndexedArray(interp, localIndex, elemPtr,
                                               valuePtr, 1);
        });
}

/* ------------------------------------------------------------------------
 * Names and existence.
 */

void Jix_GetVariableFullName(Jix_Interp *interp, Jix_Var variable,
                             Jix_Obj *objPtr) {
    Interp *iPtr = AsInterp(interp);
    Var *varPtr = reinterpret_cast<Var *>(variable);
    if (varPtr == nullptr || JixIsVarArrayElement(varPtr)) {
        return;
    }
    if (varPtr->ns != nullptr) {
        Jix_AppendToObj(objPtr, varPtr->ns->fullName, -1);
        if (varPtr->ns != iPtr->globalNs) {
            Jix_AppendToObj(objPtr, "::", 2);
        }
    }
    if (varPtr->name != nullptr) {
        Jix_AppendToObj(objPtr, varPtr->name, -1);
    } else if (varPtr->entry != nullptr) {
        Jix_AppendToObj(
            objPtr, Jix_GetHashKey(varPtr->entry->tablePtr, varPtr->entry), -1);
    }
}

Var *JixVarTraceExists(Jix_Interp *interp, const char *varName) {
    /* goneVar stands for an element record released after the check. */
    Interp *iPtr = AsInterp(interp);
    if (Var *answerPtr = ElementExists(iPtr, varName)) {
        return answerPtr;
    }
    Var *arrayPtr;
    Var *varPtr =
        JixLookupVar(interp, varName, nullptr, 0, "access", 0, 1, &arrayPtr);
    if (varPtr == nullptr) {
        return nullptr;
    }
    if (varPtr->traces != nullptr ||
        (arrayPtr != nullptr && arrayPtr->traces != nullptr)) {
        char *msg = CallVarTraces(iPtr, arrayPtr, varPtr, varName, nullptr,
                                  JIX_TRACE_READS);
        if (msg != nullptr) {
            if (JixIsVarUndefined(varPtr)) {
                ReleaseIdleVar(varPtr, arrayPtr);
            }
            return nullptr;
        }
    }
    /*
     * A missing element was created only to let read traces supply it;
     * asking about many names must not fill the array with empty records.
     */
    if (arrayPtr != nullptr && JixIsVarUndefined(varPtr) &&
        varPtr->refCount == 0 && varPtr->traces == nullptr) {
        ReleaseIdleVar(varPtr, nullptr);
        return &goneVar;
    }
    return varPtr;
}

/* ------------------------------------------------------------------------
 * Links between variables.
 */

} // extern "C"

namespace {

/*
 * `global name` in a procedure, the common case in one go: a plain name
 * with no resolver to consult, an existing global and an unused compiled
 * local of the same name, which becomes the link. False, having changed
 * nothing, for everything else (the general path then does the work and
 * says what went wrong).
 */
bool LinkGlobalSlot(Interp *iPtr, const char *otherP1, const char *otherP2,
                    int otherFlags, const char *myName, int myFlags) {
    CallFrame *framePtr = iPtr->varFramePtr;
    if (otherFlags != JIX_GLOBAL_ONLY || otherP2 != nullptr || myFlags != 0 ||
        otherP1 != myName || framePtr == nullptr || !framePtr->isProcFrame ||
        iPtr->resolverPtr != nullptr ||
        iPtr->globalNs->varResolver != nullptr) {
        return false;
    }
    const size_t length = strlen(myName);
    if (length == 0 || myName[length - 1] == ')' ||
        memchr(myName, ':', length) != nullptr) {
        return false;
    }
    Var *slotPtr = FindCompiledSlot(framePtr, myName, length);
    if (slotPtr == nullptr) {
        return false;
    }
    Jix_HashEntry *hPtr =
        Jix_FindHashEntry(&iPtr->globalNs->variables, myName);
    if (hPtr == nullptr) {
        return false;
    }
    Var *otherPtr = FollowLinks(static_cast<Var *>(Jix_GetHashValue(hPtr)));
    if (JixIsVarLink(slotPtr)) {
        return slotPtr->value.linkPtr == otherPtr;
    }
    if ((slotPtr->flags & (VAR_SCALAR | VAR_UNDEFINED)) !=
            (VAR_SCALAR | VAR_UNDEFINED) ||
        slotPtr->traces != nullptr || slotPtr->value.objPtr != nullptr) {
        return false;
    }
    slotPtr->value.linkPtr = otherPtr;
    slotPtr->flags =
        (slotPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) | VAR_LINK;
    otherPtr->refCount++;
    return true;
}

} // namespace

int jixvar::MakeVarLink(Jix_Interp *interp, CallFrame *framePtr,
                        const char *otherP1, const char *otherP2,
                        int otherFlags, const char *myName, int myFlags) {
    Interp *iPtr = AsInterp(interp);
    if (framePtr == nullptr &&
        LinkGlobalSlot(iPtr, otherP1, otherP2, otherFlags, myName, myFlags)) {
        return JIX_OK;
    }
    CallFrame *savedFramePtr = iPtr->varFramePtr;
    if (!(otherFlags & JIX_NAMESPACE_ONLY)) {
        iPtr->varFramePtr = framePtr;
    }
    Var *arrayPtr;
    Var *otherPtr =
        JixLookupVar(interp, otherP1, otherP2, otherFlags | JIX_LEAVE_ERR_MSG,
                     "access", 1, 1, &arrayPtr);
    iPtr->varFramePtr = savedFramePtr;
    if (otherPtr == nullptr) {
        return JIX_ERROR;
    }

    auto fail = [&](const char *a, const char *b, const char *c) {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, a, b, c, nullptr);
        if (JixIsVarUndefined(otherPtr)) {
            ReleaseIdleVar(otherPtr, arrayPtr);
        }
        return JIX_ERROR;
    };

    /* The local side; a record created here passes every check below. */
    CallFrame *varFramePtr = iPtr->varFramePtr;
    Var *varPtr;
    if (UsesNamespaceLookup(varFramePtr, myFlags, myName)) {
        Namespace *nsPtr, *altNsPtr, *cxtNsPtr;
        const char *tail;
        JixGetNamespaceForQualName(interp, myName, nullptr,
                                   myFlags & kScopeFlags, &nsPtr, &altNsPtr,
                                   &cxtNsPtr, &tail);
        if (nsPtr == nullptr) {
            nsPtr = altNsPtr;
        }
        if (nsPtr == nullptr || tail == nullptr) {
            return fail("bad variable name \"", myName,
                        "\": unknown namespace");
        }
        if ((arrayPtr ? arrayPtr : otherPtr)->ns == nullptr) {
            return fail("bad variable name \"", myName,
                        "\": upvar won't create namespace variable that "
                        "refers to procedure variable");
        }
        varPtr = NewVarIn(&nsPtr->variables, tail, nsPtr);
    } else {
        Failure unused;
        varPtr =
            LookupInFrame(varFramePtr, myName, true, varFramePtr->ns, &unused);
    }

    if (varPtr == otherPtr) {
        return fail("can't upvar from variable to itself", "", "");
    }
    if (JixIsVarLink(varPtr)) {
        Var *oldTargetPtr = varPtr->value.linkPtr;
        if (oldTargetPtr == otherPtr) {
            return JIX_OK;
        }
        DropLinkTarget(iPtr, oldTargetPtr, nullptr);
    } else if (!JixIsVarUndefined(varPtr)) {
        return fail("variable \"", myName, "\" already exists");
    } else if (varPtr->traces != nullptr) {
        return fail("variable \"", myName,
                    "\" has traces: can't use for upvar");
    } else if (JixIsVarScalar(varPtr) && varPtr->value.objPtr != nullptr) {
        Jix_DecrRefCount(varPtr->value.objPtr);
    }
    varPtr->value.linkPtr = otherPtr;
    varPtr->flags =
        (varPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) | VAR_LINK;
    otherPtr->refCount++;
    return JIX_OK;
}

extern "C" {

int Jix_UpVar(Jix_Interp *interp, const char *frameName, const char *varName,
              const char *localName, int flags) {
    SplitName names(varName, nullptr);
    return Jix_UpVar2(interp, frameName, names.part1, names.part2, localName,
                      flags);
}

int Jix_UpVar2(Jix_Interp *interp, const char *frameName, const char *part1,
               const char *part2, const char *localName, int flags) {
    CallFrame *framePtr;
    // Both 0 and 1 are successes here, since the whole frameName was given as the level. A null
    // framePtr is valid and means global level, which MakeVarLink installs as varFramePtr.
    if (JixGetFrame(interp, frameName, &framePtr) == -1) {
        return JIX_ERROR;
    }
    return MakeVarLink(interp, framePtr, part1, part2, 0, localName,
                       flags & kScopeFlags);
}

/* ------------------------------------------------------------------------
 * Deleting tables and slots.
 */

void JixDeleteVars(Interp *iPtr, Jix_HashTable *tablePtr) {
    int flags = JIX_TRACE_UNSETS;
    Namespace *currNsPtr =
        iPtr->varFramePtr ? iPtr->varFramePtr->ns : iPtr->globalNs;
    // The scope flags tell the traces where the names belong. Variables of the global table are
    // also reported with JIX_INTERP_DESTROYED from the first round, not just after ten.
    if (iPtr->globalNs != nullptr && tablePtr == &iPtr->globalNs->variables) {
        flags |= JIX_INTERP_DESTROYED | JIX_GLOBAL_ONLY;
    } else if (currNsPtr != nullptr && tablePtr == &currNsPtr->variables) {
        flags |= JIX_NAMESPACE_ONLY;
    }

    /*
     * Each round takes the records present now, holds them, and empties
     * them one by one, removing each entry just before its turn. Records
     * that traces create meanwhile are taken by the next round.
     */
    for (int round = 0; tablePtr->numEntries > 0; round++) {
        const int count = tablePtr->numEntries;
        VarList vars(count);
        Jix_HashSearch search;
        int n = 0;
        for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
             hPtr != nullptr && n < count; hPtr = Jix_NextHashEntry(&search)) {
            Var *varPtr = static_cast<Var *>(Jix_GetHashValue(hPtr));
            // This hold is given back by DeleteTableVar at the record's turn. Until then traces of
            // earlier records may unset or unlink this one without freeing it.
            varPtr->refCount++;
            vars[n++] = varPtr;
        }
        for (int i = 0; i < n; i++) {
            DeleteTableVar(iPtr, tablePtr, vars[i], RoundFlags(flags, round),
                           round < 2 * kMaxTraceRounds);
        }
    }
    Jix_DeleteHashTable(tablePtr);
}

// Leaves each slot undefined but never frees it, since the slot array belongs to the frame. Links
// give back their hold on the target, plain values are released directly, and arrays or traced
// locals go through EmptyVar so that their unset traces run.
void JixDeleteCompiledLocalVars(Interp *iPtr, CallFrame *framePtr) {
    const int count = framePtr->numCompiledLocals;
    Var *slotPtr = framePtr->compiledLocals;
    for (int i = 0; i < count; i++, slotPtr++) {
        if (JixIsVarLink(slotPtr)) {
            Var *targetPtr = slotPtr->value.linkPtr;
            // As with table records, the slot stops being a link before the target is dropped,
            // because the drop can run traces while this frame's slots are still in place.
            slotPtr->value.linkPtr = nullptr;
            JixSetVarScalar(slotPtr);
            DropLinkTarget(iPtr, targetPtr, nullptr);
        } else if (slotPtr->traces == nullptr && JixIsVarScalar(slotPtr)) {
            /* The common case: a plain local. */
            Jix_Obj *objPtr = slotPtr->value.objPtr;
            if (objPtr != nullptr) {
                slotPtr->value.objPtr = nullptr;
                Jix_DecrRefCount(objPtr);
            }
            slotPtr->entry = nullptr;
            slotPtr->flags |= VAR_UNDEFINED;
            continue;
        }
        const char *name = slotPtr->name ? slotPtr->name : "";
        EmptyVar(iPtr, slotPtr, name, name, JIX_TRACE_UNSETS, true);
        slotPtr->entry = nullptr;
    }
}

} // extern "C"
