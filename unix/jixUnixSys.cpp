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

#include <dirent.h>
#include <pthread.h>
#include <string.h>
#include <time.h>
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

bool HasSuffix(const char *name, const char *suffix) {
    size_t length = strlen(name);
    size_t suffixLength = strlen(suffix);
    return length >= suffixLength &&
           strcmp(name + length - suffixLength, suffix) == 0;
}

} // namespace

extern "C" {

int JixpCheckStackSpace(void) { return JixStackRoomAbove(StackLowLimit()); }

/*
 * The event loop sleeps in its notifier; a mark must wake it so that the
 * handler runs at the next safe point. Until the notifier exists there is
 * no sleeping loop to wake, and evaluation polls Jix_AsyncReady itself.
 */
void JixpAsyncMark(Jix_AsyncHandler async) { (void)async; }

unsigned long JixpGetClicks(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long>(now.tv_sec) * 1000 +
           static_cast<unsigned long>(now.tv_nsec / 1000000);
}

/* The C library reports math errors in errno alone. */
void JixpQuietMathErrors(const int *activePtr) { (void)activePtr; }

int JixpGetHostName(char *buf, int size) {
    if (gethostname(buf, static_cast<size_t>(size)) != 0) {
        return 0;
    }
    buf[size - 1] = '\0';
    return buf[0] != '\0';
}

int JixpIsTerminal(int fd) { return isatty(fd); }

int JixpPlatformTranslation(void) { return JIX_TRANSLATE_LF; }

int JixpInputEofChar(void) { return 0; }

void JixpToNativeSeparators(char *name) { (void)name; }

void JixpListDirectory(const char *dir, const char *suffix,
                       JixpFileNameProc *proc, ClientData clientData) {
    DIR *dirPtr = opendir(dir);
    if (dirPtr != nullptr) {
        while (struct dirent *entryPtr = readdir(dirPtr)) {
            if (HasSuffix(entryPtr->d_name, suffix)) {
                proc(clientData, entryPtr->d_name);
            }
        }
        closedir(dirPtr);
    }
}

} // extern "C"
