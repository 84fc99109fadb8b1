/*
 * var_bench.cpp --
 *
 *	Micro-benchmarks of variable access: a compiled-local slot by index
 *	(what procedure bodies use), a global by name, and an array element by
 *	name, read and written.
 */

#include <benchmark/benchmark.h>

#include <cstring>

#include "jixWhiteBox.h"

namespace {

/* An interpreter with one procedure frame of two slots pushed. */
struct SlotFrame {
    // Builds by hand what a procedure call would supply: a Proc with its list of locals, then a
    // pushed frame whose slots are the array in this struct.
    SlotFrame() {
        interp = Jix_CreateInterp();
        proc = reinterpret_cast<Proc *>(Jix_Alloc(sizeof(Proc)));
        // The loop below relies on the zeroed count and null list pointers.
        memset(proc, 0, sizeof(Proc));
        for (const char *name : {"i", "x"}) {
            int length = (int)strlen(name);
            // The name is stored at the end of the record, so the size depends on its length.
            auto *l = reinterpret_cast<CompiledLocal *>(
                Jix_Alloc(JixCompiledLocalSize(length)));
            memset(l, 0, JixCompiledLocalSize(length));
            l->nameLength = length;
            // Numbers the slots in list order: "i" gets 0 and "x" gets 1, the indexes the
            // benchmarks use.
            l->frameIndex = proc->numCompiledLocals++;
            l->flags = VAR_SCALAR;
            // One byte more than the length, to copy the terminating zero too.
            memcpy(l->name, name, (size_t)length + 1);
            (proc->lastLocal ? proc->lastLocal->next : proc->firstLocal) = l;
            proc->lastLocal = l;
        }
        Jix_PushCallFrame(interp, &frame, nullptr, 1);
        frame.proc = proc;
        frame.numCompiledLocals = proc->numCompiledLocals;
        frame.compiledLocals = slots;
        // Comes last: the locals can be set up only once the frame has its proc, count and slot
        // array, and frame.ns is not set by this constructor, so it is read after the push.
        JixInitCompiledLocals(interp, &frame, frame.ns);
    }
    ~SlotFrame() {
        // The frame is popped while its proc and slots still exist; only then are they freed, and
        // the interpreter goes last.
        Jix_PopCallFrame(interp);
        for (CompiledLocal *l = proc->firstLocal; l != nullptr;) {
            // Read before the record that holds it is freed.
            CompiledLocal *next = l->next;
            Jix_Free(reinterpret_cast<char *>(l));
            l = next;
        }
        Jix_Free(reinterpret_cast<char *>(proc));
        Jix_DeleteInterp(interp);
    }
    Jix_Interp *interp;
    Proc *proc;
    CallFrame frame;
    // One slot for each name in the constructor's list; adding a name means enlarging this array.
    Var slots[2];
};

void BM_SlotSetGet(benchmark::State &state) {
    SlotFrame f;
    Jix_Obj *value = Jix_NewIntObj(1);
    // The benchmark's own reference keeps the value alive however often the slot is overwritten.
    Jix_IncrRefCount(value);
    for (auto _ : state) {
        JixSetIndexedScalar(f.interp, 1, value, 1);
        benchmark::DoNotOptimize(JixGetIndexedScalar(f.interp, 1, 1));
    }
    Jix_DecrRefCount(value);
}
BENCHMARK(BM_SlotSetGet);

void BM_SlotIncr(benchmark::State &state) {
    SlotFrame f;
    // Gives the slot an integer to start from, so the loop measures increments of an existing
    // value.
    JixSetIndexedScalar(f.interp, 0, Jix_NewIntObj(0), 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(JixIncrIndexedScalar(f.interp, 0, 1));
    }
}
BENCHMARK(BM_SlotIncr);

void BM_GlobalSetGet(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Obj *value = Jix_NewIntObj(1);
    Jix_IncrRefCount(value);
    for (auto _ : state) {
        Jix_SetVar2Ex(interp, "counter", nullptr, value, 0);
        benchmark::DoNotOptimize(Jix_GetVar2Ex(interp, "counter", nullptr, 0));
    }
    Jix_DecrRefCount(value);
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_GlobalSetGet);

void BM_ElementSetGet(benchmark::State &state) {
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Obj *value = Jix_NewIntObj(1);
    Jix_IncrRefCount(value);
    for (auto _ : state) {
        // Written with the element inside one name and read with array and key apart; both address
        // the same element, so both forms are exercised.
        Jix_SetVar2Ex(interp, "arr(key)", nullptr, value, 0);
        benchmark::DoNotOptimize(Jix_GetVar2Ex(interp, "arr", "key", 0));
    }
    Jix_DecrRefCount(value);
    Jix_DeleteInterp(interp);
}
BENCHMARK(BM_ElementSetGet);

} // namespace
