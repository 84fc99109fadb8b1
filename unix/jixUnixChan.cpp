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

#include "events/jixEventInt.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ties one access mode of the parsed mode word to the open() flag that requests it and to the
// direction bits the channel is created with, so that the descriptor and its channel agree on what
// is allowed.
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

// F_GETFD only reads the descriptor's flags, so the probe changes nothing; it fails when the
// number is not open in this process.
bool ValidDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The reason text comes from the current error number, so callers store it with Jix_SetErrno
// first. A null interp means that no message is left.
void OpenFailed(Jix_Interp *interp, const char *fileName) {
    if (interp != nullptr) {
        Jix_AppendResult(interp, "couldn't open \"", fileName, "\": ",
                         Jix_PosixError(interp), nullptr);
    }
}

} // namespace

extern "C" {

Jix_Channel JixpOpenFileChannel(Jix_Interp *interp, const char *fileName,
                                const char *modeString, int permissions) {
    int seekFlag;
    int mode = JixGetOpenMode(interp, modeString, &seekFlag);
    if (mode == -1) {
        return nullptr;
    }
    Jix_DString buffer;
    const char *native = Jix_TranslateFileName(interp, fileName, &buffer);
    if (native == nullptr) {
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
    Jix_DString ds;
    const char *systemName = JixUnixNativeName(native, &ds);
    int fd;
    do {
        fd = open(systemName, openFlags,
                  static_cast<mode_t>(permissions & 07777));
    } while (fd < 0 && errno == EINTR);
    int openErr = errno;
    Jix_DStringFree(&ds);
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
        OpenFailed(interp, fileName);
        return nullptr;
    }
    char channelName[32];
    Jix_Channel chan =
        isatty(fd) ? JixUnixOpenSerialChannel(fd, channelName, accessPtr->channelMode)
                   : JixUnixOpenFileChannel(fd, channelName, accessPtr->channelMode);
    if (chan == nullptr) {
        close(fd);
        Jix_SetErrno(JIX_EBADF);
        OpenFailed(interp, fileName);
        return nullptr;
    }
    if (seekFlag && Jix_Seek(chan, 0, 2) < 0) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "could not seek to end of file on \"",
                             channelName, "\": ", Jix_PosixError(interp),
                             nullptr);
        }
        Jix_Close(nullptr, chan);
        return nullptr;
    }
    return chan;
}

// The handle is the descriptor number itself cast to a pointer, so a null handle means descriptor
// 0. On a null return the descriptor is left open for the caller.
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

// Returns null when the process was started with that descriptor closed, or when an option cannot
// be set.
Jix_Channel JixpGetDefaultStdChannel(int type) {
    int fd, mode;
    const char *buffering;
    switch (type) {
    case JIX_STDIN:
        fd = 0;
        mode = JIX_READABLE;
        buffering = "line";
        break;
    case JIX_STDOUT:
        fd = 1;
        mode = JIX_WRITABLE;
        buffering = "line";
        break;
    case JIX_STDERR:
        fd = 2;
        mode = JIX_WRITABLE;
        buffering = "none";
        break;
    default:
        Jix_Panic("JixGetDefaultStdChannel: Unexpected channel type");
        return nullptr;
    }
    Jix_Channel chan =
        Jix_MakeFileChannel(reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)), mode);
    if (chan == nullptr) {
        return nullptr;
    }
    char eofChar[2] = {static_cast<char>(JIX_PLATFORM_INPUT_EOF_CHAR), '\0'};
    if (Jix_SetChannelOption(nullptr, chan, "-translation", "auto") != JIX_OK ||
        Jix_SetChannelOption(nullptr, chan, "-eofchar",
                             type == JIX_STDIN ? eofChar : "") != JIX_OK ||
        Jix_SetChannelOption(nullptr, chan, "-buffering", buffering) != JIX_OK) {
        Jix_Close(nullptr, chan);
        return nullptr;
    }
    return chan;
}

} // extern "C"
