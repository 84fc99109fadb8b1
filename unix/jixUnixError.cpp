/*
 * jixUnixError.cpp --
 *
 *	The error number on POSIX systems. Scripts and the C interface see
 *	the numbers of the error table (those of the Windows C runtime), so
 *	that names and messages read the same on every build; the C library
 *	keeps native values in errno. Jix_GetErrno maps the native value
 *	onto the table, and Jix_SetErrno stores the native counterpart while
 *	remembering the exact number it was given, so a number without a
 *	native twin survives a round trip.
 */

#include "jixUnixInt.h"
#include "io/jixIO.h"

#include <errno.h>

namespace {

struct ErrnoPair {
    int native;
    int posix;
};

/* Every name of the table exists natively here; only the values differ. */
constexpr ErrnoPair kErrnoPairs[] = {
#define JIX_ERRNO_PAIR(value, name, message) {name, JIX_##name},
    JIX_POSIX_ERROR_TABLE(JIX_ERRNO_PAIR)
#undef JIX_ERRNO_PAIR
};

/* Native values with no name in the table are kept apart by an offset. */
constexpr int kUnmappedBase = 0x10000;

int lastSetNative = 0;
int lastSetPosix = 0;

int PosixToNative(int err) {
    if (err >= kUnmappedBase && err < 2 * kUnmappedBase) {
        return err - kUnmappedBase;
    }
    for (const ErrnoPair &pair : kErrnoPairs) {
        if (pair.posix == err) {
            return pair.native;
        }
    }
    return err;
}

} // namespace

extern "C" {

int JixUnixErrnoToPosix(int nativeErr) {
    if (nativeErr == 0) {
        return 0;
    }
    for (const ErrnoPair &pair : kErrnoPairs) {
        if (pair.native == nativeErr) {
            return pair.posix;
        }
    }
    return kUnmappedBase + nativeErr;
}

void Jix_SetErrno(int err) {
    lastSetPosix = err;
    lastSetNative = PosixToNative(err);
    errno = lastSetNative;
}

int Jix_GetErrno(void) {
    int nativeErr = errno;
    if (nativeErr == lastSetNative) {
        return lastSetPosix;
    }
    return JixUnixErrnoToPosix(nativeErr);
}

} // extern "C"
