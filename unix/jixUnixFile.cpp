/*
 * jixUnixFile.cpp --
 *
 *	The "file" channel driver on POSIX systems: a channel over a file
 *	descriptor, which may be a disk file, a terminal or a pipe. Blocking
 *	mode is the descriptor's O_NONBLOCK flag. A descriptor that another
 *	process has made non-blocking does not break a blocking channel: the
 *	driver waits for it itself. Errors are reported in the numbers of
 *	the error table. The record behind each channel, and the procedures
 *	that only read it, are the shared ones of io/jixFileChan.cpp.
 */

#include "jixUnixInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"
#include "startup/jixStartup.h"
#include "events/jixEvent.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNonBlocking = JIX_FILE_NONBLOCKING;

/* The shared file record (io/jixIO.h) holds the descriptor as its handle. */
using FileState = JixFileRecord;

inline int FdOf(const FileState *fsPtr) {
    return static_cast<int>(reinterpret_cast<intptr_t>(fsPtr->handle));
}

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
    int flags = fcntl(FdOf(fsPtr), F_GETFL);
    if (flags == -1) {
        return NativeError();
    }
    int wanted = (mode == JIX_MODE_NONBLOCKING) ? (flags | O_NONBLOCK)
                                                : (flags & ~O_NONBLOCK);
    if (wanted != flags && fcntl(FdOf(fsPtr), F_SETFL, wanted) == -1) {
        return NativeError();
    }
    JixFileNoteBlockMode(fsPtr, mode);
    return 0;
}

int FileInputProc(ClientData instanceData, char *buf, int toRead,
                  int *errorCodePtr) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    *errorCodePtr = 0;
    for (;;) {
        ssize_t n = read(FdOf(fsPtr), buf, static_cast<size_t>(toRead));
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            !(fsPtr->flags & kNonBlocking) && WaitFor(FdOf(fsPtr), POLLIN)) {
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
        ssize_t n = write(FdOf(fsPtr), buf, static_cast<size_t>(toWrite));
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            !(fsPtr->flags & kNonBlocking) && WaitFor(FdOf(fsPtr), POLLOUT)) {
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
    if (mayOvershoot && (old = lseek(FdOf(fsPtr), 0, SEEK_CUR)) < 0) {
        *errorCodePtr = NativeError();
        return -1;
    }
    off_t pos = lseek(FdOf(fsPtr), static_cast<off_t>(offset), whence[mode]);
    if (pos == static_cast<off_t>(-1)) {
        *errorCodePtr = NativeError();
        return -1;
    }
    if (pos > INT32_MAX) {
        if (mayOvershoot) {
            lseek(FdOf(fsPtr), old, SEEK_SET);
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
        JixUnixDeleteFileHandler(FdOf(fsPtr));
    }
    /* At exit the process's standard descriptors stay for the runtime. */
    bool keep = JixInExit() && FdOf(fsPtr) <= 2;
    if (!keep && close(FdOf(fsPtr)) < 0) {
        errorCode = NativeError();
    }
    JixFreeFileRecord(fsPtr);
    return errorCode;
}

void FileHandlerProc(ClientData clientData, int mask) {
    FileState *fsPtr = static_cast<FileState *>(clientData);
    Jix_NotifyChannel(fsPtr->channel, mask & fsPtr->watchMask);
}

/* The notifier polls the descriptor while anybody waits for it. */
void FileWatchProc(ClientData instanceData, int mask) {
    FileState *fsPtr = static_cast<FileState *>(instanceData);
    JixFileWatchProc(instanceData, mask);
    if (fsPtr->watchMask != 0) {
        JixUnixCreateFileHandler(FdOf(fsPtr), fsPtr->watchMask,
                                 FileHandlerProc, fsPtr);
    } else {
        JixUnixDeleteFileHandler(FdOf(fsPtr));
    }
}

Jix_ChannelType fileChannelType = {
    "file",           FileBlockModeProc, FileCloseProc,
    FileInputProc,    FileOutputProc,    FileSeekProc,
    nullptr,          nullptr,           FileWatchProc,
    JixFileGetHandleProc, nullptr,
};

} // namespace

extern "C" {

/*
 * A channel over an open descriptor. The same descriptor gives the same
 * channel when asked with the same directions, and none otherwise.
 */
Jix_Channel JixUnixOpenFileChannel(int fd, char *channelName,
                                   int permissions) {
    return JixOpenFileRecord(&fileChannelType,
                             reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)),
                             channelName, permissions, 0);
}

} // extern "C"
