/*
 * format_fuzz.cpp --
 *
 *	libFuzzer target for the format command. Input: the format string and
 *	its arguments, separated by NUL bytes. See README.md for the commands.
 */

#include "format_fuzzwords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Jix_Obj *words[fuzzwords::kMaxWords];
    words[0] = Jix_NewStringObj("format", -1);
    Jix_IncrRefCount(words[0]);
    int n = fuzzwords::Split(data, size, words, 1);
    fuzzwords::Call(Jix_FormatObjCmd, words, n);
    return 0;
}
