/*
 * jixWinSys.cpp --
 *
 *	The services of the system that the portable core asks the Windows
 *	layer for (platform/jixPlatform.h): the room left on the native stack,
 *	the tick counter, quiet math errors, the host name, terminals,
 *	directory listings, native separators, and what the platform writes as
 *	a line end and reads as the end of a file. The POSIX counterparts are
 *	in unix/jixUnixSys.cpp.
 */

#include "jixWinInt.h"

#include <errno.h>
#include <io.h>
#include <math.h>
#include <string.h>

#include <windows.h>

namespace {

/* The slack covers the guard region below the usable stack. */
constexpr size_t kStackSlack = 64 * 1024;

/*
 * The lowest usable address of the calling thread's stack: the base of
 * the stack's reservation, above the guard region. Cached by thread, so
 * that another thread recomputes it.
 */
const char *StackLowLimit() {
    static DWORD cachedThread = 0;
    static const char *cachedLow = nullptr;
    DWORD thread = GetCurrentThreadId();
    if (thread != cachedThread || cachedLow == nullptr) {
        MEMORY_BASIC_INFORMATION info = {};
        const char *low = nullptr;
        if (VirtualQuery(&info, &info, sizeof(info)) != 0) {
            low = static_cast<const char *>(info.AllocationBase) + kStackSlack;
        }
        cachedLow = low;
        cachedThread = thread;
    }
    return cachedLow;
}

/* Nonzero while math functions run (JixpQuietMathErrors). */
const int *mathActivePtr = nullptr;

/*
 * While a math function runs, a reported error becomes errno and counts as
 * handled, so that the runtime prints nothing; otherwise the runtime's own
 * handling applies.
 */
int __cdecl MathErrorHook(struct _exception *exceptPtr) {
    if (mathActivePtr == nullptr || *mathActivePtr == 0) {
        return 0;
    }
    errno = (exceptPtr->type == _DOMAIN || exceptPtr->type == _SING) ? EDOM
                                                                   : ERANGE;
    return 1;
}

} // namespace

extern "C" {

int JixpCheckStackSpace(void) { return JixStackRoomAbove(StackLowLimit()); }

void JixpQuietMathErrors(const int *activePtr) {
    if (mathActivePtr == nullptr) {
        mathActivePtr = activePtr;
        __mingw_setusermatherr(MathErrorHook);
    }
}

int JixpIsTerminal(int fd) { return _isatty(fd); }

int JixpPlatformTranslation(void) { return JIX_TRANSLATE_CRLF; }

int JixpInputEofChar(void) { return 0x1A; }

const char *JixpSharedLibExtension(void) { return ".dll"; }

void JixpToNativeSeparators(char *name) {
    for (char *p = name; *p != '\0'; p++) {
        if (*p == '/') {
            *p = '\\';
        }
    }
}

} // extern "C"
