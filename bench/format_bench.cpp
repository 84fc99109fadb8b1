/*
 * format_bench.cpp --
 *
 *	Micro-benchmarks of format, scan and binary: each runs one command
 *	through its object procedure with prepared words, so the numbers are
 *	the commands' own cost (field parsing, conversion and the result).
 */

#include <benchmark/benchmark.h>

#include "jixWhiteBox.h"
#include "interp/jixInterp.h"

namespace {

// Calls the command procedure directly, which leaves out name lookup and dispatch. At most 16
// words fit in objv. The same values are passed in every pass, so an internal form that a command
// leaves in one of them is there for the next.
void RunCommand(benchmark::State &state, Jix_ObjCmdProc *proc,
                std::initializer_list<const char *> words) {
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Obj *objv[16];
    int objc = 0;
    for (const char *w : words) {
        objv[objc] = Jix_NewStringObj(w, -1);
        Jix_IncrRefCount(objv[objc++]);
    }
    for (auto _ : state) {
        int code = proc(nullptr, interp, objc, objv);
        benchmark::DoNotOptimize(code);
    }
    for (int i = 0; i < objc; i++) {
        Jix_DecrRefCount(objv[i]);
    }
    Jix_DeleteInterp(interp);
}

// Produces name padded to ten columns, then 42 right-aligned in five, 0003.142 and ff, with bars
// between them.
void BM_FormatMixed(benchmark::State &state) {
    RunCommand(state, Jix_FormatObjCmd,
               {"format", "%-10s|%5d|%08.3f|%x", "name", "42", "3.14159", "255"});
}
BENCHMARK(BM_FormatMixed);

// Three characters in a 2000-column field, so nearly all the work is writing 1997 spaces.
void BM_FormatWideString(benchmark::State &state) {
    RunCommand(state, Jix_FormatObjCmd, {"format", "%2000s", "abc"});
}
BENCHMARK(BM_FormatWideString);

// The four fields store abc, 123, 4.5 and 31 in variables a to d; %i takes the 0x prefix as
// hexadecimal.
void BM_ScanFields(benchmark::State &state) {
    RunCommand(state, Jix_ScanObjCmd,
               {"scan", "abc 123 4.5 0x1f", "%s %d %f %i", "a", "b", "c", "d"});
}
BENCHMARK(BM_ScanFields);

// Builds 26 bytes: 8 for the padded string, 2 for the short, 12 for the three integers and 4 for
// the eight hex digits.
void BM_BinaryFormat(benchmark::State &state) {
    RunCommand(state, Jix_BinaryObjCmd,
               {"binary", "format", "a8 S i3 H8", "header", "513", "1 2 3", "deadbeef"});
}
BENCHMARK(BM_BinaryFormat);

// Of the 16 input bytes, a4 takes 4 and s2 takes 4, which leaves 8 for I* to read as two integers.
void BM_BinaryScan(benchmark::State &state) {
    RunCommand(state, Jix_BinaryObjCmd,
               {"binary", "scan", "abcdefghijklmnop", "a4 s2 I*", "x", "y", "z"});
}
BENCHMARK(BM_BinaryScan);

} // namespace
