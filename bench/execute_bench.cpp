/*
 * execute_bench.cpp --
 *
 *	Micro-benchmarks of the execution engine: a counting loop over
 *	procedure locals, integer expression arithmetic, invocation of a
 *	native command, and a procedure call. Each iteration evaluates one
 *	script value whose compiled form is reused.
 */

#include <benchmark/benchmark.h>

#include "jixWhiteBox.h"

namespace {

int NopCmd(ClientData, Jix_Interp *, int, Jix_Obj *const[]) { return JIX_OK; }

// Ties one interpreter to one script value. The constructor runs the setup once, outside the
// timing, so that Run only evaluates the short call in the body.
struct Script {
    explicit Script(const char *setup, const char *body) {
        interp = Jix_CreateInterp();
        Jix_CreateObjCommand(interp, "nop", NopCmd, nullptr, nullptr);
        Jix_Eval(interp, setup);
        script = Jix_NewStringObj(body, -1);
        Jix_IncrRefCount(script);
    }
    // The value is released first, while the interpreter that its compiled form was made for still
    // exists.
    ~Script() {
        Jix_DecrRefCount(script);
        Jix_DeleteInterp(interp);
    }
    // Evaluates the same value in every pass, so compilation is paid for once and the rest is
    // execution. SkipWithError only marks the benchmark as failed and does not leave the loop,
    // hence the break.
    void Run(benchmark::State &state) {
        for (auto _ : state) {
            if (Jix_EvalObjEx(interp, script, 0) != JIX_OK) {
                state.SkipWithError(Jix_GetStringResult(interp));
                break;
            }
        }
    }
    Jix_Interp *interp;
    Jix_Obj *script;
};

// One pass is a single call that goes round the loop 1000 times. Items are counted per round, so
// the fixed cost of the call is spread over 1000 of them.
void BM_ExecLocalLoop(benchmark::State &state) {
    Script s("proc count {n} { set c 0; for {set i 0} {$i < $n} {incr i} "
             "{ incr c }; return $c }",
             "count 1000");
    s.Run(state);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ExecLocalLoop);

void BM_ExecArithmetic(benchmark::State &state) {
    // The modulus keeps x below 65521, so the largest intermediate is 65520 * 31 + 999 = 2032119
    // and stays well within 32 bits. The values start 1, 31, 962.
    Script s("proc arith {n} { set x 1; for {set i 0} {$i < $n} {incr i} "
             "{ set x [expr {($x * 31 + $i) % 65521}] }; return $x }",
             "arith 1000");
    s.Run(state);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ExecArithmetic);

// The loop is the same as in BM_ExecLocalLoop except that its body calls nop, so the difference
// between the two is roughly what invoking a native command costs over an inline incr.
void BM_ExecInvokeNative(benchmark::State &state) {
    Script s("proc calls {n} { for {set i 0} {$i < $n} {incr i} "
             "{ nop a b }; return $i }",
             "calls 1000");
    s.Run(state);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ExecInvokeNative);

// Here the body calls a procedure that returns its argument, so each round adds a call frame, one
// bound argument and a return.
void BM_ExecProcCall(benchmark::State &state) {
    Script s("proc id {x} { return $x }; proc calls {n} { "
             "for {set i 0} {$i < $n} {incr i} { id $i }; return $i }",
             "calls 1000");
    s.Run(state);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ExecProcCall);

} // namespace
