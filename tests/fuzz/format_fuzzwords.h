/*
 * format_fuzzwords.h --
 *
 *	Shared by the format, scan and binary fuzz targets: one interpreter
 *	for the whole run, and the input split at NUL bytes into the words of
 *	one command, which is called through its object procedure.
 */

#ifndef FORMAT_FUZZWORDS_H
#define FORMAT_FUZZWORDS_H

#include "jixInt.h"
#include "interp/jixInterp.h"

#include <stddef.h>
#include <stdint.h>

namespace fuzzwords {

constexpr int kMaxWords = 16;

inline Jix_Interp *TheInterp() {
    static Jix_Interp *interp = Jix_CreateInterp();
    return interp;
}

/* Splits the bytes at NULs into at most kMaxWords - first values. */
inline int Split(const uint8_t *data, size_t size, Jix_Obj **words, int first,
                 int max = kMaxWords) {
    int n = first;
    size_t start = 0;
    for (size_t i = 0; i <= size && n < max; i++) {
        if (i == size || data[i] == 0) {
            words[n] = Jix_NewStringObj(reinterpret_cast<const char *>(data) + start,
                                        static_cast<int>(i - start));
            Jix_IncrRefCount(words[n]);
            n++;
            start = i + 1;
        }
    }
    return n;
}

/* Calls the procedure with the words and releases them. */
inline void Call(Jix_ObjCmdProc *proc, Jix_Obj **words, int n) {
    Jix_Interp *interp = TheInterp();
    proc(nullptr, interp, n, words);
    /* Reading the result checks that whatever was produced is sound. */
    int length;
    Jix_GetStringFromObj(Jix_GetObjResult(interp), &length);
    Jix_ResetResult(interp);
    for (int i = 0; i < n; i++) {
        Jix_DecrRefCount(words[i]);
    }
}

/* Whether some run of digits in the bytes reads above `limit`: counts
 * that large only make the run slow (they are covered by the tests). */
inline bool HasHugeNumber(const uint8_t *data, size_t size, uint64_t limit) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; i++) {
        if (data[i] >= '0' && data[i] <= '9') {
            value = value * 10 + (data[i] - '0');
            if (value > limit) {
                return true;
            }
        } else {
            value = 0;
        }
    }
    return false;
}

} // namespace fuzzwords

#endif
