/*
 * jixUnixFile.cpp --
 *
 *	The "file" channel driver on POSIX systems: a channel over a file
 *	descriptor, which may be a disk file, a terminal or a pipe. Blocking
 *	mode is the descriptor's O_NONBLOCK flag. A descriptor that another
 *	process has made non-blocking does not break a blocking channel: the
 *	driver waits for it itself. Errors are reported in the numbers of
 *	the error table.
 */

#include "events/jixEventInt.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

namespace {

constexpr int kNonBlocking = 2;

struct FileState {
    Jix_Channel channel;
    int validMask; /* the channel's directions */
    int watchMask;
    int flags;
    int fd;
    FileState *nextPtr;
};

FileState *firstFilePtr = nullptr;

inline int NativeError() { return JixUnixErrnoToPosix(errno); }

/* A blocking channel over a descriptor that says EAGAIN waits here. */
bool WaitFor(int fd, short events) {
    struct pollfd pfd = {fd, events, 0};
    int n;
    do {
        n = poll(&pfd, 1, -1);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

int FileBlockModeProc(ClientData instanceData, int mode) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    int flags = fcntl(fsPtr->fd, F_GETFL);
    if (flags == -1) {
        return NativeError();
    }
    int wanted = (mode == JIX_MODE_NONBLOCKING) ? (flags | O_NONBLOCK)
                                                : (flags & ~O_NONBLOCK);
    if (wanted != flags && fcntl(fsPtr->fd, F_SETFL, wanted) == -1) {
        return NativeError();
    }
    if (mode == JIX_MODE_NONBLOCKING) {
        fsPtr->flags |= kNonBlocking;
    } else {
        fsPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

int FileInputProc(ClientData instanceData, char *buf, int toRead,
                  int *errorCodePtr) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    *errorCodePtr = 0;
    for (;;) {
        ssize_t n = read(fsPtr->fd, buf, static_cast<size_t>(toRead));
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            !(fsPtr->flags & kNonBlocking) && WaitFor(fsPtr->fd, POLLIN)) {
            continue;
        }
        *errorCodePtr = NativeError();
        return -1;
    }
}

int FileOutputProc(ClientData instanceData, const char *buf, int toWrite,
                   int *errorCodePtr) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    *errorCodePtr = 0;
    if (toWrite == 0) {
        return 0;
    }
    for (;;) {
        ssize_t n = write(fsPtr->fd, buf, static_cast<size_t>(toWrite));
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            !(fsPtr->flags & kNonBlocking) && WaitFor(fsPtr->fd, POLLOUT)) {
            continue;
        }
        *errorCodePtr = NativeError();
        return -1;
    }
}

/*
 * Positions are 32-bit, as on the Windows build: a position that does
 * not fit fails with EFBIG, and a seek that would go there leaves the
 * position where it was.
 */
int FileSeekProc(ClientData instanceData, long offset, int mode,
                 int *errorCodePtr) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (mode < 0 || mode > 2) {
        *errorCodePtr = JIX_EINVAL;
        return -1;
    }
    /* Asking where the file is moves nothing; other moves may overshoot. */
    bool mayOvershoot = mode == 2 || (mode == 1 && offset != 0) ||
                        (mode == 0 && offset > INT32_MAX);
    off_t old = 0;
    if (mayOvershoot && (old = lseek(fsPtr->fd, 0, SEEK_CUR)) < 0) {
        *errorCodePtr = NativeError();
        return -1;
    }
    off_t pos = lseek(fsPtr->fd, static_cast<off_t>(offset), whence[mode]);
    if (pos == static_cast<off_t>(-1)) {
        *errorCodePtr = NativeError();
        return -1;
    }
    if (pos > INT32_MAX) {
        if (mayOvershoot) {
            lseek(fsPtr->fd, old, SEEK_SET);
        }
        *errorCodePtr = JIX_EFBIG;
        return -1;
    }
    *errorCodePtr = 0;
    return static_cast<int>(pos);
}

int FileCloseProc(ClientData instanceData, Jix_Interp *) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    int errorCode = 0;
    if (fsPtr->watchMask != 0) {
        JixUnixDeleteFileHandler(fsPtr->fd);
    }
    /* At exit the process's standard descriptors stay for the runtime. */
    bool keep = JixInExit() && fsPtr->fd <= 2;
    if (!keep && close(fsPtr->fd) < 0) {
        errorCode = NativeError();
    }
    for (FileState **linkPtr = &firstFilePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == fsPtr) {
            *linkPtr = fsPtr->nextPtr;
            break;
        }
    }
    ckfree(reinterpret_cast<char *>(fsPtr));
    return errorCode;
}

void FileHandlerProc(ClientData clientData, int mask) {
    FileState *fsPtr = static_cast<FileState *>(clientData);
    Jix_NotifyChannel(fsPtr->channel, mask & fsPtr->watchMask);
}

/* The notifier polls the descriptor while anybody waits for it. */
void FileWatchProc(ClientData instanceData, int mask) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    fsPtr->watchMask = mask & fsPtr->validMask;
    if (fsPtr->watchMask != 0) {
        JixUnixCreateFileHandler(fsPtr->fd, fsPtr->watchMask, FileHandlerProc,
                                 fsPtr);
    } else {
        JixUnixDeleteFileHandler(fsPtr->fd);
    }
}

int FileGetHandleProc(ClientData instanceData, int direction,
                      ClientData *handlePtr) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    if (direction & fsPtr->validMask) {
        *handlePtr = reinterpret_cast<ClientData>(static_cast<intptr_t>(fsPtr->fd));
        return JIX_OK;
    }
    return JIX_ERROR;
}

Jix_ChannelType fileChannelType = {
    "file",           FileBlockModeProc, FileCloseProc,
    FileInputProc,    FileOutputProc,    FileSeekProc,
    nullptr,          nullptr,           FileWatchProc,
    FileGetHandleProc, nullptr,
};

} // namespace

extern "C" {

/*
 * A channel over an open descriptor. The same descriptor gives the same
 * channel when asked with the same directions, and none otherwise.
 */
Jix_Channel JixUnixOpenFileChannel(int fd, char *channelName,
                                   int permissions) {
    for (FileState *fsPtr = firstFilePtr; fsPtr != nullptr;
         fsPtr = fsPtr->nextPtr) {
        if (fsPtr->fd == fd) {
            return fsPtr->validMask == permissions ? fsPtr->channel : nullptr;
        }
    }
    FileState *fsPtr = reinterpret_cast<FileState *>(ckalloc(sizeof(FileState)));
    fsPtr->validMask = permissions & CHANNEL_MODE_MASK;
    fsPtr->watchMask = 0;
    fsPtr->flags = 0;
    fsPtr->fd = fd;
    fsPtr->nextPtr = firstFilePtr;
    firstFilePtr = fsPtr;
    snprintf(channelName, 32, "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(fsPtr)));
    fsPtr->channel =
        Jix_CreateChannel(&fileChannelType, channelName, fsPtr, fsPtr->validMask);
    char eofChars[8];
    snprintf(eofChars, sizeof(eofChars), "%c {}", JIX_PLATFORM_INPUT_EOF_CHAR);
    Jix_SetChannelOption(nullptr, fsPtr->channel, "-translation", "auto");
    Jix_SetChannelOption(nullptr, fsPtr->channel, "-eofchar",
                         JIX_PLATFORM_INPUT_EOF_CHAR ? eofChars : "");
    return fsPtr->channel;
}

} // extern "C"
