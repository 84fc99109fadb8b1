/*
 * control_bench.cpp --
 *
 *	Micro-benchmarks of the control commands: loops compiled inline in a
 *	procedure body against the same loops run by the invoked commands
 *	(direct evaluation), foreach over a list, switch over glob patterns
 *	and subst over text with substitutions.
 */

#include <benchmark/benchmark.h>

#include "jixWhiteBox.h"

namespace {

/* One interpreter per benchmark, with the procedures it runs. */
class Bench {
  public:
    explicit Bench(const char *setup, bool direct = false)
        : interp_(Jix_CreateInterp()) {
        if (direct) {
            reinterpret_cast<Interp *>(interp_)->flags |= USE_EVAL_DIRECT;
        }
        Jix_Eval(interp_, setup);
    }
    ~Bench() { Jix_DeleteInterp(interp_); }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    void Run(benchmark::State &state, const char *script) {
        Jix_Obj *objPtr = Jix_NewStringObj(script, -1);
        Jix_IncrRefCount(objPtr);
        for (auto _ : state) {
            int code = Jix_EvalObjEx(interp_, objPtr, 0);
            benchmark::DoNotOptimize(code);
        }
        Jix_DecrRefCount(objPtr);
    }

  private:
    Jix_Interp *interp_;
};

const char kLoops[] =
    "proc loops {n} {\n"
    "    set s 0\n"
    "    for {set i 0} {$i < $n} {incr i} {\n"
    "        if {$i % 3 == 0} continue\n"
    "        set j 0\n"
    "        while {$j < 3} {incr j; incr s $j}\n"
    "    }\n"
    "    return $s\n"
    "}";

void BM_LoopsCompiled(benchmark::State &state) {
    Bench b(kLoops);
    b.Run(state, "loops 100");
}
BENCHMARK(BM_LoopsCompiled);

void BM_LoopsInvoked(benchmark::State &state) {
    Bench b(kLoops, true);
    b.Run(state, "loops 100");
}
BENCHMARK(BM_LoopsInvoked);

void BM_ForeachCompiled(benchmark::State &state) {
    Bench b("proc f {l} {set n 0; foreach {a b} $l {incr n $a; incr n $b}; "
            "return $n}; set l {}; for {set i 0} {$i < 200} {incr i} "
            "{lappend l $i}");
    b.Run(state, "f $l");
}
BENCHMARK(BM_ForeachCompiled);

void BM_SwitchGlob(benchmark::State &state) {
    Bench b("proc sw {w} {switch -glob -- $w {a* {return 1} b* - c* {return "
            "2} *z {return 3} default {return 4}}}");
    b.Run(state, "sw abc; sw bcd; sw xyz; sw qqq");
}
BENCHMARK(BM_SwitchGlob);

void BM_Subst(benchmark::State &state) {
    Bench b("set name world; set n 42");
    b.Run(state, "subst {hello $name, the answer is [set n]\\t(${n})\\n}");
}
BENCHMARK(BM_Subst);

} // namespace
