/*
 * binary_fuzz.cpp --
 *
 *	libFuzzer target for the binary command. Input: one byte choosing
 *	format (even) or scan (odd); for format, the format string and its
 *	arguments separated by NUL bytes; for scan, the value and the format
 *	followed by up to four variable names (v0 ... v3). Digit runs above a
 *	million are skipped: they only ask for huge results, which the tests
 *	cover. See README.md for the commands.
 */

#include "format_fuzzwords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || fuzzwords::HasHugeNumber(data + 1, size - 1, 1000000)) {
        return 0;
    }
    bool scan = (data[0] & 1) != 0;
    Jix_Obj *words[fuzzwords::kMaxWords];
    words[0] = Jix_NewStringObj("binary", -1);
    words[1] = Jix_NewStringObj(scan ? "scan" : "format", -1);
    Jix_IncrRefCount(words[0]);
    Jix_IncrRefCount(words[1]);
    int n = fuzzwords::Split(data + 1, size - 1, words, 2, scan ? 4 : 16);
    if (scan) {
        while (n < 4) {
            words[n] = Jix_NewObj();
            Jix_IncrRefCount(words[n++]);
        }
        for (int i = 0; i < ((data[0] >> 1) & 3) + 1; i++) {
            static const char *const names[] = {"v0", "v1", "v2", "v3"};
            words[n] = Jix_NewStringObj(names[i], -1);
            Jix_IncrRefCount(words[n++]);
        }
    }
    fuzzwords::Call(Jix_BinaryObjCmd, words, n);
    return 0;
}
