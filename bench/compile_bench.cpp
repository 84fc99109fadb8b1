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

#include "jixWhiteBox.h"

namespace {

/* n copies of a block mixing inline-compiled and invoked commands. */
std::string MakeScript(int n) {
    // The text is a raw string, so \t and \n reach the parser as backslash sequences. The block
    // ends in a newline, which keeps the last command of one copy apart from the first of the next
    // when MakeScript joins them.
    const std::string block = R"(set counter [expr {$counter + 1}]
puts stdout "value: $array(key) and ${other var}"
if {$x > 10} { incr x -1 } else { lappend result $x }
foreach item $list { append out \t$item\n }; set done 1
myproc 12 -7 {a b c} [string length $a]
)";
    std::string script;
    for (int i = 0; i < n; i++) {
        script += block;
    }
    return script;
}

// Builds the value anew in each pass because compiling stores the result in the value itself; a
// reused one would already hold its compiled form. Creating and freeing the value is therefore
// part of the time. The interpreter stays the same, so its global state carries over between
// passes.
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
BENCHMARK(BM_CompileScript)->Arg(2)->Arg(40);

// Registers the same 64 names twice in a fresh CompileEnv per pass. The first round finds nothing
// in the environment's own table, while the second can be answered from it.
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
        // The environment is never turned into bytecode here, so the loop itself gives back each
        // literal it registered. This must come before JixFreeCompileEnv, since the array being
        // walked belongs to the environment.
        for (int i = 0; i < env.literalArrayNext; i++) {
            JixReleaseLiteral(interp, env.literalArrayPtr[i].objPtr);
        }
        // A small table uses the bucket array embedded in env, which lives on the stack; only a
        // grown table has an allocated one. Without the test, ckfree could be handed a stack
        // address.
        if (env.localLitTable.buckets != env.localLitTable.staticBuckets) {
            ckfree(reinterpret_cast<char *>(env.localLitTable.buckets));
        }
        JixFreeCompileEnv(&env);
    }
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_RegisterLiterals);

// Looks up one name value repeatedly, so that what the first lookup caches in it serves the later
// ones. The reference held here keeps the value, and its cache, alive for the whole loop.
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
