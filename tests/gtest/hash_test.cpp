/*
 * hash_test.cpp --
 *
 *	Hash tables: growth parameters, the exact hash functions (observable
 *	through bucket placement and iteration order), the three key types,
 *	deletion during iteration, the panics of misuse, and the statistics
 *	text.
 */

#include "jixtest.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

/* Owns an initialised table for one test. */
class Table {
  public:
    explicit Table(int keyType) { Jix_InitHashTable(&table, keyType); }
    ~Table() { Jix_DeleteHashTable(&table); }
    // A copy would share the bucket storage with the original: buckets may point into the table's
    // own staticBuckets, and each entry points back through tablePtr. Both destructors would then
    // delete the same entries, so copying is forbidden.
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;

    // Passes the library a local flag, so callers that don't care whether the key was new can
    // leave out the pointer.
    Jix_HashEntry *Create(const void *key, int *isNewPtr = nullptr) {
        int isNew;
        Jix_HashEntry *e = Jix_CreateHashEntry(&table, key, &isNew);
        if (isNewPtr) {
            *isNewPtr = isNew;
        }
        return e;
    }
    Jix_HashEntry *Find(const void *key) {
        return Jix_FindHashEntry(&table, key);
    }
    // Gives the entry's position in the current bucket array. Growth replaces that array and moves
    // entries, so take the index after the last insertion that can trigger a rebuild.
    long BucketIndex(Jix_HashEntry *e) const { return e->bucketPtr - table.buckets; }

    Jix_HashTable table;
};

std::string Key(int i) { return "key" + std::to_string(i); }

// Adds the half-open range [from, to). Callers continue from the previous end, so no key repeats
// and numEntries rises by exactly to - from.
void AddStringKeys(Table &t, int from, int to) {
    for (int i = from; i < to; i++) {
        t.Create(Key(i).c_str());
    }
}

/* The word hash computed independently: signed 32-bit product, floor
 * division by 2^shift (an arithmetic shift), then the mask. */
long ExpectedWordBucket(uint32_t word, int shift, int mask) {
    // The multiplication is done unsigned, so it wraps modulo 2^32, and is then reinterpreted as
    // signed. Widening to 64 bits lets even the most negative product be negated below without
    // overflow.
    int64_t product = (int32_t)(uint32_t)(word * 1103515245u);
    // A negative product is shifted as a rounded-up magnitude and negated again, which gives the
    // floor without right-shifting a negative number. For -5 and shift 1: (5 + 2 - 1) >> 1 = 3, so
    // the result is -3, the floor of -2.5.
    int64_t shifted = product >= 0 ? product >> shift
                                   : -((-product + ((int64_t)1 << shift) - 1) >> shift);
    // Masking also brings negative values into range: -3 & 3 is 1.
    return (long)(shifted & mask);
}

TEST(HashTable, InitialState) {
    Table t(JIX_STRING_KEYS);
    EXPECT_EQ(t.table.buckets, t.table.staticBuckets);
    EXPECT_EQ(t.table.numBuckets, 4);
    EXPECT_EQ(t.table.numEntries, 0);
    // Three entries per bucket: 4 * 3 = 12.
    EXPECT_EQ(t.table.rebuildSize, 12);
    EXPECT_EQ(t.table.downShift, 28);
    EXPECT_EQ(t.table.mask, 3);
    EXPECT_EQ(t.table.keyType, JIX_STRING_KEYS);
    for (Jix_HashEntry *bucket : t.table.staticBuckets) {
        EXPECT_EQ(bucket, nullptr);
    }
}

TEST(HashTable, GrowsByFourAtThreeEntriesPerBucket) {
    struct Step {
        int entries, buckets, rebuildSize, downShift, mask;
    };
    // The rows sit on both sides of a threshold. At 11 entries nothing has changed; the 12th takes
    // 4 buckets to 16, so rebuildSize becomes 48, downShift drops by 2 to 26 and the mask widens
    // to 15.
    const Step steps[] = {
        {11, 4, 12, 28, 3},    {12, 16, 48, 26, 15},  {47, 16, 48, 26, 15},
        {48, 64, 192, 24, 63}, {192, 256, 768, 22, 255},
    };
    Table t(JIX_STRING_KEYS);
    int added = 0;
    for (const Step &s : steps) {
        AddStringKeys(t, added, s.entries);
        added = s.entries;
        SCOPED_TRACE(s.entries);
        EXPECT_EQ(t.table.numEntries, s.entries);
        EXPECT_EQ(t.table.numBuckets, s.buckets);
        EXPECT_EQ(t.table.rebuildSize, s.rebuildSize);
        EXPECT_EQ(t.table.downShift, s.downShift);
        EXPECT_EQ(t.table.mask, s.mask);
    }
    EXPECT_NE(t.table.buckets, t.table.staticBuckets);
    // After three rebuilds every key must still be found, and its entry must hang in the chain its
    // own bucketPtr names. A rebuild that moved an entry without updating bucketPtr would fail
    // here.
    for (int i = 0; i < added; i++) {
        Jix_HashEntry *e = t.Find(Key(i).c_str());
        ASSERT_NE(e, nullptr) << Key(i);
        EXPECT_EQ(std::string(Jix_GetHashKey(&t.table, e)), Key(i));
        EXPECT_EQ(e->tablePtr, &t.table);
        bool reachable = false;
        for (Jix_HashEntry *c = *e->bucketPtr; c != nullptr; c = c->nextPtr) {
            reachable = reachable || c == e;
        }
        EXPECT_TRUE(reachable) << Key(i);
    }
    EXPECT_EQ(t.Find("missing"), nullptr);
}

/*
 * With 1024 buckets the mask keeps the low ten bits of the string hash:
 * "ab" = 97 * 9 + 98 = 971, the byte 0xE9 = -23 (bits 1001), "" = 0.
 */
TEST(HashTable, StringHashIsSignedTimesNine) {
    Table t(JIX_STRING_KEYS);
    // The 768th key reaches the threshold of the 256-bucket table and takes it to 1024. The next
    // threshold is 3072, so the few keys added below cannot move the buckets again.
    AddStringKeys(t, 0, 768);
    ASSERT_EQ(t.table.numBuckets, 1024);
    EXPECT_EQ(t.BucketIndex(t.Create("ab")), 971);
    // As a signed char the byte gives -23 & 1023 = 1001; read as unsigned it would land in bucket
    // 233.
    EXPECT_EQ(t.BucketIndex(t.Create("\xE9")), (-23) & 1023);
    EXPECT_EQ(t.BucketIndex(t.Create("")), 0);
    // The sign carries through the multiplication: -207 + 65 = -142, which masks to 882.
    EXPECT_EQ(t.BucketIndex(t.Create("\xE9\x41")), (-23 * 9 + 65) & 1023);
}

TEST(HashTable, WordHashUsesLow32BitsAndArithmeticShift) {
    Table t(JIX_ONE_WORD_KEYS);
    std::vector<uintptr_t> keys;
    // 300 keys pass the threshold of 192 but not 768, which fixes the table at 256 buckets and
    // shift 22 for the checks below.
    for (uintptr_t k = 1; k <= 300; k++) {
        keys.push_back(k * 7919);
    }
    for (uintptr_t k : keys) {
        t.Create((const void *)k);
    }
    ASSERT_EQ(t.table.numBuckets, 256);
    ASSERT_EQ(t.table.downShift, 22);
    for (uintptr_t k : keys) {
        Jix_HashEntry *e = t.Find((const void *)k);
        ASSERT_NE(e, nullptr);
        // A one-word key is the pointer value itself, so it comes back unchanged and is never
        // dereferenced.
        EXPECT_EQ(Jix_GetHashKey(&t.table, e), (char *)k);
        EXPECT_EQ(t.BucketIndex(e),
                  ExpectedWordBucket((uint32_t)k, t.table.downShift, t.table.mask))
            << k;
    }
    if (sizeof(uintptr_t) > 4) {
        /* Two words with the same low half share a bucket but not an entry. */
        uintptr_t low = 0x9ABCDEF0u;
        uintptr_t high = (uintptr_t)((unsigned long long)0x12345678u << 32 | low);
        Jix_HashEntry *a = t.Create((const void *)low);
        Jix_HashEntry *b = t.Create((const void *)high);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->bucketPtr, b->bucketPtr);
        EXPECT_EQ(t.BucketIndex(b),
                  ExpectedWordBucket(0x9ABCDEF0u, t.table.downShift, t.table.mask));
    }
}

TEST(HashTable, ArrayKeysCompareEveryWord) {
    // A key type of 3 means that each key is an array of three ints.
    Table t(3);
    const int k1[3] = {1, 2, 3};
    const int k2[3] = {3, 2, 1};
    const int k3[3] = {-1, INT_MIN, INT_MAX};
    int isNew = 0;
    Jix_HashEntry *e1 = t.Create(k1, &isNew);
    EXPECT_EQ(isNew, 1);
    Jix_HashEntry *e2 = t.Create(k2, &isNew);
    EXPECT_EQ(isNew, 1);
    Jix_HashEntry *e3 = t.Create(k3, &isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_NE(e1, e2);
    EXPECT_EQ(e1->bucketPtr, e2->bucketPtr) << "the hash is the sum of the words";
    // The words are summed as unsigned to avoid signed overflow: the total wraps to 0xFFFFFFFE,
    // which hashes to bucket 3. Shift 28 and mask 3 are the starting values, still in force with
    // three entries.
    EXPECT_EQ(t.BucketIndex(e3),
              ExpectedWordBucket((uint32_t)-1 + (uint32_t)INT_MIN + (uint32_t)INT_MAX, 28, 3));
    int copy[3] = {1, 2, 3};
    // A different array with equal contents finds the entry, so the lookup compares words and not
    // addresses.
    EXPECT_EQ(t.Find(copy), e1);
    const int *stored = (const int *)(const void *)Jix_GetHashKey(&t.table, e1);
    // The entry holds its own copy of the key, so the caller's array need not outlive the call.
    EXPECT_NE(stored, k1);
    EXPECT_EQ(stored[2], 3);
    int other[3] = {1, 2, 4};
    EXPECT_EQ(t.Find(other), nullptr);
}

TEST(HashTable, CreateTwiceGivesSameEntry) {
    Table t(JIX_STRING_KEYS);
    int isNew = -1;
    Jix_HashEntry *e = t.Create("x", &isNew);
    EXPECT_EQ(isNew, 1);
    EXPECT_EQ(Jix_GetHashValue(e), nullptr);
    // Any non-null pointer would do as the value; it shows that the second Create leaves the
    // stored value alone.
    Jix_SetHashValue(e, &isNew);
    EXPECT_EQ(t.Create("x", &isNew), e);
    EXPECT_EQ(isNew, 0);
    EXPECT_EQ(Jix_GetHashValue(e), (ClientData)&isNew);
    EXPECT_EQ(t.table.numEntries, 1);
}

TEST(HashTable, IterationIsBucketOrderThenNewestFirst) {
    Table t(JIX_STRING_KEYS);
    for (const char *key : {"a", "b", "e", "c"}) { /* buckets 1, 2, 1, 3 */
        t.Create(key);
    }
    std::vector<std::string> order;
    Jix_HashSearch search;
    for (Jix_HashEntry *e = Jix_FirstHashEntry(&t.table, &search); e;
         e = Jix_NextHashEntry(&search)) {
        order.push_back(Jix_GetHashKey(&t.table, e));
    }
    // Bucket 1 holds "a" and "e". New entries go to the front of the chain, so "e" comes out
    // first, before buckets 2 and 3.
    EXPECT_EQ(order, (std::vector<std::string>{"e", "a", "b", "c"}));
}

TEST(HashTable, DeletingEachEntryDuringIterationEmptiesTable) {
    Table t(JIX_STRING_KEYS);
    AddStringKeys(t, 0, 100);
    std::set<std::string> seen;
    Jix_HashSearch search;
    for (Jix_HashEntry *e = Jix_FirstHashEntry(&t.table, &search); e;
         e = Jix_NextHashEntry(&search)) {
        // The key lives in the entry, so it must be copied before the deletion. The search in turn
        // must not depend on the entry it has just returned.
        seen.insert(Jix_GetHashKey(&t.table, e));
        Jix_DeleteHashEntry(e);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(t.table.numEntries, 0);
    EXPECT_EQ(Jix_FirstHashEntry(&t.table, &search), nullptr);
    EXPECT_EQ(t.table.numBuckets, 64) << "tables never shrink";
}

TEST(HashTable, DeleteFromMiddleOfChain) {
    Table t(JIX_STRING_KEYS);
    Jix_HashEntry *a = t.Create("a");
    t.Create("e");
    t.Create("i"); /* all three in bucket 1, "i" first */
    Jix_DeleteHashEntry(t.Find("e"));
    EXPECT_EQ(t.Find("e"), nullptr);
    EXPECT_EQ(t.Find("a"), a);
    ASSERT_NE(t.Find("i"), nullptr);
    // Removing "e" must link its predecessor "i" directly to its successor "a".
    EXPECT_EQ(t.Find("i")->nextPtr, a);
    EXPECT_EQ(t.table.numEntries, 2);
}

TEST(HashTable, DeletedTablePanicsAndCanBeReinitialised) {
    PanicRecorder panics;
    Jix_HashTable table;
    Jix_InitHashTable(&table, JIX_STRING_KEYS);
    // Twenty entries push the table past its static buckets, so the deletion also has to deal with
    // a separately allocated array.
    for (int i = 0; i < 20; i++) {
        int isNew;
        Jix_CreateHashEntry(&table, Key(i).c_str(), &isNew);
    }
    Jix_DeleteHashTable(&table);
    EXPECT_EQ(Jix_FindHashEntry(&table, "key1"), nullptr);
    EXPECT_EQ(panics.last(), "called Jix_FindHashEntry on deleted table");
    int isNew = 5;
    EXPECT_EQ(Jix_CreateHashEntry(&table, "key1", &isNew), nullptr);
    EXPECT_EQ(panics.last(), "called Jix_CreateHashEntry on deleted table");
    EXPECT_EQ(panics.count(), 2);
    Jix_HashSearch search;
    EXPECT_EQ(Jix_FirstHashEntry(&table, &search), nullptr);

    // Initialising again makes the same structure usable, even with another key type.
    Jix_InitHashTable(&table, JIX_ONE_WORD_KEYS);
    EXPECT_NE(Jix_CreateHashEntry(&table, (const char *)42, &isNew), nullptr);
    EXPECT_EQ(isNew, 1);
    Jix_DeleteHashTable(&table);
}

TEST(HashTable, EntryMissingFromItsChainPanics) {
    // Declared before the table, so it is destroyed after it and is still in place when the
    // table's destructor runs.
    PanicRecorder panics;
    Table t(JIX_STRING_KEYS);
    Jix_HashEntry *a = t.Create("a");
    Jix_HashEntry *e = t.Create("e"); /* chain: e, a */
    e->nextPtr = nullptr;             /* a is no longer reachable */
    // Deletion searches the chain for the entry's predecessor. The chain now ends at "e", so "a"
    // is never met.
    Jix_DeleteHashEntry(a);
    EXPECT_EQ(panics.last(), "malformed bucket chain in Jix_DeleteHashEntry");
    EXPECT_EQ(t.table.numEntries, 2) << "nothing is unlinked after the panic";
    // The table can no longer reach "a", so the test frees it by hand and sets the count to the
    // one entry still chained, before the destructor runs.
    Jix_Free((char *)a);
    t.table.numEntries = 1;
}

// The caller owns the text returned by Jix_HashStats, so it is copied and then freed.
std::string Stats(Jix_HashTable *table) {
    char *text = Jix_HashStats(table);
    std::string s = text;
    Jix_Free(text);
    return s;
}

// Builds the expected report. counts needs at least ten elements, for chain lengths 0 to 9; longer
// chains are summed in overflow. The average is passed as text, so its rounding to one decimal is
// compared too.
std::string StatsText(int entries, int buckets, const std::vector<int> &counts,
                      int overflow, const char *average) {
    std::string s = std::to_string(entries) + " entries in table, " +
                    std::to_string(buckets) + " buckets\n";
    for (int i = 0; i < 10; i++) {
        s += "number of buckets with " + std::to_string(i) +
             " entries: " + std::to_string(counts[i]) + "\n";
    }
    s += "number of buckets with 10 or more entries: " + std::to_string(overflow) + "\n";
    return s + "average search distance for entry: " + average;
}

TEST(HashTable, StatsText) {
    Table small(JIX_STRING_KEYS);
    for (const char *key : {"a", "b", "c"}) {
        small.Create(key);
    }
    // Buckets 1, 2 and 3 hold one entry each and bucket 0 none. Each entry is found at the first
    // step, hence 1.0.
    EXPECT_EQ(Stats(&small.table),
              StatsText(3, 4, {1, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "1.0"));

    /* Eleven keys whose codes are 1 modulo 4 share one bucket. */
    Table crowded(JIX_STRING_KEYS);
    for (const char *key : {"a", "e", "i", "m", "q", "u", "y", "}", "A", "E", "I"}) {
        crowded.Create(key);
    }
    // Eleven entries stay just below the growth threshold, so the chain is not split up. The
    // average is (1 + 2 + ... + 11) / 11 = 66 / 11 = 6.0.
    EXPECT_EQ(Stats(&crowded.table),
              StatsText(11, 4, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, "6.0"));

    Table empty(JIX_ONE_WORD_KEYS);
    // With no entries there is nothing to divide by, and the average is reported as 0.0.
    EXPECT_EQ(Stats(&empty.table),
              StatsText(0, 4, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, "0.0"));
}

} // namespace
