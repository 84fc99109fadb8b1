/*
 * utf_bench.cpp --
 *
 *	Micro-benchmarks of the UTF-8 hot paths: counting characters of mixed
 *	text, indexing into it, and classifying and case-mapping code points.
 */

#include <benchmark/benchmark.h>

#include <string>

#include "jixWhiteBox.h"

namespace {

/* About 4 KB of ASCII mixed with two- and three-byte characters. */
const std::string &MixedText() {
    static const std::string text = [] {
        std::string s;
        // Whole phrases are added until the limit is passed, so no multi-byte character is cut.
        // One round is 49 bytes and 39 characters; 84 rounds give 4116 bytes and 3276 characters.
        while (s.size() < 4096) {
            s += "plain ascii words, ";
            s += "caf\xC3\xA9 na\xC3\xAFve \xC3\x9F ";
            s += "\xE4\xB8\xAD\xE6\x96\x87 \xD0\x9F\xD1\x80\xD0\xB8 ";
        }
        return s;
    }();
    return text;
}

void BM_NumUtfChars(benchmark::State &state) {
    const std::string &text = MixedText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_NumUtfChars(text.data(), (int)text.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_NumUtfChars);

void BM_NumUtfCharsTerminated(benchmark::State &state) {
    const std::string &text = MixedText();
    for (auto _ : state) {
        // With -1 for the length the end is found by the terminating zero, which is why c_str() is
        // passed.
        benchmark::DoNotOptimize(Jix_NumUtfChars(text.c_str(), -1));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_NumUtfCharsTerminated);

void BM_UtfAtIndex(benchmark::State &state) {
    const std::string &text = MixedText();
    int index = (int)state.range(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_UtfAtIndex(text.c_str(), index));
    }
}
// Both indexes lie inside the 3276 characters of the text; 1024 falls in its 27th round, well past
// many multi-byte characters.
BENCHMARK(BM_UtfAtIndex)->Arg(16)->Arg(1024);

/* One pass over the Basic Multilingual Plane per iteration. */
void BM_Classify(benchmark::State &state) {
    for (auto _ : state) {
        // Summing the answers and handing over the total keeps the calls from being optimized
        // away.
        int count = 0;
        for (int ch = 0; ch < 0x10000; ch++) {
            count += Jix_UniCharIsAlnum(ch) + Jix_UniCharIsSpace(ch) +
                     Jix_UniCharIsPunct(ch);
        }
        benchmark::DoNotOptimize(count);
    }
    // Three tests for each of 65536 code points, 196608 items per iteration.
    state.SetItemsProcessed((int64_t)state.iterations() * 0x10000 * 3);
}
BENCHMARK(BM_Classify);

void BM_CaseMap(benchmark::State &state) {
    for (auto _ : state) {
        // Unsigned, because the sum of so many code points exceeds 32 bits and must be free to
        // wrap.
        unsigned sum = 0;
        for (int ch = 0; ch < 0x10000; ch++) {
            sum += Jix_UniCharToUpper(ch) + Jix_UniCharToLower(ch);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 0x10000 * 2);
}
BENCHMARK(BM_CaseMap);

void BM_UtfToLowerInPlace(benchmark::State &state) {
    const std::string &text = MixedText();
    std::string buf;
    for (auto _ : state) {
        // The call rewrites the buffer, so the mixed-case text is restored each time; without
        // this, later rounds would see text already in lower case. The copy is part of the
        // measured time.
        buf = text;
        benchmark::DoNotOptimize(Jix_UtfToLower(buf.data()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_UtfToLowerInPlace);

} // namespace
