/*
 * regex_bench.cpp --
 *
 *	Micro-benchmarks of the regular-expression engine: compiling a
 *	pattern, a search that finds nothing over a long text (one pass of
 *	the deterministic automaton), a match with subexpressions to locate,
 *	and a back-reference match.
 */

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "regex/jixRegex.h"

namespace {

// Widens each char into one Jix_UniChar without decoding UTF-8, so callers here pass plain ASCII.
// No terminating zero is added.
std::vector<Jix_UniChar> Uni(const std::string &s) {
    return std::vector<Jix_UniChar>(s.begin(), s.end());
}

/* About 64 KB of words and numbers. */
const std::vector<Jix_UniChar> &LongText() {
    // Built once, on the first call; callers fetch the text before their timed loop, so building
    // it is not measured.
    static const std::vector<Jix_UniChar> text = [] {
        std::string s;
        for (int i = 0; s.size() < 65536; i++) {
            // Scatters the numbers instead of counting up: i = 2 gives 15838 % 10007 = 5831.
            s += "the quick brown fox " + std::to_string(i * 7919 % 10007) + " ";
        }
        return Uni(s);
    }();
    return text;
}

struct Compiled {
    Compiled(const char *pattern, int flags) {
        std::vector<Jix_UniChar> p = Uni(pattern);
        // The zero ends the text but is left out of the length passed below, hence size() - 1.
        p.push_back(0);
        ok = JixRegComp(&re, p.data(), (int)p.size() - 1, flags) == REG_OKAY;
    }
    ~Compiled() {
        // Only a successful compile leaves something to free.
        if (ok) {
            re.functions->free(&re);
        }
    }
    JixRegex re;
    bool ok;
};

void BM_Compile(benchmark::State &state) {
    std::vector<Jix_UniChar> p = Uni("([a-z]+)@([a-z]+)\\.(com|org|net)\\M");
    for (auto _ : state) {
        JixRegex re;
        JixRegComp(&re, p.data(), (int)p.size(), REG_ARE);
        re.functions->free(&re);
    }
}
BENCHMARK(BM_Compile);

void BM_SearchNoMatch(benchmark::State &state) {
    // Neither branch can match: a number in the text is followed by a space, never by "zz", and
    // "fox" by a number, never by "jumps". The search therefore has to cover the whole text.
    Compiled c("[0-9]+zz|fox jumps", REG_ARE);
    const std::vector<Jix_UniChar> &text = LongText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            JixRegExec(&c.re, text.data(), (int)text.size(), nullptr, 0, nullptr, 0));
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_SearchNoMatch);

void BM_Subexpressions(benchmark::State &state) {
    Compiled c("(\\w+) (\\d+) (\\w+)$", REG_ARE);
    std::vector<Jix_UniChar> text = Uni("alpha beta gamma 12345 delta");
    // Room for the whole match and the three groups.
    Jix_RegExpIndices m[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            JixRegExec(&c.re, text.data(), (int)text.size(), nullptr, 4, m, 0));
    }
}
BENCHMARK(BM_Subexpressions);

void BM_BackReference(benchmark::State &state) {
    // The first hit is "the the"; the later "of of" also fits the pattern but is not needed.
    Compiled c("\\m(\\w+) \\1\\M", REG_ARE);
    std::vector<Jix_UniChar> text = Uni("it was the the best of of times");
    Jix_RegExpIndices m[2];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            JixRegExec(&c.re, text.data(), (int)text.size(), nullptr, 2, m, 0));
    }
}
BENCHMARK(BM_BackReference);

} // namespace
