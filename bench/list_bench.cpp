/*
 * list_bench.cpp --
 *
 *	List hot paths: parsing a long list value into elements, indexed
 *	element access, appending, and regenerating the string of a list.
 */

#include <benchmark/benchmark.h>

#include <string>

#include "jixWhiteBox.h"

namespace {

/* "e0 {b 1} e2 {b 3} ...": bare and braced elements mixed. */
std::string LongListText(int count) {
    std::string text;
    for (int i = 0; i < count; i++) {
        // Even indexes give a bare element and odd ones a braced pair, so a count of 3 yields "e0
        // {b 1} e2 ". The conditional covers the whole right side, and the space after the last
        // element adds no element.
        text += (i % 2) ? "{b " + std::to_string(i) + "} " : "e" + std::to_string(i) + " ";
    }
    return text;
}

// Asking for the length forces the text to be parsed into elements. The parsed form then stays in
// the value, so each pass needs a new one; copying the text and freeing the elements are timed as
// well.
void BM_ListParse(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    const std::string text = LongListText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Jix_Obj *value = Jix_NewStringObj(text.data(), static_cast<int>(text.size()));
        Jix_IncrRefCount(value);
        int length;
        benchmark::DoNotOptimize(Jix_ListObjLength(nullptr, value, &length));
        Jix_DecrRefCount(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_ListParse)->Arg(10000);

// Splits the plain string without any list value, so comparing it with BM_ListParse shows what
// building element objects costs.
void BM_ListSplitString(benchmark::State &state) {
    const std::string text = LongListText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int argc;
        char **argv;
        benchmark::DoNotOptimize(Jix_SplitList(nullptr, text.c_str(), &argc, &argv));
        // A single free is enough, because the pointer array and the element strings come as one
        // block.
        Jix_Free(reinterpret_cast<char *>(argv));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ListSplitString)->Arg(10000);

// Only the first access has to parse the text; from then on the value is a list and the time is
// that of indexing alone.
void BM_ListIndex(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    const std::string text = LongListText(1000);
    Jix_Obj *value = Jix_NewStringObj(text.data(), static_cast<int>(text.size()));
    Jix_IncrRefCount(value);
    int i = 0;
    for (auto _ : state) {
        Jix_Obj *element;
        Jix_ListObjIndex(nullptr, value, i, &element);
        benchmark::DoNotOptimize(element);
        // Since 7 and 1000 have no common factor, stepping by 7 reaches all 1000 indexes before
        // repeating: 0, 7, up to 994, then 1. The index stays in range without a further check.
        i = (i + 7) % 1000;
    }
    Jix_DecrRefCount(value);
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_ListIndex);

// Appends one shared value over and over, so no time goes into creating elements. The reference
// taken on it keeps it alive when each list is freed. The list has just one reference, as
// appending needs a value that is not shared, and it grows from empty in every pass.
void BM_ListAppend(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Obj *element = Jix_NewStringObj("x", 1);
    Jix_IncrRefCount(element);
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Jix_Obj *list = Jix_NewObj();
        Jix_IncrRefCount(list);
        for (int i = 0; i < count; i++) {
            Jix_ListObjAppendElement(nullptr, list, element);
        }
        Jix_DecrRefCount(list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    Jix_DecrRefCount(element);
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_ListAppend)->Arg(10000);

void BM_ListToString(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    const std::string text = LongListText(static_cast<int>(state.range(0)));
    Jix_Obj *value = Jix_NewStringObj(text.data(), static_cast<int>(text.size()));
    Jix_IncrRefCount(value);
    int length;
    // Turns the value into a list before the loop. This has to come first, because the loop throws
    // the string away and the list form is then all that is left to rebuild it from.
    Jix_ListObjLength(nullptr, value, &length);
    for (auto _ : state) {
        // Without this the string from the previous pass would be returned as it is, and only the
        // first pass would do any work.
        Jix_InvalidateStringRep(value);
        benchmark::DoNotOptimize(Jix_GetString(value));
    }
    Jix_DecrRefCount(value);
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_ListToString)->Arg(10000);

} // namespace
