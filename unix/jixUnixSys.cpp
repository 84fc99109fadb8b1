/*
 * jixUnixSys.cpp --
 *
 *	The services of the system that the portable core asks the POSIX
 *	layer for (platform/jixPlatform.h): the room left on the native stack,
 *	the tick counter, the host name, terminals, directory listings, and
 *	what the platform writes as a line end and reads as the end of a
 *	file. The Windows counterparts are in win/jixWinSys.cpp.
 */

#include "platform/jixPlatform.h"

#include <pthread.h>
#include <string.h>
#include <unistd.h>

namespace {

/* The slack covers the guard region below the usable stack. */
constexpr size_t kStackSlack = 16 * 1024;

struct StackLimitCache {
    bool known = false;
    const char *low = nullptr;
};
/* Read on every dispatch: initial-exec keeps it one load away. */
#if defined(__GNUC__) && defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local StackLimitCache stackLimitCache;

const char *StackLowLimit() {
    StackLimitCache &cache = stackLimitCache;
    if (!cache.known) {
        cache.known = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void *addr;
            size_t size;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                cache.low = static_cast<const char *>(addr) + kStackSlack;
            }
            pthread_attr_destroy(&attr);
        }
    }
    return cache.low;
}

} // namespace

extern "C" {

int JixpCheckStackSpace(void) { return JixStackRoomAbove(StackLowLimit()); }

/* The C library reports math errors in errno alone. */
void JixpQuietMathErrors(const int *activePtr) { (void)activePtr; }

int JixpIsTerminal(int fd) { return isatty(fd); }

int JixpPlatformTranslation(void) { return JIX_TRANSLATE_LF; }

int JixpInputEofChar(void) { return 0; }

const char *JixpSharedLibExtension(void) { return ".so"; }

void JixpToNativeSeparators(char *name) { (void)name; }

} // extern "C"
