/*
 * namespace_bench.cpp --
 *
 *	Micro-benchmarks of name resolution and procedure calls: command
 *	lookup by simple and qualified name (found in the current namespace
 *	or by falling back on the global one), and a procedure call with
 *	default and variadic parameters, which pushes a frame and binds its
 *	slots on the caller's stack.
 */

#include <benchmark/benchmark.h>

#include "jixWhiteBox.h"

namespace {

int NopCmd(ClientData, Jix_Interp *, int, Jix_Obj *const[]) { return JIX_OK; }

struct Bench {
    Bench() {
        interp = Jix_CreateInterp();
        Jix_CreateObjCommand(interp, "::nop", NopCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "::a::b::c::nop", NopCmd, nullptr,
                             nullptr);
        Jix_Eval(interp, "proc p {a {b 2} args} {}");
        inner = Jix_FindNamespace(interp, "::a::b::c", nullptr, 0);
    }
    ~Bench() { Jix_DeleteInterp(interp); }
    Jix_Interp *interp;
    Namespace *inner;
};

void BM_FindCommandSimple(benchmark::State &state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_FindCommand(b.interp, "nop", nullptr, 0));
    }
}
BENCHMARK(BM_FindCommandSimple);

void BM_FindCommandGlobalFallback(benchmark::State &state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_FindCommand(b.interp, "p", b.inner, 0));
    }
}
BENCHMARK(BM_FindCommandGlobalFallback);

void BM_FindCommandQualified(benchmark::State &state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Jix_FindCommand(b.interp, "::a::b::c::nop", nullptr, 0));
    }
}
BENCHMARK(BM_FindCommandQualified);

void BM_ProcCall(benchmark::State &state) {
    Bench b;
    Jix_Obj *words[4] = {Jix_NewStringObj("p", -1), Jix_NewStringObj("x", -1),
                         Jix_NewStringObj("y", -1), Jix_NewStringObj("z", -1)};
    for (Jix_Obj *w : words) {
        Jix_IncrRefCount(w);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_EvalObjv(b.interp, 4, words, 0));
    }
    for (Jix_Obj *w : words) {
        Jix_DecrRefCount(w);
    }
}
BENCHMARK(BM_ProcCall);

} // namespace
