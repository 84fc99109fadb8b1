/*
 * compile_bench.cpp --
 *
 *	Micro-benchmarks of the compiler front: compiling a generated script
 *	into a bytecode image (parse, literal registration, inline compile
 *	procedures, image building), registering literals that hit the local
 *	and the global tables, and command-name resolution through the cache.
 */

#include <benchmark/benchmark.h>

#include <string>

#include "jixInt.h"

namespace {

std::string MakeScript(int n) {
    static const char *const kCommands[] = {
        "set counter [expr {$counter + 1}]\n",
        "puts stdout \"value: $array(key) and ${other var}\"\n",
        "if {$x > 10} {\n    incr x -1\n} else {\n    lappend result $x\n}\n",
        "foreach item $list { append out \\t$item\\n }; set done 1\n",
        "myproc 12 -7 {a b c} [string length $a]\n",
    };
    std::string script;
    for (int i = 0; i < n; i++) {
        script += kCommands[i % (sizeof(kCommands) / sizeof(kCommands[0]))];
    }
    return script;
}

void BM_CompileScript(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    const std::string script = MakeScript((int)state.range(0));
    for (auto _ : state) {
        Jix_Obj *objPtr = Jix_NewStringObj(script.data(), (int)script.size());
        Jix_IncrRefCount(objPtr);
        int code = JixSetByteCodeFromAny(interp, objPtr, nullptr, nullptr);
        benchmark::DoNotOptimize(code);
        Jix_DecrRefCount(objPtr);
    }
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)script.size());
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_CompileScript)->Arg(10)->Arg(200);

void BM_RegisterLiterals(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    std::string names[64];
    for (int i = 0; i < 64; i++) {
        names[i] = "literal" + std::to_string(i);
    }
    for (auto _ : state) {
        CompileEnv env;
        JixInitCompileEnv(interp, &env, "", 0);
        for (int round = 0; round < 2; round++) {
            for (std::string &name : names) {
                benchmark::DoNotOptimize(JixRegisterLiteral(
                    &env, name.data(), (int)name.size(), 0));
            }
        }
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
BENCHMARK(BM_RegisterLiterals);

void BM_CommandFromCachedName(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Obj *name = Jix_NewStringObj("set", -1);
    Jix_IncrRefCount(name);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_GetCommandFromObj(interp, name));
    }
    Jix_DecrRefCount(name);
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_CommandFromCachedName);

} // namespace
