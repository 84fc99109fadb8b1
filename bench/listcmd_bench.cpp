/*
 * listcmd_bench.cpp --
 *
 *	The hot list and string commands, called with ready-made words so that
 *	only the command is timed: lsort in its modes (200 000 random integers
 *	is the yardstick against other languages' sorts), lsearch, join,
 *	split and string map.
 */

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "jixWhiteBox.h"

namespace {

/* A fixed pseudo-random sequence, the same on every run. */
uint32_t NextRandom(uint32_t &state) {
    // A linear congruential step; the arithmetic is unsigned, so wrapping at 32 bits is well
    // defined. Multiplier and increment are both odd, which makes the lowest bit simply alternate,
    // so the shift drops it. The result is below 2^31 and fits an int.
    state = state * 1664525u + 1013904223u;
    return state >> 1;
}

// The seed is fixed, so each run sorts the same numbers, from 0 to 999999999. The elements are
// created as integers and need no parsing from text. The list is returned without a reference, for
// Command to take.
Jix_Obj *RandomIntList(int count) {
    uint32_t state = 12345;
    Jix_Obj *listPtr = Jix_NewObj();
    for (int i = 0; i < count; i++) {
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewIntObj(static_cast<int>(NextRandom(state) % 1000000000)));
    }
    return listPtr;
}

// Words run from w0x to w99999x. The sort benchmarks draw 200000 of them, more than there are
// distinct words, so equal elements are certain to occur.
Jix_Obj *RandomWordList(int count) {
    uint32_t state = 777;
    Jix_Obj *listPtr = Jix_NewObj();
    for (int i = 0; i < count; i++) {
        std::string word = "w" + std::to_string(NextRandom(state) % 100000) + "x";
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(word.data(), static_cast<int>(word.size())));
    }
    return listPtr;
}

/* Runs one command with the given words for every iteration. */
class Command {
  public:
    // Takes a reference to each word as it arrives, so callers can pass newly made values and
    // forget them. The references last until the destructor, which keeps the same values in use
    // for every run.
    explicit Command(std::initializer_list<Jix_Obj *> words) : words_(words) {
        interp_ = Jix_CreateInterp();
        for (Jix_Obj *w : words_) {
            Jix_IncrRefCount(w);
        }
    }
    ~Command() {
        for (Jix_Obj *w : words_) {
            Jix_DecrRefCount(w);
        }
        Jix_DeleteInterp(interp_);
    }
    // Performs one evaluation and is called from inside the caller's timed loop. Because the words
    // persist, a list argument that starts as text is parsed on the first run only.
    void Run(benchmark::State &state) {
        if (Jix_EvalObjv(interp_, static_cast<int>(words_.size()), words_.data(), 0) !=
            JIX_OK) {
            state.SkipWithError(Jix_GetStringResult(interp_));
        }
        // Drops the result while the clock is running, so freeing a large result list counts
        // toward the run that made it and the next one starts with an empty result.
        Jix_ResetResult(interp_);
    }

  private:
    Jix_Interp *interp_;
    std::vector<Jix_Obj *> words_;
};

inline Jix_Obj *Word(const char *text) { return Jix_NewStringObj(text, -1); }

// The input list is built once, before the loop, and the command returns a new sorted list, so
// every pass sorts the same unsorted data. Items are list elements.
void BM_LsortInteger(benchmark::State &state) {
    Command cmd({Word("lsort"), Word("-integer"),
                 RandomIntList(static_cast<int>(state.range(0)))});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LsortInteger)->Arg(200000)->Unit(benchmark::kMillisecond);

// Without an option the words are compared as text, so w10x comes before w9x.
void BM_LsortAscii(benchmark::State &state) {
    Command cmd({Word("lsort"), RandomWordList(static_cast<int>(state.range(0)))});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LsortAscii)->Arg(200000)->Unit(benchmark::kMillisecond);

// Compares runs of digits as numbers, so w9x comes before w10x, unlike in BM_LsortAscii. Both use
// the same words, so the difference in time is the cost of the comparison.
void BM_LsortDictionary(benchmark::State &state) {
    Command cmd({Word("lsort"), Word("-dictionary"),
                 RandomWordList(static_cast<int>(state.range(0)))});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LsortDictionary)->Arg(200000)->Unit(benchmark::kMillisecond);

// Sorts two-element lists such as {k 4711} by their second element, so the time includes fetching
// the key out of each sublist. The keys lie between 0 and 99999.
void BM_LsortIndexInteger(benchmark::State &state) {
    uint32_t seed = 99;
    Jix_Obj *listPtr = Jix_NewObj();
    for (int i = 0; i < state.range(0); i++) {
        Jix_Obj *pair[2] = {Word("k"), Jix_NewIntObj(static_cast<int>(NextRandom(seed) % 100000))};
        Jix_ListObjAppendElement(nullptr, listPtr, Jix_NewListObj(2, pair));
    }
    Command cmd({Word("lsort"), Word("-integer"), Word("-index"), Word("1"), listPtr});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LsortIndexInteger)->Arg(100000)->Unit(benchmark::kMillisecond);

// No word can equal nothere, since all of them begin with w, so each pass looks at the whole list.
// That is why the item count is the full length.
void BM_LsearchExactMiss(benchmark::State &state) {
    Command cmd({Word("lsearch"), Word("-exact"),
                 RandomWordList(static_cast<int>(state.range(0))), Word("nothere")});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LsearchExactMiss)->Arg(100000);

// With no mode given, lsearch matches by glob pattern. The leading star means that a word is
// rejected only after the rest of the pattern has been tried along it, which makes a miss dearer
// than in the exact search.
void BM_LsearchGlobMiss(benchmark::State &state) {
    Command cmd({Word("lsearch"), RandomWordList(static_cast<int>(state.range(0))),
                 Word("*nothere*")});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LsearchGlobMiss)->Arg(100000);

// Puts a two-character separator between the words, so the result is one long string built from
// many short pieces.
void BM_Join(benchmark::State &state) {
    Command cmd({Word("join"), RandomWordList(static_cast<int>(state.range(0))), Word(", ")});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Join)->Arg(100000);

std::string CsvText(int fields) {
    std::string text;
    for (int i = 0; i < fields; i++) {
        // Ten fields make a row: a newline follows the fields whose index ends in 9 and a comma
        // follows the others. Twelve fields give one full row and then "field10,field11,".
        text += "field" + std::to_string(i) + (i % 10 == 9 ? "\n" : ",");
    }
    return text;
}

// Both the comma and the newline act as separators. The text ends with a newline after its
// 100000th field, so the result has one more, empty, element at the end.
void BM_SplitAscii(benchmark::State &state) {
    const std::string text = CsvText(static_cast<int>(state.range(0)));
    Command cmd({Word("split"), Jix_NewStringObj(text.data(), static_cast<int>(text.size())),
                 Word(",\n")});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SplitAscii)->Arg(100000);

void BM_SplitChars(benchmark::State &state) {
    const std::string text = CsvText(static_cast<int>(state.range(0)));
    Command cmd({Word("split"), Jix_NewStringObj(text.data(), static_cast<int>(text.size())),
                 Word("")});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SplitChars)->Arg(20000);

void BM_StringMap(benchmark::State &state) {
    const std::string text = CsvText(static_cast<int>(state.range(0)));
    // The pairs turn a comma into a semicolon, field into F and a newline into <nl>, so
    // "field0,field1" becomes "F0;F1". No ampersand occurs in the text, so the last pair costs
    // comparisons without ever matching.
    Command cmd({Word("string"), Word("map"), Word("{,} {;} field F {\n} {<nl>} & {&amp;}"),
                 Jix_NewStringObj(text.data(), static_cast<int>(text.size()))});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StringMap)->Arg(100000);

// The key FIELD is in capitals while the text is in lower case, so it matches only because case is
// ignored: "field0," becomes "f0;". Newlines have no pair here and are copied through.
void BM_StringMapNocase(benchmark::State &state) {
    const std::string text = CsvText(static_cast<int>(state.range(0)));
    Command cmd({Word("string"), Word("map"), Word("-nocase"), Word("FIELD f , ;"),
                 Jix_NewStringObj(text.data(), static_cast<int>(text.size()))});
    for (auto _ : state) {
        cmd.Run(state);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StringMapNocase)->Arg(100000);

} // namespace
