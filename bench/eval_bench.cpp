/*
 * eval_bench.cpp --
 *
 *	Micro-benchmarks of command dispatch: direct evaluation of a script of
 *	native commands (parse, substitute, dispatch), a word vector through
 *	Jix_EvalObjv, and command substitution nested in words.
 */

#include <benchmark/benchmark.h>

#include <string>

#include "jixWhiteBox.h"

namespace {

int NopCmd(ClientData, Jix_Interp *, int, Jix_Obj *const[]) { return JIX_OK; }

// Returns its last word as the result, which lets a bracketed call hand text to the word around
// it. With no argument the result is left as it was.
int EchoCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc > 1) {
        Jix_SetObjResult(interp, objv[objc - 1]);
    }
    return JIX_OK;
}

struct Bench {
    Bench() {
        interp = Jix_CreateInterp();
        Jix_CreateObjCommand(interp, "nop", NopCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "echo", EchoCmd, nullptr, nullptr);
    }
    ~Bench() { Jix_DeleteInterp(interp); }
    Jix_Interp *interp;
};

std::string Repeat(const char *command, int n) {
    std::string script;
    for (int i = 0; i < n; i++) {
        script += command;
    }
    return script;
}

// Passes plain text rather than a value, so no compiled form can be kept between passes and each
// one parses the 100 lines again. NopCmd does nothing, which leaves parsing and dispatch as the
// cost.
void BM_EvalNativeCommands(benchmark::State &state) {
    Bench b;
    std::string script = Repeat("nop a b c\n", 100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_EvalEx(b.interp, script.c_str(),
                                            (int)script.size(), 0));
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_EvalNativeCommands);

void BM_EvalCommandSubstitution(benchmark::State &state) {
    Bench b;
    // Each line runs three commands from the inside out: echo y gives y, the next echo passes it
    // on, and the outer one receives the single word xyz. Fifty lines make the 150 items counted
    // below.
    std::string script = Repeat("echo x[echo [echo y]]z\n", 50);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_EvalEx(b.interp, script.c_str(),
                                            (int)script.size(), 0));
    }
    state.SetItemsProcessed(state.iterations() * 150);
}
BENCHMARK(BM_EvalCommandSubstitution);

// Starts from words that are already separate, so there is no script text to parse. The references
// taken here keep all four values alive across calls, and the command name is the same value each
// time.
void BM_EvalObjv(benchmark::State &state) {
    Bench b;
    Jix_Obj *words[4];
    const char *texts[] = {"nop", "a", "b", "c"};
    for (int i = 0; i < 4; i++) {
        words[i] = Jix_NewStringObj(texts[i], -1);
        Jix_IncrRefCount(words[i]);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_EvalObjv(b.interp, 4, words, 0));
    }
    for (Jix_Obj *w : words) {
        Jix_DecrRefCount(w);
    }
}
BENCHMARK(BM_EvalObjv);

} // namespace
