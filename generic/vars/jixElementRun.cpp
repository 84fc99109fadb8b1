/*
 * jixElementRun.cpp --
 *
 *	The compact forms of an array's elements. Packed: while every key is
 *	a canonical decimal integer and the keys were created one after the
 *	other in increasing order, the values sit in one vector (the run)
 *	and the element table stays empty; compiled code reads and writes
 *	such elements by position, with no key text, no hashing and no
 *	element record. Slim: the table holds the elements, each entry's
 *	value being the element's value itself rather than a record. A key
 *	outside the run turns the run into a slim table; anything that wants
 *	records (a trace on the array, a lookup by name, upvar, a search or a
 *	walk of the elements) first unpacks the run into the table, inserting
 *	the keys in creation order, or gives a slim table's entries records
 *	in place, so that the table ends up exactly as if it had been used
 *	with records all along.
 */

#include "jixInt.h"
#include "values/jixValues.h"
#include "vars/jixVar.h"
#include "vars/jixVarInt.h"

#include <stdint.h>

namespace jixvar {

namespace {

constexpr int kFirstRunSpace = 8;
/* Beyond this many elements the run gives way to the table. */
constexpr int kMaxRunSpace = 1 << 27;

/*
 * The integer a key names when its text is the canonical decimal form of
 * a 32-bit integer: no sign but a leading '-', no leading zeros, no "-0",
 * no spaces. Any other text is a different key from that integer's.
 */
bool CanonicalText(const char *text, int length, int *valuePtr) {
    if (length <= 0 || length > 11) {
        return false;
    }
    const bool negative = text[0] == '-';
    int i = negative ? 1 : 0;
    if (i == length) {
        return false;
    }
    if (text[i] == '0') {
        if (length != 1) {
            return false;
        }
        *valuePtr = 0;
        return true;
    }
    int64_t value = 0;
    for (; i < length; i++) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (negative) {
        value = -value;
    }
    if (value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    *valuePtr = static_cast<int>(value);
    return true;
}

/* The run position keyPtr names, without giving it a string form. */
bool ElementIndex(const Jix_Obj *keyPtr, int *indexPtr) {
    if (keyPtr->typePtr == &jixIntType) {
        const int value = static_cast<int>(keyPtr->internalRep.longValue);
        if (keyPtr->bytes == nullptr) {
            *indexPtr = value; /* its text would be the canonical one */
            return true;
        }
        int parsed;
        if (!CanonicalText(keyPtr->bytes, keyPtr->length, &parsed) ||
            parsed != value) {
            return false;
        }
        *indexPtr = parsed;
        return true;
    }
    if (keyPtr->bytes == nullptr) {
        return false;
    }
    return CanonicalText(keyPtr->bytes, keyPtr->length, indexPtr);
}

/* The offset of key `index` in the run: -1 when not in it, runCount when
 * it would extend it. */
int64_t IndexOffset(const ElementTable *tablePtr, int index) {
    if (tablePtr->runCount == 0) {
        return 0;
    }
    const int64_t offset =
        static_cast<int64_t>(index) - static_cast<int64_t>(tablePtr->first);
    return (offset < 0 || offset > tablePtr->runCount) ? -1 : offset;
}

int64_t RunOffset(const ElementTable *tablePtr, const Jix_Obj *keyPtr) {
    int index;
    return ElementIndex(keyPtr, &index) ? IndexOffset(tablePtr, index) : -1;
}

bool GrowRun(ElementTable *tablePtr) {
    if (tablePtr->runSpace >= kMaxRunSpace) {
        return false;
    }
    const int space =
        tablePtr->runSpace ? tablePtr->runSpace * 2 : kFirstRunSpace;
    tablePtr->run = reinterpret_cast<Jix_Obj **>(
        Jix_Realloc(reinterpret_cast<char *>(tablePtr->run),
                    static_cast<unsigned>(space) * sizeof(Jix_Obj *)));
    tablePtr->runSpace = space;
    return true;
}

} // namespace

Jix_Obj *LoadPacked(ElementTable *tablePtr, Jix_Obj *keyPtr) {
    const int64_t offset = RunOffset(tablePtr, keyPtr);
    if (offset < 0 || offset >= tablePtr->runCount) {
        return nullptr;
    }
    return tablePtr->run[offset];
}

Jix_Obj *LoadPackedAt(ElementTable *tablePtr, int index) {
    const int64_t offset = IndexOffset(tablePtr, index);
    return offset >= 0 && offset < tablePtr->runCount ? tablePtr->run[offset]
                                                      : nullptr;
}

bool CanonicalKey(const char *text, int length, int *valuePtr) {
    return CanonicalText(text, length, valuePtr);
}

Jix_Obj *StorePacked(ElementTable *tablePtr, Jix_Obj *keyPtr,
                     Jix_Obj *valuePtr) {
    int index;
    return ElementIndex(keyPtr, &index)
               ? StorePackedAt(tablePtr, index, valuePtr)
               : nullptr;
}

Jix_Obj *StorePackedAt(ElementTable *tablePtr, int index, Jix_Obj *valuePtr) {
    const int64_t offset = IndexOffset(tablePtr, index);
    if (offset < 0) {
        return nullptr;
    }
    if (offset < tablePtr->runCount) {
        Jix_Obj **slotPtr = &tablePtr->run[offset];
        if (*slotPtr != valuePtr) {
            Jix_IncrRefCount(valuePtr);
            Jix_DecrRefCount(*slotPtr);
            *slotPtr = valuePtr;
        }
        return valuePtr;
    }
    if (tablePtr->runCount == tablePtr->runSpace && !GrowRun(tablePtr)) {
        return nullptr;
    }
    if (tablePtr->runCount == 0) {
        tablePtr->first = index;
    }
    Jix_IncrRefCount(valuePtr);
    tablePtr->run[tablePtr->runCount++] = valuePtr;
    return valuePtr;
}

namespace {

/* Takes the run out of the table record: its values, each held once. */
struct DetachedRun {
    explicit DetachedRun(ElementTable *tablePtr)
        : run(tablePtr->run), count(tablePtr->runCount),
          first(tablePtr->first) {
        tablePtr->packed = false;
        tablePtr->run = nullptr;
        tablePtr->runCount = tablePtr->runSpace = 0;
    }
    ~DetachedRun() { Jix_Free(reinterpret_cast<char *>(run)); }
    DetachedRun(const DetachedRun &) = delete;
    DetachedRun &operator=(const DetachedRun &) = delete;

    /* The canonical text of element i's key. */
    const char *Key(int i, char *buffer) const {
        JixFormatInt(buffer, static_cast<long>(first + i));
        return buffer;
    }

    Jix_Obj **run;
    int count;
    int64_t first;
};

/* Every entry of a slim table gets a record that takes over its value. */
void FattenSlim(Var *arrayPtr, ElementTable *tablePtr) {
    tablePtr->slim = false;
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&tablePtr->table, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Var *elemPtr = NewVar();
        elemPtr->value.objPtr = static_cast<Jix_Obj *>(Jix_GetHashValue(hPtr));
        elemPtr->entry = hPtr;
        elemPtr->ns = arrayPtr->ns;
        elemPtr->flags = (elemPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) |
                         VAR_SCALAR | VAR_ARRAY_ELEMENT;
        Jix_SetHashValue(hPtr, elemPtr);
    }
}

} // namespace

void UnpackRun(Var *arrayPtr) {
    ElementTable *tablePtr = TableOwner(arrayPtr->value.tablePtr);
    if (tablePtr->slim) {
        FattenSlim(arrayPtr, tablePtr);
        return;
    }
    DetachedRun detached(tablePtr);
    for (int i = 0; i < detached.count; i++) {
        char key[JIX_INTEGER_SPACE];
        Var *elemPtr =
            NewElement(arrayPtr, detached.Key(i, key), arrayPtr->ns);
        elemPtr->value.objPtr = detached.run[i]; /* the run's reference moves */
        elemPtr->flags =
            (elemPtr->flags & ~(VAR_KIND_BITS | VAR_UNDEFINED)) | VAR_SCALAR;
    }
}

void SlimRun(ElementTable *tablePtr) {
    DetachedRun detached(tablePtr);
    tablePtr->slim = true;
    for (int i = 0; i < detached.count; i++) {
        char key[JIX_INTEGER_SPACE];
        int isNew;
        Jix_HashEntry *hPtr = Jix_CreateHashEntry(
            &tablePtr->table, detached.Key(i, key), &isNew);
        Jix_SetHashValue(hPtr, detached.run[i]); /* the reference moves */
    }
}

Jix_Obj *StoreSlim(ElementTable *tablePtr, const char *key,
                   Jix_Obj *valuePtr) {
    JIX_ASSERT(tablePtr->slim); /* a table with searches has records */
    int isNew;
    Jix_HashEntry *hPtr = Jix_CreateHashEntry(&tablePtr->table, key, &isNew);
    Jix_Obj *oldPtr = static_cast<Jix_Obj *>(Jix_GetHashValue(hPtr));
    if (oldPtr != valuePtr) {
        Jix_IncrRefCount(valuePtr);
        Jix_SetHashValue(hPtr, valuePtr);
        if (oldPtr != nullptr) {
            Jix_DecrRefCount(oldPtr);
        }
    }
    return valuePtr;
}

void FreeRun(ElementTable *tablePtr) {
    if (tablePtr->slim) {
        Jix_HashSearch search;
        for (Jix_HashEntry *hPtr =
                 Jix_FirstHashEntry(&tablePtr->table, &search);
             hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
            Jix_DecrRefCount(static_cast<Jix_Obj *>(Jix_GetHashValue(hPtr)));
        }
        return;
    }
    DetachedRun detached(tablePtr);
    for (int i = 0; i < detached.count; i++) {
        Jix_DecrRefCount(detached.run[i]);
    }
}

} // namespace jixvar
