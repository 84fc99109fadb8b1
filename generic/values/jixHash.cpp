/*
 * jixHash.cpp --
 *
 *	The one chained hash table of the core, used for command, variable,
 *	namespace, channel, package and many other name tables. Keys are
 *	NUL-terminated strings (copied into the entry), single words (pointers
 *	or integers, stored as they are) or fixed-length arrays of ints.
 *
 *	Invariants: a table starts with four buckets inside its own record, so
 *	small tables allocate nothing but their entries; it grows by four when
 *	it holds three entries per bucket and never shrinks. Every entry knows
 *	its bucket slot, so deleting one only walks its own chain. The hash
 *	values are part of the observable behaviour (iteration order follows
 *	bucket order), so they are computed in 32-bit arithmetic on every
 *	build, whatever the width of a pointer.
 */

#include "values/jixNumText.h"

#include <stddef.h>
#include <stdio.h>

namespace {

constexpr int kGrowFactor = 4;       /* buckets multiply by this */
constexpr int kLoadPerBucket = 3;    /* average chain that triggers growth */
constexpr int kInitialDownShift = 28;
constexpr unsigned kWordMultiplier = 1103515245u;
constexpr unsigned kStatsSpace = 900;
constexpr int kStatsLengths = 10;    /* chain lengths tallied one by one */

/* ------------------------------------------------------------------------
 * Hash functions. Signed 32-bit arithmetic is done on unsigned values so
 * that wrapping is defined, and the arithmetic right shift is spelled out.
 */

inline uint32_t HashString(const char *key) {
    uint32_t h = 0;
    for (const char *p = key; *p != '\0'; p++) {
        /* Bytes count as signed: 0xE9 adds -23. */
        h += (h << 3) + (uint32_t)(int32_t)(signed char)*p;
    }
    return h;
}

/* Arithmetic right shift of a 32-bit two's complement value. */
inline uint32_t ShiftRightSigned(uint32_t v, int shift) {
    if (shift <= 0) {
        return v;
    }
    uint32_t fill = (v & 0x80000000u) ? ~(0xFFFFFFFFu >> shift) : 0u;
    return (v >> shift) | fill;
}

inline uint32_t ScrambleWord(uint32_t word, int downShift) {
    return ShiftRightSigned(word * kWordMultiplier, downShift);
}

/* A one-word key hashes its low 32 bits: the same on 32- and 64-bit. */
inline uint32_t LowWord(const char *key) {
    return (uint32_t)(uintptr_t)key;
}

inline uint32_t SumWords(const int *words, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; i++) {
        sum += (uint32_t)words[i];
    }
    return sum;
}

inline Jix_HashEntry **BucketOf(Jix_HashTable *tablePtr, uint32_t hash) {
    return &tablePtr->buckets[hash & (uint32_t)tablePtr->mask];
}

/* The bucket an existing entry belongs in under the table's current
 * parameters (used when the table grows). */
Jix_HashEntry **RehashBucket(Jix_HashTable *tablePtr, Jix_HashEntry *e) {
    switch (tablePtr->keyType) {
    case JIX_STRING_KEYS:
        return BucketOf(tablePtr, HashString(e->key.string));
    case JIX_ONE_WORD_KEYS:
        return BucketOf(tablePtr, ScrambleWord(LowWord(e->key.oneWordValue),
                                               tablePtr->downShift));
    default:
        return BucketOf(tablePtr,
                        ScrambleWord(SumWords(e->key.words, tablePtr->keyType),
                                     tablePtr->downShift));
    }
}

/* ------------------------------------------------------------------------
 * Growth and entry allocation.
 */

void RebuildTable(Jix_HashTable *tablePtr) {
    int oldSize = tablePtr->numBuckets;
    Jix_HashEntry **oldBuckets = tablePtr->buckets;

    tablePtr->numBuckets *= kGrowFactor;
    tablePtr->buckets = (Jix_HashEntry **)Jix_Alloc(
        (unsigned)tablePtr->numBuckets * sizeof(Jix_HashEntry *));
    for (int i = 0; i < tablePtr->numBuckets; i++) {
        tablePtr->buckets[i] = nullptr;
    }
    tablePtr->rebuildSize *= kGrowFactor;
    tablePtr->downShift -= 2;
    tablePtr->mask = (tablePtr->mask << 2) + 3;

    for (int i = 0; i < oldSize; i++) {
        Jix_HashEntry *e = oldBuckets[i];
        while (e != nullptr) {
            Jix_HashEntry *next = e->nextPtr;
            Jix_HashEntry **bucketPtr = RehashBucket(tablePtr, e);
            e->bucketPtr = bucketPtr;
            e->nextPtr = *bucketPtr;
            *bucketPtr = e;
            e = next;
        }
    }
    if (oldBuckets != tablePtr->staticBuckets) {
        Jix_Free((char *)oldBuckets);
    }
}

/* ------------------------------------------------------------------------
 * Entry cells. Entries are the bulk of a large table, and the allocator's
 * power-of-two classes with their 8-byte header would round a 40-byte
 * entry (a short string key) up to 64 bytes. Entries up to kMaxCellSize
 * bytes come instead from blocks carved into cells of their size rounded
 * up to 8 bytes, one free list per size; the blocks stay until the
 * allocator itself is finalised (JixForgetHashEntryCells). The sanitizer
 * build gives every entry an allocation of its own, so that misuse of
 * one is seen.
 */

constexpr size_t kCellGrain = 8;
constexpr size_t kMaxCellSize = 128;
/* A block fills one allocator class of 8 KB exactly (its header aside). */
constexpr size_t kCellBlockBytes = 8192 - 8;

struct FreeCell {
    FreeCell *next;
};
FreeCell *freeCells[kMaxCellSize / kCellGrain + 1];

/* The bytes an entry whose key occupies keyBytes is given; never smaller
 * than the record itself, so that every field of the declared key union
 * is addressable. */
inline size_t EntrySize(size_t keyBytes) {
    size_t size = offsetof(Jix_HashEntry, key) + keyBytes;
    if (size < sizeof(Jix_HashEntry)) {
        size = sizeof(Jix_HashEntry);
    }
    return (size + kCellGrain - 1) & ~(kCellGrain - 1);
}

/* The key bytes of an entry of this table, as it was created with. */
inline size_t KeyBytes(const Jix_HashTable *tablePtr, const Jix_HashEntry *e) {
    switch (tablePtr->keyType) {
    case JIX_STRING_KEYS:
        return strlen(e->key.string) + 1;
    case JIX_ONE_WORD_KEYS:
        return sizeof(e->key.oneWordValue);
    default:
        return (size_t)tablePtr->keyType * sizeof(int);
    }
}

#ifndef JIX_SYSTEM_MALLOC
void RefillCells(size_t size) {
    char *block = Jix_Alloc((unsigned)kCellBlockBytes);
    FreeCell *&head = freeCells[size / kCellGrain];
    for (size_t offset = 0; offset + size <= kCellBlockBytes; offset += size) {
        auto *cellPtr = (FreeCell *)(void *)(block + offset);
        cellPtr->next = head;
        head = cellPtr;
    }
}
#endif

Jix_HashEntry *AllocEntry(size_t keyBytes) {
    size_t size = EntrySize(keyBytes);
#ifndef JIX_SYSTEM_MALLOC
    if (size <= kMaxCellSize) {
        FreeCell *&head = freeCells[size / kCellGrain];
        if (head == nullptr) {
            RefillCells(size);
        }
        FreeCell *cellPtr = head;
        head = cellPtr->next;
        return (Jix_HashEntry *)(void *)cellPtr;
    }
#endif
    return (Jix_HashEntry *)Jix_Alloc((unsigned)size);
}

/* Gives an entry back; its key still tells its size. */
void FreeEntry(const Jix_HashTable *tablePtr, Jix_HashEntry *e) {
#ifndef JIX_SYSTEM_MALLOC
    size_t size = EntrySize(KeyBytes(tablePtr, e));
    if (size <= kMaxCellSize) {
        auto *cellPtr = (FreeCell *)(void *)e;
        FreeCell *&head = freeCells[size / kCellGrain];
        cellPtr->next = head;
        head = cellPtr;
        return;
    }
#else
    (void)tablePtr;
#endif
    Jix_Free((char *)e);
}

/* Links a new entry at the head of its bucket and grows when due. */
Jix_HashEntry *LinkEntry(Jix_HashTable *tablePtr, Jix_HashEntry *e,
                         Jix_HashEntry **bucketPtr, int *newPtr) {
    e->tablePtr = tablePtr;
    e->bucketPtr = bucketPtr;
    e->clientData = nullptr;
    e->nextPtr = *bucketPtr;
    *bucketPtr = e;
    *newPtr = 1;
    tablePtr->numEntries++;
    if (tablePtr->numEntries >= tablePtr->rebuildSize) {
        RebuildTable(tablePtr);
    }
    return e;
}

/* ------------------------------------------------------------------------
 * String keys.
 */

Jix_HashEntry *FindInChainString(Jix_HashEntry *e, const char *key) {
    for (; e != nullptr; e = e->nextPtr) {
        const char *stored = e->key.string;
        if (stored[0] == key[0] && strcmp(stored, key) == 0) {
            return e;
        }
    }
    return nullptr;
}

Jix_HashEntry *StringFind(Jix_HashTable *tablePtr, const char *key) {
    return FindInChainString(*BucketOf(tablePtr, HashString(key)), key);
}

Jix_HashEntry *StringCreate(Jix_HashTable *tablePtr, const char *key,
                            int *newPtr) {
    Jix_HashEntry **bucketPtr = BucketOf(tablePtr, HashString(key));
    Jix_HashEntry *e = FindInChainString(*bucketPtr, key);
    if (e != nullptr) {
        *newPtr = 0;
        return e;
    }
    size_t size = strlen(key) + 1;
    e = AllocEntry(size);
    memcpy(e->key.string, key, size);
    return LinkEntry(tablePtr, e, bucketPtr, newPtr);
}

/* ------------------------------------------------------------------------
 * One-word keys.
 */

Jix_HashEntry *FindInChainWord(Jix_HashEntry *e, const char *key) {
    for (; e != nullptr; e = e->nextPtr) {
        if (e->key.oneWordValue == key) {
            return e;
        }
    }
    return nullptr;
}

Jix_HashEntry *OneWordFind(Jix_HashTable *tablePtr, const char *key) {
    uint32_t h = ScrambleWord(LowWord(key), tablePtr->downShift);
    return FindInChainWord(*BucketOf(tablePtr, h), key);
}

Jix_HashEntry *OneWordCreate(Jix_HashTable *tablePtr, const char *key,
                             int *newPtr) {
    uint32_t h = ScrambleWord(LowWord(key), tablePtr->downShift);
    Jix_HashEntry **bucketPtr = BucketOf(tablePtr, h);
    Jix_HashEntry *e = FindInChainWord(*bucketPtr, key);
    if (e != nullptr) {
        *newPtr = 0;
        return e;
    }
    e = AllocEntry(sizeof(e->key.oneWordValue));
    e->key.oneWordValue = (char *)key;
    return LinkEntry(tablePtr, e, bucketPtr, newPtr);
}

/* ------------------------------------------------------------------------
 * Array keys: keyType ints.
 */

Jix_HashEntry *FindInChainArray(Jix_HashEntry *e, const int *words,
                                int count) {
    size_t bytes = (size_t)count * sizeof(int);
    for (; e != nullptr; e = e->nextPtr) {
        const int *stored = e->key.words;
        if (stored[0] == words[0] && memcmp(stored, words, bytes) == 0) {
            return e;
        }
    }
    return nullptr;
}

Jix_HashEntry **ArrayBucket(Jix_HashTable *tablePtr, const int *words) {
    return BucketOf(tablePtr, ScrambleWord(SumWords(words, tablePtr->keyType),
                                           tablePtr->downShift));
}

Jix_HashEntry *ArrayFind(Jix_HashTable *tablePtr, const char *key) {
    const int *words = (const int *)(const void *)key;
    return FindInChainArray(*ArrayBucket(tablePtr, words), words,
                            tablePtr->keyType);
}

Jix_HashEntry *ArrayCreate(Jix_HashTable *tablePtr, const char *key,
                           int *newPtr) {
    const int *words = (const int *)(const void *)key;
    Jix_HashEntry **bucketPtr = ArrayBucket(tablePtr, words);
    Jix_HashEntry *e = FindInChainArray(*bucketPtr, words, tablePtr->keyType);
    if (e != nullptr) {
        *newPtr = 0;
        return e;
    }
    size_t bytes = (size_t)tablePtr->keyType * sizeof(int);
    e = AllocEntry(bytes);
    memcpy(e->key.words, words, bytes);
    return LinkEntry(tablePtr, e, bucketPtr, newPtr);
}

/* ------------------------------------------------------------------------
 * A deleted table answers every lookup with a panic.
 */

Jix_HashEntry *BogusFind(Jix_HashTable *, const char *) {
    Jix_Panic("called Jix_FindHashEntry on deleted table");
    return nullptr;
}

Jix_HashEntry *BogusCreate(Jix_HashTable *, const char *, int *newPtr) {
    Jix_Panic("called Jix_CreateHashEntry on deleted table");
    *newPtr = 0;
    return nullptr;
}

/* Empty four-bucket state, shared by initialisation and deletion. */
void ResetTable(Jix_HashTable *tablePtr) {
    tablePtr->buckets = tablePtr->staticBuckets;
    for (int i = 0; i < JIX_SMALL_HASH_TABLE; i++) {
        tablePtr->staticBuckets[i] = nullptr;
    }
    tablePtr->numBuckets = JIX_SMALL_HASH_TABLE;
    tablePtr->numEntries = 0;
    tablePtr->rebuildSize = JIX_SMALL_HASH_TABLE * kLoadPerBucket;
    tablePtr->downShift = kInitialDownShift;
    tablePtr->mask = JIX_SMALL_HASH_TABLE - 1;
}

/* Appends formatted text to the statistics block, never past its end. */
void StatsAppend(char *buf, size_t *usedPtr, const char *format, int a,
                 int b) {
    if (*usedPtr >= kStatsSpace) {
        return;
    }
    int n = snprintf(buf + *usedPtr, kStatsSpace - *usedPtr, format, a, b);
    if (n > 0) {
        *usedPtr += (size_t)n;
        if (*usedPtr >= kStatsSpace) {
            *usedPtr = kStatsSpace - 1;
        }
    }
}

} // namespace

/* ------------------------------------------------------------------------
 * The C interface.
 */

extern "C" {

void Jix_InitHashTable(Jix_HashTable *tablePtr, int keyType) {
    ResetTable(tablePtr);
    tablePtr->keyType = keyType;
    switch (keyType) {
    case JIX_STRING_KEYS:
        tablePtr->findProc = StringFind;
        tablePtr->createProc = StringCreate;
        break;
    case JIX_ONE_WORD_KEYS:
        tablePtr->findProc = OneWordFind;
        tablePtr->createProc = OneWordCreate;
        break;
    default:
        tablePtr->findProc = ArrayFind;
        tablePtr->createProc = ArrayCreate;
        break;
    }
}

void JixForgetHashEntryCells(void) {
    for (FreeCell *&head : freeCells) {
        head = nullptr;
    }
}

void Jix_DeleteHashEntry(Jix_HashEntry *entryPtr) {
    Jix_HashEntry **linkPtr = entryPtr->bucketPtr;
    while (*linkPtr != entryPtr) {
        if (*linkPtr == nullptr) {
            Jix_Panic("malformed bucket chain in Jix_DeleteHashEntry");
            return;
        }
        linkPtr = &(*linkPtr)->nextPtr;
    }
    *linkPtr = entryPtr->nextPtr;
    entryPtr->tablePtr->numEntries--;
    FreeEntry(entryPtr->tablePtr, entryPtr);
}

/*
 * Besides freeing, the record is put back into its empty four-bucket state:
 * an iteration over a deleted table then finds nothing instead of reading
 * freed buckets. Lookups still panic until the table is initialised again.
 */
void Jix_DeleteHashTable(Jix_HashTable *tablePtr) {
    for (int i = 0; i < tablePtr->numBuckets; i++) {
        Jix_HashEntry *e = tablePtr->buckets[i];
        while (e != nullptr) {
            Jix_HashEntry *next = e->nextPtr;
            FreeEntry(tablePtr, e);
            e = next;
        }
    }
    if (tablePtr->buckets != tablePtr->staticBuckets) {
        Jix_Free((char *)tablePtr->buckets);
    }
    ResetTable(tablePtr);
    tablePtr->findProc = BogusFind;
    tablePtr->createProc = BogusCreate;
}

Jix_HashEntry *Jix_FirstHashEntry(Jix_HashTable *tablePtr,
                                  Jix_HashSearch *searchPtr) {
    searchPtr->tablePtr = tablePtr;
    searchPtr->nextIndex = 0;
    searchPtr->nextEntryPtr = nullptr;
    return Jix_NextHashEntry(searchPtr);
}

Jix_HashEntry *Jix_NextHashEntry(Jix_HashSearch *searchPtr) {
    Jix_HashTable *tablePtr = searchPtr->tablePtr;
    while (searchPtr->nextEntryPtr == nullptr) {
        if (searchPtr->nextIndex >= tablePtr->numBuckets) {
            return nullptr;
        }
        searchPtr->nextEntryPtr = tablePtr->buckets[searchPtr->nextIndex];
        searchPtr->nextIndex++;
    }
    Jix_HashEntry *e = searchPtr->nextEntryPtr;
    searchPtr->nextEntryPtr = e->nextPtr;
    return e;
}

/*
 * The average distance is written by the core's own real formatting so
 * that it reads the same on every build. A table without entries has no
 * meaningful average; it reports 0.0 rather than dividing by zero.
 */
char *Jix_HashStats(Jix_HashTable *tablePtr) {
    int count[kStatsLengths] = {};
    int overflow = 0;
    double average = 0.0;

    for (int i = 0; i < tablePtr->numBuckets; i++) {
        int j = 0;
        for (Jix_HashEntry *e = tablePtr->buckets[i]; e != nullptr;
             e = e->nextPtr) {
            j++;
        }
        if (j < kStatsLengths) {
            count[j]++;
        } else {
            overflow++;
        }
        if (tablePtr->numEntries > 0) {
            average += (j + 1.0) * ((double)j / tablePtr->numEntries) / 2.0;
        }
    }

    char *result = Jix_Alloc(kStatsSpace);
    size_t used = 0;
    result[0] = '\0';
    StatsAppend(result, &used, "%d entries in table, %d buckets\n",
                tablePtr->numEntries, tablePtr->numBuckets);
    for (int i = 0; i < kStatsLengths; i++) {
        StatsAppend(result, &used, "number of buckets with %d entries: %d\n",
                    i, count[i]);
    }
    StatsAppend(result, &used,
                "number of buckets with %d or more entries: %d\n",
                kStatsLengths, overflow);

    static const char averageText[] = "average search distance for entry: ";
    char number[JIX_DOUBLE_SPACE + 320];
    JixFormatDouble(number, (int)sizeof(number), average, 0, 1, 'f', 0);
    if (used + sizeof(averageText) - 1 + strlen(number) < kStatsSpace) {
        memcpy(result + used, averageText, sizeof(averageText) - 1);
        used += sizeof(averageText) - 1;
        strcpy(result + used, number);
    }
    return result;
}

} // extern "C"
