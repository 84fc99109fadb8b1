/*
 * scan_fuzz.cpp --
 *
 *	libFuzzer target for the scan command. Input: one byte giving the
 *	number of variables (low 3 bits), then the string and the format
 *	separated by a NUL byte. See README.md for the commands.
 */

#include "format_fuzzwords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    int numVars = data[0] & 7;
    Jix_Obj *words[fuzzwords::kMaxWords];
    words[0] = Jix_NewStringObj("scan", -1);
    Jix_IncrRefCount(words[0]);
    int n = fuzzwords::Split(data + 1, size - 1, words, 1, 3);
    while (n < 3) {
        words[n] = Jix_NewObj();
        Jix_IncrRefCount(words[n++]);
    }
    static const char *const names[] = {"v0", "v1", "v2", "v3", "a(x)", "v0", "v5"};
    for (int i = 0; i < numVars; i++) {
        words[n] = Jix_NewStringObj(names[i], -1);
        Jix_IncrRefCount(words[n++]);
    }
    fuzzwords::Call(Jix_ScanObjCmd, words, n);
    return 0;
}
