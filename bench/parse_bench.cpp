/*
 * parse_bench.cpp --
 *
 *	Micro-benchmarks of the script parser: a large generated script parsed
 *	command by command, as direct evaluation and the compiler walk it, and
 *	the completeness test the interactive shell runs on every line.
 */

#include <benchmark/benchmark.h>

#include <string>

#include "jixWhiteBox.h"

namespace {

/* A script of n commands mixing the constructs the parser meets. */
std::string MakeScript(int n) {
    static const char *const kCommands[] = {
        "set counter [expr {$counter + 1}]\n",
        "puts stdout \"value: $array(key) and ${other var}\"\n",
        "if {$x > 10} {\n    incr x -1\n} else {\n    lappend result $x\n}\n",
        "# a comment that is skipped \\\n   and continued\n",
        "proc name {a {b 2}} {\n    return [list $a $b [string length $a]]\n}\n",
        "foreach item $list { append out \\t$item\\n }; set done 1\n",
    };
    std::string script;
    for (int i = 0; i < n; i++) {
        script += kCommands[i % (sizeof(kCommands) / sizeof(kCommands[0]))];
    }
    return script;
}

void BM_ParseScript(benchmark::State &state) {
    const std::string script = MakeScript((int)state.range(0));
    for (auto _ : state) {
        const char *p = script.data();
        const char *end = p + script.size();
        int words = 0;
        Jix_Parse parse;
        while (p < end) {
            if (Jix_ParseCommand(nullptr, p, (int)(end - p), 0, &parse) != JIX_OK) {
                state.SkipWithError("parse failed");
                break;
            }
            words += parse.numWords;
            p = parse.commandStart + parse.commandSize;
            Jix_FreeParse(&parse);
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)script.size());
}
BENCHMARK(BM_ParseScript)->Arg(1000)->Arg(20000);

void BM_CommandComplete(benchmark::State &state) {
    const std::string script = MakeScript((int)state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_CommandComplete(script.c_str()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)script.size());
}
BENCHMARK(BM_CommandComplete)->Arg(1000);

} // namespace
