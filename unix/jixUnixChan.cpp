/*
 * jixUnixChan.cpp --
 *
 *	Opening channels on POSIX systems: files by name (the built-in node
 *	of the open hook list), channels over descriptors the process
 *	already has, and the default standard channels over descriptors 0,
 *	1 and 2. A terminal opened by name is a serial line (the serial
 *	driver); every other descriptor, the standard ones included, is
 *	served by the file driver.
 */

#include "jixUnixInt.h"
#include "jixUnixFileInt.h"
#include "events/jixEvent.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct AccessMap {
    int jixMode;
    int openFlags;
    int channelMode;
};

constexpr AccessMap kAccessModes[] = {
    {JIX_O_RDONLY, O_RDONLY, JIX_READABLE},
    {JIX_O_WRONLY, O_WRONLY, JIX_WRITABLE},
    {JIX_O_RDWR, O_RDWR, JIX_READABLE | JIX_WRITABLE},
};

bool ValidDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

} // namespace

extern "C" {

Jix_Channel JixpOpenFileChannel(Jix_Interp *interp, const char *fileName,
                                const char *modeString, int permissions) {
    int seekFlag;
    int mode = JixGetOpenMode(interp, modeString, &seekFlag);
    if (mode == -1) {
        return nullptr;
    }
    Jix_DString translated, buffer;
    if (Jix_TranslateFileName(interp, fileName, &translated) == nullptr) {
        return nullptr;
    }
    const char *native = JixUnixNativeName(Jix_DStringValue(&translated), &buffer);
    Jix_DStringFree(&translated);
    if (native == nullptr) {
        Jix_DStringFree(&buffer);
        JixFileOpenFailed(interp, fileName, nullptr);
        return nullptr;
    }
    const AccessMap *accessPtr = nullptr;
    for (const AccessMap &a : kAccessModes) {
        if ((mode & JIX_O_ACCMODE) == a.jixMode) {
            accessPtr = &a;
        }
    }
    if (accessPtr == nullptr) {
        Jix_DStringFree(&buffer);
        Jix_Panic("JixpOpenFileChannel: invalid mode value");
        return nullptr;
    }
    /* A terminal opened here never becomes the controlling one. */
    int openFlags = accessPtr->openFlags | O_CLOEXEC | O_NOCTTY;
    if (mode & JIX_O_CREAT) {
        openFlags |= O_CREAT;
    }
    if (mode & JIX_O_TRUNC) {
        openFlags |= O_TRUNC;
    }
    if (mode & JIX_O_EXCL) {
        openFlags |= O_EXCL;
    }
    if (mode & JIX_O_APPEND) {
        openFlags |= O_APPEND;
    }
    int fd;
    do {
        fd = open(native, openFlags,
                  static_cast<mode_t>(permissions & 07777));
    } while (fd < 0 && errno == EINTR);
    int openErr = errno;
    Jix_DStringFree(&buffer);
    errno = openErr;
    /*
     * A directory is no channel; the failure reads as on Windows, where
     * opening one is refused as access denied.
     */
    struct stat st;
    if (fd < 0 && errno == EISDIR) {
        errno = EACCES;
    } else if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        fd = -1;
        errno = EACCES;
    }
    if (fd < 0) {
        Jix_SetErrno(JixUnixErrnoToPosix(errno));
        JixFileOpenFailed(interp, fileName, nullptr);
        return nullptr;
    }
    char channelName[32];
    Jix_Channel chan =
        isatty(fd) ? JixUnixOpenSerialChannel(fd, channelName, accessPtr->channelMode)
                   : JixUnixOpenFileChannel(fd, channelName, accessPtr->channelMode);
    if (chan == nullptr) {
        close(fd);
        Jix_SetErrno(JIX_EBADF);
        JixFileOpenFailed(interp, fileName, nullptr);
        return nullptr;
    }
    return JixSeekToEndAfterOpen(interp, chan, seekFlag, channelName);
}

Jix_Channel Jix_MakeFileChannel(ClientData handle, int mode) {
    if (mode == 0) {
        return nullptr;
    }
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(handle));
    if (!ValidDescriptor(fd)) {
        return nullptr;
    }
    char channelName[32];
    return JixUnixOpenFileChannel(fd, channelName, mode);
}

/* Descriptors 0, 1 and 2, which a process always has by number. */
int JixpGetStdHandle(int type, ClientData *handlePtr) {
    int fd = type == JIX_STDIN ? 0 : type == JIX_STDOUT ? 1 : 2;
    *handlePtr = reinterpret_cast<ClientData>(static_cast<intptr_t>(fd));
    return 1;
}

} // extern "C"
