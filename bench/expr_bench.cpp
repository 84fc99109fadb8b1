/*
 * expr_bench.cpp --
 *
 *	Micro-benchmarks of expressions: parsing a typical expression into its
 *	token tree, compiling it into a CompileEnv, running a cached compiled
 *	expression through Jix_ExprObj (integer, real and math-function
 *	work), and parsing a long left-associative chain.
 */

#include <benchmark/benchmark.h>

#include <string>

#include "compile/jixCompile.h"

namespace {

// Mixes the operator levels, a bracketed command, a function call and the conditional. It is only
// parsed, so neither the variables nor the command f have to exist.
const char kTypical[] =
    "($a + 2) * $b - [f $c] / 4 >= 10 && ($d || sqrt($x) < 3.5) ? 1 : 0";

// There is no interpreter, so an error could only show in the code. The parse structure is new in
// each pass and freed at its end, which returns any token storage the parse had to allocate.
void BM_ParseExpr(benchmark::State &state) {
    for (auto _ : state) {
        Jix_Parse parse;
        int code = Jix_ParseExpr(nullptr, kTypical, -1, &parse);
        benchmark::DoNotOptimize(code);
        Jix_FreeParse(&parse);
    }
}
BENCHMARK(BM_ParseExpr);

// Builds 1+$x+$x and so on, 3n + 1 characters for n operators, so 64 operators make 193
// characters. The sizes run are 64, 512, 4096 and 16384, and the complexity fit over them shows
// whether parse time grows faster than the chain.
void BM_ParseLongChain(benchmark::State &state) {
    std::string expr = "1";
    for (int i = 0; i < state.range(0); i++) {
        expr += "+$x";
    }
    for (auto _ : state) {
        Jix_Parse parse;
        int code = Jix_ParseExpr(nullptr, expr.c_str(), (int)expr.size(),
                                 &parse);
        benchmark::DoNotOptimize(code);
        Jix_FreeParse(&parse);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseLongChain)->Range(64, 16384)->Complexity();

// Compiles into a new CompileEnv in each pass and throws it away without running it, so the
// variables need no values.
void BM_CompileExpr(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    const char *expr = "($a + 2) * $b - 4 >= 10 && ($d || sqrt($x) < 3.5)";
    for (auto _ : state) {
        CompileEnv env;
        JixInitCompileEnv(interp, &env, expr, -1);
        int code = JixCompileExpr(interp, expr, -1, &env);
        benchmark::DoNotOptimize(code);
        // Literals are released while the environment's array still exists, then the bucket array
        // is freed if the table outgrew the one embedded in env, and the environment goes last.
        for (int i = 0; i < env.literalArrayNext; i++) {
            JixReleaseLiteral(interp, env.literalArrayPtr[i].objPtr);
        }
        if (env.localLitTable.buckets != env.localLitTable.staticBuckets) {
            ckfree(reinterpret_cast<char *>(env.localLitTable.buckets));
        }
        JixFreeCompileEnv(&env);
    }
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_CompileExpr);

/* Runs a cached expression value over and over. */
void RunCached(benchmark::State &state, const char *expr) {
    // The variables are set once, a to the integer 7 and x to the real 2.5, so the expressions
    // read typed values and parse no numbers from variable text.
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_SetVar2Ex(interp, "a", nullptr, Jix_NewIntObj(7), 0);
    Jix_SetVar2Ex(interp, "x", nullptr, Jix_NewDoubleObj(2.5), 0);
    Jix_Obj *exprPtr = Jix_NewStringObj(expr, -1);
    Jix_IncrRefCount(exprPtr);
    for (auto _ : state) {
        Jix_Obj *resultPtr;
        if (Jix_ExprObj(interp, exprPtr, &resultPtr) != JIX_OK) {
            state.SkipWithError(Jix_GetStringResult(interp));
            break;
        }
        // A successful evaluation leaves the caller holding a reference to the result, and without
        // this release every pass would leak one value. After an error resultPtr is not touched.
        Jix_DecrRefCount(resultPtr);
    }
    Jix_DecrRefCount(exprPtr);
    Jix_DeleteInterp(interp);
}

// With a = 7 this is 10 * 2 - 3 = 17, integer work throughout.
void BM_ExprObjIntegers(benchmark::State &state) {
    RunCached(state, "($a + 3) * 2 - $a % 4");
}
BENCHMARK(BM_ExprObjIntegers);

void BM_ExprObjReals(benchmark::State &state) {
    RunCached(state, "$x * 1.5 + $x / 3.0");
}
BENCHMARK(BM_ExprObjReals);

// Gives about 1.58 + 7 + 2 = 10.58, mixing real and integer operands, so the additions also
// convert.
void BM_ExprObjMathFunctions(benchmark::State &state) {
    RunCached(state, "sqrt($x) + abs(-$a) + int($x)");
}
BENCHMARK(BM_ExprObjMathFunctions);

// With a = 7 and x = 2.5, the first test is true and x < 1 is false, so both operators go on to
// their right side. There $a != 7 is false, and the conditional picks 2.
void BM_ExprObjShortCircuit(benchmark::State &state) {
    RunCached(state, "$a > 5 && ($x < 1 || $a != 7) ? 1 : 2");
}
BENCHMARK(BM_ExprObjShortCircuit);

} // namespace
