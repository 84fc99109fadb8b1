/*
 * jixListObj.cpp --
 *
 *	The "list" value type: a value whose internal representation is a
 *	`List` record, an array of element values each holding one reference.
 *	The string form is parsed into elements on demand (SetListFromAny) and
 *	regenerated from them, with each element quoted by the rules of
 *	jixListSyntax.cpp, only when somebody asks for it.
 *
 *	Invariants: elemCount <= maxElemCount; every slot below elemCount holds
 *	a counted reference; the string representation is either absent or
 *	exactly the list's elements. Every operation that changes the element
 *	array drops the string. Values handed in as new elements gain their
 *	references before any element is released, so a value that is both
 *	removed and inserted again by one call survives it.
 *
 *	The text form is made where nothing can fail, yet a list of many
 *	references to one long string can have text beyond any value. So the
 *	record also keeps an upper bound on the length of that text: every
 *	change adds the bound of what it puts in (taking elements out only
 *	shortens the text), and making the text sets it exactly. Commands
 *	that build or grow lists ask JixCheckListText before they let such a
 *	list out, which answers from the bound in constant time unless the
 *	list comes near the limit of a value.
 */

#include "values/jixList.h"
#include "values/jixObjInt.h"
#include "values/jixValues.h"
#include "jixInt.h"
#include "values/jixValueSize.h"

#include <cstdlib>

namespace {

void FreeListInternalRep(Jix_Obj *listPtr);
void DupListInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr);
void UpdateStringOfList(Jix_Obj *listPtr);
int SetListFromAny(Jix_Interp *interp, Jix_Obj *objPtr);

/*
 * The record behind a list value: the List that the rest of the core
 * knows, then the bound on its text: the sum over the elements of their
 * size as quoted elements plus one (for the separator), saturated at
 * kTextHuge, or kTextUnknown.
 */
struct ListRecord {
    List list;
    uint32_t textBound;
};

constexpr uint32_t kTextUnknown = UINT32_MAX;
constexpr uint64_t kTextHuge = UINT32_MAX - 1;

inline List *ListRep(Jix_Obj *listPtr) {
    return static_cast<List *>(listPtr->internalRep.otherValuePtr);
}

inline ListRecord *Record(Jix_Obj *listPtr) {
    return static_cast<ListRecord *>(listPtr->internalRep.otherValuePtr);
}

inline uint32_t Saturated(uint64_t bound) {
    return static_cast<uint32_t>(bound < kTextHuge ? bound : kTextHuge);
}

/*
 * A bound on an element's text when it is known without a call: the
 * length of its bytes, the room of an integer's text, a list's own bound
 * (kTextUnknown when that is not known yet, and for other values).
 */
inline uint64_t QuickTextBound(Jix_Obj *elemPtr) {
    if (elemPtr->bytes != nullptr) [[likely]] {
        return uint64_t(elemPtr->length);
    }
    if (elemPtr->typePtr == &jixIntType) {
        return JIX_INTEGER_SPACE;
    }
    if (elemPtr->typePtr == &jixListType) {
        return Record(elemPtr)->textBound;
    }
    return kTextUnknown;
}

/* The bound of a list of the elements: each quoted, with its separator. */
inline uint64_t BoundOfTexts(uint64_t text, int count) {
    return 2 * text + 3 * uint64_t(count);
}

Jix_Obj **AllocElements(int count) {
    return reinterpret_cast<Jix_Obj **>(
        jixlist::AllocSize(uint64_t(count > 0 ? count : 0) * sizeof(Jix_Obj *),
                           UINT_MAX));
}

void FreeElements(Jix_Obj **elements) {
    Jix_Free(reinterpret_cast<char *>(elements));
}

/*
 * Gives the record room for `capacity` elements, keeping the ones it
 * holds. A reallocation, so that the system may move a large array
 * without copying it or holding both arrays at once.
 */
void GrowElements(List *listRepPtr, int capacity) {
    const uint64_t size = uint64_t(capacity) * sizeof(Jix_Obj *);
    if (size > UINT_MAX) {
        /* No caller can go on without the room. */
        Jix_Panic("unable to alloc %lld bytes", static_cast<long long>(size));
        abort();
    }
    listRepPtr->elements = reinterpret_cast<Jix_Obj **>(
        Jix_Realloc(reinterpret_cast<char *>(listRepPtr->elements),
                    static_cast<unsigned>(size)));
    listRepPtr->maxElemCount = capacity;
}

void IncrAll(Jix_Obj *const *objv, int count) {
    for (int i = 0; i < count; i++) {
        Jix_IncrRefCount(objv[i]);
    }
}

/*
 * Releasing a large list touches every element and, for the elements it
 * frees, their text: both are fetched a little ahead, since in a long
 * list they are scattered over memory and each would otherwise stall.
 */
constexpr int kPrefetchCells = 16;
constexpr int kPrefetchBytes = 8;
constexpr int kBlockHeader = 8; /* the allocator's, read when text is freed */

void DecrAll(Jix_Obj *const *objv, int count) {
    int i = 0;
    for (; i + kPrefetchCells < count; i++) {
        __builtin_prefetch(objv[i + kPrefetchCells], 1);
        const Jix_Obj *soon = objv[i + kPrefetchBytes];
        if (soon->refCount == 1 && soon->bytes != nullptr) {
            __builtin_prefetch(soon->bytes - kBlockHeader, 1);
        }
        Jix_DecrRefCount(objv[i]);
    }
    for (; i < count; i++) {
        Jix_DecrRefCount(objv[i]);
    }
}

void CopyElements(Jix_Obj **dst, Jix_Obj *const *src, int count) {
    if (count > 0) {
        memcpy(dst, src, size_t(count) * sizeof(Jix_Obj *));
    }
}

/* A new record that takes over `elements` (whose references it now owns). */
List *NewListRep(Jix_Obj **elements, int count, int capacity) {
    auto *recordPtr =
        reinterpret_cast<ListRecord *>(Jix_Alloc(sizeof(ListRecord)));
    recordPtr->list.maxElemCount = capacity;
    recordPtr->list.elemCount = count;
    recordPtr->list.elements = elements;
    recordPtr->textBound = kTextUnknown;
    return &recordPtr->list;
}

/*
 * Builds a list record holding new references to objv[0..objc). The
 * bound on its text is summed on the way when every element's is known
 * without a call, as they nearly always are.
 */
[[gnu::always_inline]] inline List *NewListRepOf(int objc,
                                               Jix_Obj *const objv[]) {
    Jix_Obj **elements = AllocElements(objc);
    CopyElements(elements, objv, objc);
    uint64_t text = 0;
    bool known = true;
    for (int i = 0; i < objc; i++) {
        Jix_IncrRefCount(objv[i]);
        const uint64_t bound = QuickTextBound(objv[i]);
        known &= bound != kTextUnknown;
        text += bound;
    }
    List *listRepPtr = NewListRep(elements, objc, objc);
    if (known) {
        reinterpret_cast<ListRecord *>(listRepPtr)->textBound =
            Saturated(BoundOfTexts(text, objc));
    }
    return listRepPtr;
}

void InstallListRep(Jix_Obj *objPtr, List *listRepPtr) {
    objPtr->internalRep.otherValuePtr = listRepPtr;
    objPtr->typePtr = &jixListType;
}

void FreeOldRep(Jix_Obj *objPtr) {
    Jix_ObjType *oldTypePtr = objPtr->typePtr;
    if (oldTypePtr != nullptr && oldTypePtr->freeIntRepProc != nullptr) {
        oldTypePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = nullptr;
}

/* Converts to a list unless the value already is one. */
[[nodiscard]] inline int EnsureList(Jix_Interp *interp, Jix_Obj *objPtr) {
    if (objPtr->typePtr == &jixListType) {
        return JIX_OK;
    }
    return SetListFromAny(interp, objPtr);
}

/*
 * Whether objv[0..objc) lies inside the element array that an update is
 * about to rearrange (a caller passing a list's own elements back to it).
 */
bool Aliases(Jix_Obj *const *objv, int objc, const List *listRepPtr) {
    const auto lo = reinterpret_cast<uintptr_t>(listRepPtr->elements);
    const auto hi = lo + uintptr_t(listRepPtr->maxElemCount) * sizeof(Jix_Obj *);
    const auto first = reinterpret_cast<uintptr_t>(objv);
    const auto last = first + uintptr_t(objc) * sizeof(Jix_Obj *);
    return objc > 0 && first < hi && last > lo;
}

/* Makes a new element string from one element of list text. */
Jix_Obj *NewElementObj(const char *element, int size, int hasBrace) {
    Jix_Obj *elemPtr = Jix_NewObj();
    if (size > 0) {
        char *bytes = Jix_Alloc(static_cast<unsigned int>(size) + 1);
        if (hasBrace) {
            memcpy(bytes, element, static_cast<size_t>(size));
            bytes[size] = '\0';
            elemPtr->length = size;
        } else {
            elemPtr->length = JixCopyAndCollapse(size, element, bytes);
        }
        elemPtr->bytes = bytes;
    }
    return elemPtr;
}

/* ------------------------------------------------------------------------
 * The size of the text form.
 */

uint64_t ListTextBound(Jix_Obj *listPtr);

/*
 * An upper bound on the length of an element's text, from what is known
 * without making the text where that is cheap to avoid: numbers have
 * short texts, byte arrays and character arrays a few bytes a unit, a
 * list its own bound. Quoted, an element takes at most twice its text
 * and two bytes more (jixlist::QuotedBound).
 */
[[gnu::noinline]] uint64_t TextBoundOfOtherTypes(Jix_Obj *elemPtr) {
    const Jix_ObjType *typePtr = elemPtr->typePtr;
    if (typePtr == &jixListType) {
        return ListTextBound(elemPtr);
    }
    if (typePtr == &jixDoubleType || typePtr == &jixBooleanType) {
        return JIX_DOUBLE_SPACE;
    }
    if (typePtr == &jixByteArrayType) {
        int count;
        Jix_GetByteArrayFromObj(elemPtr, &count);
        return 2 * uint64_t(count);
    }
    if (typePtr == &jixStringType) {
        return JIX_UTF_MAX * uint64_t(Jix_GetCharLength(elemPtr));
    }
    int length;
    Jix_GetStringFromObj(elemPtr, &length);
    return uint64_t(length);
}

/* The bound summed over elements: each quoted, with its separator. */
uint64_t SumOfBounds(Jix_Obj *const *objv, int objc) {
    uint64_t text = 0;
    for (int i = 0; i < objc; i++) {
        const uint64_t bound = QuickTextBound(objv[i]);
        text += bound != kTextUnknown ? bound : TextBoundOfOtherTypes(objv[i]);
    }
    return BoundOfTexts(text, objc);
}

/* The record's bound, worked out on first use where it was not known
 * (a list made from text, or from values of other types). */
uint64_t ListTextBound(Jix_Obj *listPtr) {
    ListRecord *recordPtr = Record(listPtr);
    if (recordPtr->textBound == kTextUnknown) {
        recordPtr->textBound = Saturated(
            SumOfBounds(recordPtr->list.elements, recordPtr->list.elemCount));
    }
    return recordPtr->textBound;
}

void AddToBound(Jix_Obj *listPtr, Jix_Obj *const *objv, int objc) {
    ListRecord *recordPtr = Record(listPtr);
    if (recordPtr->textBound != kTextUnknown) {
        recordPtr->textBound =
            Saturated(recordPtr->textBound + SumOfBounds(objv, objc));
    }
}

/* A lower bound on the same sum: the text of each element at least. */
uint64_t SumOfLengths(Jix_Obj *const *objv, int objc) {
    uint64_t sum = 0;
    for (int i = 0; i < objc; i++) {
        sum += uint64_t(objv[i]->bytes != nullptr ? objv[i]->length : 0) + 1;
    }
    return sum;
}

/*
 * The exact sum for the elements, or a number above `limit` as soon as
 * it is known to be one. Element texts are made as needed, except those
 * of lists already known to be too long. A run of references to one value
 * (a long string repeated) is measured once.
 */
uint64_t ExactSum(Jix_Obj *const *objv, int objc, uint64_t limit) {
    uint64_t sum = 0;
    const Jix_Obj *lastPtr = nullptr;
    uint64_t lastSize = 0;
    for (int i = 0; i < objc && sum <= limit; i++) {
        Jix_Obj *elemPtr = objv[i];
        if (elemPtr != lastPtr) {
            if (elemPtr->bytes == nullptr &&
                elemPtr->typePtr == &jixListType &&
                ListTextBound(elemPtr) > limit) {
                /* Text of `limit` bytes or more: this sum passes it too. */
                const List *nested = ListRep(elemPtr);
                if (ExactSum(nested->elements, nested->elemCount, limit) >
                    limit) {
                    return limit + 1;
                }
            }
            int length;
            const char *bytes = Jix_GetStringFromObj(elemPtr, &length);
            lastPtr = elemPtr;
            lastSize = jixlist::ExactQuotedSize(bytes, length) + 1;
        }
        sum += lastSize;
    }
    return sum;
}

void FreeListInternalRep(Jix_Obj *listPtr) {
    List *listRepPtr = ListRep(listPtr);
    DecrAll(listRepPtr->elements, listRepPtr->elemCount);
    FreeElements(listRepPtr->elements);
    Jix_Free(reinterpret_cast<char *>(listRepPtr));
}

void DupListInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr) {
    const List *srcRepPtr = ListRep(srcPtr);
    Jix_Obj **elements = AllocElements(srcRepPtr->maxElemCount);
    CopyElements(elements, srcRepPtr->elements, srcRepPtr->elemCount);
    IncrAll(elements, srcRepPtr->elemCount);
    InstallListRep(copyPtr, NewListRep(elements, srcRepPtr->elemCount,
                                       srcRepPtr->maxElemCount));
    Record(copyPtr)->textBound = Record(srcPtr)->textBound;
}

/*
 * Sized from the bound of every element, as a rule; when that bound is
 * beyond what can be allocated, from the exact sizes, which must then fit
 * in a value: nothing here can fail.
 */
void UpdateStringOfList(Jix_Obj *listPtr) {
    const List *listRepPtr = ListRep(listPtr);
    const int numElems = listRepPtr->elemCount;
    Jix_Obj *const *elements = listRepPtr->elements;

    jixlist::FlagArray flags(numElems);
    uint64_t size = 1;
    for (int i = 0; i < numElems; i++) {
        int length;
        const char *elem = Jix_GetStringFromObj(elements[i], &length);
        flags[i] = jixlist::ScanFlags(elem, length);
        size += jixlist::QuotedBound(length) + 1;
    }
    if (size > INT_MAX) {
        /* Each element and its separator; the last one becomes the NUL. */
        size = 0;
        for (int i = 0; i < numElems; i++) {
            int length;
            const char *elem = Jix_GetStringFromObj(elements[i], &length);
            size += jixlist::QuotedSize(elem, length, flags[i]) + 1;
        }
        if (size - 1 > JIX_MAX_VALUE_LENGTH) {
            JixPanicValueTooLarge();
        }
    }

    char *bytes = jixlist::AllocSize(size);
    char *out = bytes;
    for (int i = 0; i < numElems; i++) {
        int length;
        const char *elem = Jix_GetStringFromObj(elements[i], &length);
        out += Jix_ConvertCountedElement(elem, length, out, flags[i]);
        *out++ = ' ';
    }
    if (out != bytes) {
        out--;
    }
    *out = '\0';
    listPtr->bytes = bytes;
    listPtr->length = static_cast<int>(out - bytes);
    Record(listPtr)->textBound =
        numElems > 0 ? Saturated(uint64_t(listPtr->length) + 1) : 0;
}

int SetListFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    const char *const limit = string + length;

    /* Elements are separated by white space, so this bounds their number. */
    const int estimate = jixlist::CountSpaces(string, limit) + 1;
    Jix_Obj **elements = AllocElements(estimate);

    int count = 0;
    for (const char *p = string; p < limit;) {
        const char *element;
        int size;
        int hasBrace;
        if (JixFindElement(interp, p, static_cast<int>(limit - p), &element,
                           &p, &size, &hasBrace) != JIX_OK) {
            DecrAll(elements, count);
            FreeElements(elements);
            return JIX_ERROR;
        }
        if (element == limit) {
            break;
        }
        if (count >= estimate) {
            Jix_Panic("SetListFromAny: bad size estimate for list");
            break;
        }
        Jix_Obj *elemPtr = NewElementObj(element, size, hasBrace);
        Jix_IncrRefCount(elemPtr);
        elements[count++] = elemPtr;
    }

    FreeOldRep(objPtr);
    InstallListRep(objPtr, NewListRep(elements, count, estimate));
    return JIX_OK;
}

} // namespace

Jix_Obj *jixlist::NewListOwning(Jix_Obj **elements, int count, int capacity) {
    Jix_Obj *listPtr = Jix_NewObj();
    Jix_InvalidateStringRep(listPtr);
    InstallListRep(listPtr, NewListRep(elements, count, capacity));
    return listPtr;
}

extern "C" {

Jix_ObjType jixListType = {
    "list",
    FreeListInternalRep,
    DupListInternalRep,
    UpdateStringOfList,
    SetListFromAny,
};

Jix_Obj *Jix_NewListObj(int objc, Jix_Obj *const objv[]) {
    Jix_Obj *listPtr = Jix_NewObj();
    if (objc > 0) {
        Jix_InvalidateStringRep(listPtr);
        InstallListRep(listPtr, NewListRepOf(objc, objv));
    }
    return listPtr;
}

Jix_Obj *Jix_DbNewListObj(int objc, Jix_Obj *const objv[], const char *file,
                          int line) {
    return Jix_NewListObj(objc, objv);
}

void Jix_SetListObj(Jix_Obj *objPtr, int objc, Jix_Obj *const objv[]) {
    if (Jix_IsShared(objPtr)) {
        Jix_Panic("Jix_SetListObj called with shared object");
        return;
    }
    /* The new record first: objv may be this very list's elements. */
    List *newRepPtr = objc > 0 ? NewListRepOf(objc, objv) : nullptr;
    FreeOldRep(objPtr);
    Jix_InvalidateStringRep(objPtr);
    if (newRepPtr != nullptr) {
        InstallListRep(objPtr, newRepPtr);
    } else {
        objPtr->bytes = jixEmptyStringRep;
        objPtr->length = 0;
    }
}

int Jix_ListObjGetElements(Jix_Interp *interp, Jix_Obj *listPtr,
                           int *objcPtr, Jix_Obj ***objvPtr) {
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    const List *listRepPtr = ListRep(listPtr);
    *objcPtr = listRepPtr->elemCount;
    *objvPtr = listRepPtr->elements;
    return JIX_OK;
}

int Jix_ListObjLength(Jix_Interp *interp, Jix_Obj *listPtr, int *intPtr) {
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    *intPtr = ListRep(listPtr)->elemCount;
    return JIX_OK;
}

int Jix_ListObjIndex(Jix_Interp *interp, Jix_Obj *listPtr, int index,
                     Jix_Obj **objPtrPtr) {
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    const List *listRepPtr = ListRep(listPtr);
    if (index < 0 || index >= listRepPtr->elemCount) {
        *objPtrPtr = nullptr;
    } else {
        *objPtrPtr = listRepPtr->elements[index];
    }
    return JIX_OK;
}

int Jix_ListObjAppendElement(Jix_Interp *interp, Jix_Obj *listPtr,
                             Jix_Obj *objPtr) {
    if (Jix_IsShared(listPtr)) {
        Jix_Panic("Jix_ListObjAppendElement called with shared object");
        return JIX_ERROR;
    }
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    List *listRepPtr = ListRep(listPtr);
    const int count = listRepPtr->elemCount;
    if (count >= listRepPtr->maxElemCount) {
        GrowElements(listRepPtr, jixlist::GrowCapacity(int64_t(count) + 1));
    }
    listRepPtr->elements[count] = objPtr;
    Jix_IncrRefCount(objPtr);
    listRepPtr->elemCount = count + 1;
    AddToBound(listPtr, &objPtr, 1);
    Jix_InvalidateStringRep(listPtr);
    return JIX_OK;
}

int Jix_ListObjAppendList(Jix_Interp *interp, Jix_Obj *listPtr,
                          Jix_Obj *elemListPtr) {
    if (Jix_IsShared(listPtr)) {
        Jix_Panic("Jix_ListObjAppendList called with shared object");
        return JIX_ERROR;
    }
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    int objc;
    Jix_Obj **objv;
    if (Jix_ListObjGetElements(interp, elemListPtr, &objc, &objv) != JIX_OK) {
        return JIX_ERROR;
    }
    return Jix_ListObjReplace(interp, listPtr, ListRep(listPtr)->elemCount, 0,
                              objc, objv);
}

int Jix_ListObjReplace(Jix_Interp *interp, Jix_Obj *listPtr, int first,
                       int count, int objc, Jix_Obj *const objv[]) {
    if (Jix_IsShared(listPtr)) {
        Jix_Panic("Jix_ListObjReplace called with shared object");
        return JIX_ERROR;
    }
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    List *listRepPtr = ListRep(listPtr);
    const int numElems = listRepPtr->elemCount;
    first = first < 0 ? 0 : (first > numElems ? numElems : first);
    count = count < 0 ? 0 : count;
    /* Deleting past the end would release slots that hold nothing. */
    if (count > numElems - first) {
        count = numElems - first;
    }
    objc = objc < 0 ? 0 : objc;

    /* Appending a few values that fit (lappend): no moves, no copies. */
    if (first == numElems && objc <= listRepPtr->maxElemCount - numElems) {
        Jix_Obj **slots = listRepPtr->elements + numElems;
        for (int i = 0; i < objc; i++) {
            Jix_IncrRefCount(objv[i]);
            slots[i] = objv[i];
        }
        listRepPtr->elemCount = numElems + objc;
        AddToBound(listPtr, objv, objc);
        Jix_InvalidateStringRep(listPtr);
        return JIX_OK;
    }

    Jix_Obj **temp = nullptr;
    if (Aliases(objv, objc, listRepPtr)) {
        temp = AllocElements(objc);
        CopyElements(temp, objv, objc);
        objv = temp;
    }

    const int numAfterLast = numElems - first - count;
    const int64_t wanted = int64_t(numElems) - count + objc;
    if (wanted > INT_MAX) {
        Jix_Panic("unable to alloc %lld bytes",
                  static_cast<long long>(wanted * int64_t(sizeof(Jix_Obj *))));
        return JIX_ERROR;
    }
    const int newCount = static_cast<int>(wanted);
    IncrAll(objv, objc);
    if (newCount > listRepPtr->maxElemCount) {
        /* objv is not in the array (see above), so it may move. */
        GrowElements(listRepPtr, jixlist::GrowCapacity(newCount));
    }
    Jix_Obj **elements = listRepPtr->elements;
    DecrAll(elements + first, count);
    if (numAfterLast > 0 && objc != count) {
        memmove(elements + first + objc, elements + first + count,
                size_t(numAfterLast) * sizeof(Jix_Obj *));
    }
    CopyElements(elements + first, objv, objc);
    listRepPtr->elemCount = newCount;
    /* Still a bound: taking elements out only shortens the text. */
    AddToBound(listPtr, objv, objc);
    if (temp != nullptr) {
        FreeElements(temp);
    }
    Jix_InvalidateStringRep(listPtr);
    return JIX_OK;
}

} // extern "C"

namespace {

/* Whether the list's bound is known and shows its text short enough. */
inline bool BoundFits(Jix_Obj *listPtr) {
    const uint32_t bound = Record(listPtr)->textBound;
    return bound != kTextUnknown && bound <= uint64_t(JixMaxValueLength()) + 1;
}

/*
 * Near the limit the elements are measured: first by their lengths alone,
 * which can show the text too long, then exactly, which the record keeps
 * as its bound.
 */
[[gnu::noinline]] int CheckListTextSlowly(Jix_Interp *interp,
                                          Jix_Obj *listPtr) {
    /* Every sum counts one separator more than the text has. */
    const uint64_t limit = uint64_t(JixMaxValueLength()) + 1;
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (ListTextBound(listPtr) <= limit) {
        return JIX_OK;
    }
    const List *listRepPtr = ListRep(listPtr);
    if (SumOfLengths(listRepPtr->elements, listRepPtr->elemCount) > limit) {
        return JixValueTooLargeError(interp);
    }
    const uint64_t exact =
        ExactSum(listRepPtr->elements, listRepPtr->elemCount, limit);
    if (exact > limit) {
        return JixValueTooLargeError(interp);
    }
    Record(listPtr)->textBound = Saturated(exact);
    return JIX_OK;
}

} // namespace

extern "C" {

/* From the record's bound in constant time, as a rule. */
int JixCheckListText(Jix_Interp *interp, Jix_Obj *listPtr) {
    if (listPtr->typePtr == &jixListType && BoundFits(listPtr)) [[likely]] {
        return JIX_OK;
    }
    return CheckListTextSlowly(interp, listPtr);
}

int JixListAppendChecked(Jix_Interp *interp, Jix_Obj *listPtr, int objc,
                         Jix_Obj *const objv[]) {
    if (EnsureList(interp, listPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    const int count = ListRep(listPtr)->elemCount;
    if (Jix_ListObjReplace(interp, listPtr, count, 0, objc, objv) != JIX_OK) {
        return JIX_ERROR;
    }
    if (!BoundFits(listPtr) &&
        CheckListTextSlowly(interp, listPtr) != JIX_OK) {
        (void)Jix_ListObjReplace(nullptr, listPtr, count, objc, 0, nullptr);
        return JIX_ERROR;
    }
    return JIX_OK;
}

} // extern "C"
