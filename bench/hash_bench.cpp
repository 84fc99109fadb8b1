/*
 * hash_bench.cpp --
 *
 *	Hash table hot paths: string-key lookup (command and variable names),
 *	building a string-keyed table from empty (insertion with growth), and
 *	one-word-key lookup (tables keyed by pointers).
 */

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "jixWhiteBox.h"

namespace {

// The names share the prefix "variable" and differ only in the trailing number, so comparing two
// of them has to go past eight equal characters.
std::vector<std::string> Names(int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        names.push_back("variable" + std::to_string(i));
    }
    return names;
}

// Fills the table before timing, so every lookup is a hit. The names are visited in insertion
// order, and the index wraps by a comparison instead of a division to keep the loop's own cost
// low.
void BM_StringLookup(benchmark::State &state) {
    std::vector<std::string> names = Names((int)state.range(0));
    Jix_HashTable table;
    Jix_InitHashTable(&table, JIX_STRING_KEYS);
    for (const std::string &name : names) {
        int isNew;
        Jix_CreateHashEntry(&table, name.c_str(), &isNew);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_FindHashEntry(&table, names[i].c_str()));
        if (++i == names.size()) {
            i = 0;
        }
    }
    Jix_DeleteHashTable(&table);
}
BENCHMARK(BM_StringLookup)->Arg(8)->Arg(1000);

// Starts from an empty table in every pass, so the cost of growing is paid each time instead of
// only once. Deleting the table is timed too, and the item count is per inserted name.
void BM_StringInsert(benchmark::State &state) {
    std::vector<std::string> names = Names((int)state.range(0));
    for (auto _ : state) {
        Jix_HashTable table;
        Jix_InitHashTable(&table, JIX_STRING_KEYS);
        for (const std::string &name : names) {
            int isNew;
            benchmark::DoNotOptimize(
                Jix_CreateHashEntry(&table, name.c_str(), &isNew));
        }
        Jix_DeleteHashTable(&table);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringInsert)->Arg(8)->Arg(1000);

// The keys are addresses inside cells, 16 bytes apart, and the bytes there are never read. For n =
// 8 the offsets are 0 to 112 in a 128-byte vector. The vector must not be resized after the keys
// are taken, because its storage could move and the lookups would then miss.
void BM_OneWordLookup(benchmark::State &state) {
    int n = (int)state.range(0);
    std::vector<char> cells((size_t)n * 16);
    Jix_HashTable table;
    Jix_InitHashTable(&table, JIX_ONE_WORD_KEYS);
    for (int k = 0; k < n; k++) {
        int isNew;
        Jix_CreateHashEntry(&table, &cells[(size_t)k * 16], &isNew);
    }
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Jix_FindHashEntry(&table, &cells[(size_t)k * 16]));
        if (++k == n) {
            k = 0;
        }
    }
    Jix_DeleteHashTable(&table);
}
BENCHMARK(BM_OneWordLookup)->Arg(8)->Arg(1000);

} // namespace
