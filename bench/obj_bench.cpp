/*
 * obj_bench.cpp --
 *
 *	Micro-benchmarks of the value cell and the number types: creating and
 *	releasing values, parsing integers and reals from text, reading a
 *	cached number, and the string form of an integer.
 */

#include <benchmark/benchmark.h>

#include "jixWhiteBox.h"

namespace {

void BM_NewAndFreeObj(benchmark::State &state) {
    for (auto _ : state) {
        Jix_Obj *objPtr = Jix_NewObj();
        Jix_IncrRefCount(objPtr);
        benchmark::DoNotOptimize(objPtr);
        Jix_DecrRefCount(objPtr);
    }
}
BENCHMARK(BM_NewAndFreeObj);

/* A thousand live values at once, so refills and reuse both show. */
void BM_NewAndFreeObjBatch(benchmark::State &state) {
    Jix_Obj *values[1000];
    for (auto _ : state) {
        for (Jix_Obj *&objPtr : values) {
            objPtr = Jix_NewObj();
            Jix_IncrRefCount(objPtr);
        }
        for (Jix_Obj *objPtr : values) {
            Jix_DecrRefCount(objPtr);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NewAndFreeObjBatch);

void BM_GetIntFromText(benchmark::State &state) {
    for (auto _ : state) {
        Jix_Obj *objPtr = Jix_NewStringObj("-123456", 7);
        Jix_IncrRefCount(objPtr);
        int value;
        Jix_GetIntFromObj(nullptr, objPtr, &value);
        benchmark::DoNotOptimize(value);
        Jix_DecrRefCount(objPtr);
    }
}
BENCHMARK(BM_GetIntFromText);

void BM_GetIntCached(benchmark::State &state) {
    Jix_Obj *objPtr = Jix_NewIntObj(42);
    Jix_IncrRefCount(objPtr);
    for (auto _ : state) {
        int value;
        Jix_GetIntFromObj(nullptr, objPtr, &value);
        benchmark::DoNotOptimize(value);
    }
    Jix_DecrRefCount(objPtr);
}
BENCHMARK(BM_GetIntCached);

void BM_GetDoubleFromText(benchmark::State &state) {
    for (auto _ : state) {
        Jix_Obj *objPtr = Jix_NewStringObj("3.14159e2", 9);
        Jix_IncrRefCount(objPtr);
        double value;
        Jix_GetDoubleFromObj(nullptr, objPtr, &value);
        benchmark::DoNotOptimize(value);
        Jix_DecrRefCount(objPtr);
    }
}
BENCHMARK(BM_GetDoubleFromText);

void BM_GetStringOfInt(benchmark::State &state) {
    for (auto _ : state) {
        Jix_Obj *objPtr = Jix_NewIntObj(-2000000001);
        Jix_IncrRefCount(objPtr);
        benchmark::DoNotOptimize(Jix_GetString(objPtr));
        Jix_DecrRefCount(objPtr);
    }
}
BENCHMARK(BM_GetStringOfInt);

} // namespace
