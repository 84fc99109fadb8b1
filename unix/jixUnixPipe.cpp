/*
 * jixUnixPipe.cpp --
 *
 *	The "pipe" channel driver on POSIX systems: a command channel over
 *	the ends of a pipeline (the read end of its output, the write end of
 *	its input, either may be missing), with the pipeline's processes and
 *	its collected standard error. The notifier watches each end on its
 *	own. The two-sided close shuts one direction at a time; the final
 *	close waits for the children and reports what they left behind.
 */

#include "jixUnixInt.h"
#include "events/jixEvent.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

struct JixpFile_ {
    int fd;
};

namespace {

struct PipeState {
    JixPipePids pids; /* first: JixpPipeChannelPids hands out its address */
    Jix_Channel channel;
    int validMask;
    int watchMask;
    bool nonBlocking;
    int inFd;  /* reads the pipeline's output; -1 when none */
    int outFd; /* writes the pipeline's input; -1 when none */
    JixpFile errorFile;
};

inline int NativeError() { return JixUnixErrnoToPosix(errno); }

bool WaitFor(int fd, short events) {
    struct pollfd pfd = {fd, events, 0};
    int n;
    do {
        n = poll(&pfd, 1, -1);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

/* One read or write, waiting when the channel blocks and the end does not. */
template <typename Op>
int Transfer(PipeState *psPtr, int fd, short events, Op op, int *errorCodePtr) {
    *errorCodePtr = 0;
    for (;;) {
        ssize_t n = op(fd);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && !psPtr->nonBlocking &&
            WaitFor(fd, events)) {
            continue;
        }
        *errorCodePtr = NativeError();
        return -1;
    }
}

int PipeInputProc(ClientData instanceData, char *buf, int toRead,
                  int *errorCodePtr) {
    PipeState *psPtr = static_cast<PipeState *>(instanceData);
    return Transfer(psPtr, psPtr->inFd, POLLIN,
                    [&](int fd) { return read(fd, buf, static_cast<size_t>(toRead)); },
                    errorCodePtr);
}

int PipeOutputProc(ClientData instanceData, const char *buf, int toWrite,
                   int *errorCodePtr) {
    PipeState *psPtr = static_cast<PipeState *>(instanceData);
    if (toWrite == 0) {
        *errorCodePtr = 0;
        return 0;
    }
    return Transfer(psPtr, psPtr->outFd, POLLOUT,
                    [&](int fd) { return write(fd, buf, static_cast<size_t>(toWrite)); },
                    errorCodePtr);
}

int SetNonBlocking(int fd, bool on) {
    if (fd < 0) {
        return 0;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1) {
        return NativeError();
    }
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (wanted != flags && fcntl(fd, F_SETFL, wanted) == -1) {
        return NativeError();
    }
    return 0;
}

int PipeBlockModeProc(ClientData instanceData, int mode) {
    PipeState *psPtr = static_cast<PipeState *>(instanceData);
    bool on = mode == JIX_MODE_NONBLOCKING;
    int err = SetNonBlocking(psPtr->inFd, on);
    if (err == 0) {
        err = SetNonBlocking(psPtr->outFd, on);
    }
    if (err == 0) {
        psPtr->nonBlocking = on;
    }
    return err;
}

void PipeHandlerProc(ClientData clientData, int mask) {
    PipeState *psPtr = static_cast<PipeState *>(clientData);
    Jix_NotifyChannel(psPtr->channel, mask & psPtr->watchMask);
}

/* Each end is watched for its own direction. */
void WatchEnd(PipeState *psPtr, int fd, int direction) {
    if (fd < 0) {
        return;
    }
    if (psPtr->watchMask & direction) {
        JixUnixCreateFileHandler(fd, direction, PipeHandlerProc, psPtr);
    } else {
        JixUnixDeleteFileHandler(fd);
    }
}

void PipeWatchProc(ClientData instanceData, int mask) {
    PipeState *psPtr = static_cast<PipeState *>(instanceData);
    psPtr->watchMask = mask & psPtr->validMask;
    WatchEnd(psPtr, psPtr->inFd, JIX_READABLE);
    WatchEnd(psPtr, psPtr->outFd, JIX_WRITABLE);
}

int CloseEnd(PipeState *psPtr, int *fdPtr, int direction) {
    int err = 0;
    if (*fdPtr >= 0) {
        JixUnixDeleteFileHandler(*fdPtr);
        if (close(*fdPtr) != 0 && errno != EINTR) {
            err = NativeError();
        }
        *fdPtr = -1;
    }
    psPtr->validMask &= ~direction;
    psPtr->watchMask &= ~direction;
    return err;
}

int PipeClose2Proc(ClientData instanceData, Jix_Interp *interp, int flags) {
    PipeState *psPtr = static_cast<PipeState *>(instanceData);
    int err = 0;
    if (flags == 0 || flags == JIX_CLOSE_READ) {
        err = CloseEnd(psPtr, &psPtr->inFd, JIX_READABLE);
    }
    if (flags == 0 || flags == JIX_WRITABLE) {
        int writeErr = CloseEnd(psPtr, &psPtr->outFd, JIX_WRITABLE);
        err = err != 0 ? err : writeErr;
    }
    if (flags != 0) {
        return err;
    }
    Jix_Channel errChan = nullptr;
    if (psPtr->errorFile != nullptr) {
        errChan = JixpFileChannel(psPtr->errorFile);
    }
    int code = JixCleanupChildren(interp, psPtr->pids.numPids,
                                  psPtr->pids.pidPtr, errChan);
    Jix_Free(reinterpret_cast<char *>(psPtr->pids.pidPtr));
    Jix_Free(reinterpret_cast<char *>(psPtr));
    return err != 0 ? err : code;
}

int PipeGetHandleProc(ClientData instanceData, int direction,
                      ClientData *handlePtr) {
    PipeState *psPtr = static_cast<PipeState *>(instanceData);
    int fd = (direction == JIX_READABLE)   ? psPtr->inFd
             : (direction == JIX_WRITABLE) ? psPtr->outFd
                                           : -1;
    if (fd < 0) {
        return JIX_ERROR;
    }
    *handlePtr = reinterpret_cast<ClientData>(static_cast<intptr_t>(fd));
    return JIX_OK;
}

Jix_ChannelType pipeChannelType = {
    "pipe",          PipeBlockModeProc, JIX_CLOSE2PROC,
    PipeInputProc,   PipeOutputProc,    nullptr,
    nullptr,         nullptr,           PipeWatchProc,
    PipeGetHandleProc, PipeClose2Proc,
};

/* The descriptor of a file end, whose wrapper goes. */
int TakeFd(JixpFile file) {
    if (file == nullptr) {
        return -1;
    }
    int fd = file->fd;
    Jix_Free(reinterpret_cast<char *>(file));
    return fd;
}

/*
 * A write to a child that has gone must fail with EPIPE, not end this
 * process. A disposition somebody else chose is left alone; children
 * start with the default one again.
 */
void IgnoreBrokenPipes() {
    struct sigaction old;
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
}

} // namespace

extern "C" {

Jix_Channel JixpCreateCommandChannel(JixpFile readFile, JixpFile writeFile,
                                     JixpFile errorFile, int numPids,
                                     Jix_Pid *pidPtr) {
    IgnoreBrokenPipes();
    PipeState *psPtr = reinterpret_cast<PipeState *>(Jix_Alloc(sizeof(PipeState)));
    psPtr->pids.numPids = numPids;
    psPtr->pids.pidPtr = pidPtr;
    psPtr->watchMask = 0;
    psPtr->nonBlocking = false;
    psPtr->inFd = TakeFd(readFile);
    psPtr->outFd = TakeFd(writeFile);
    psPtr->errorFile = errorFile;
    psPtr->validMask = (psPtr->inFd >= 0 ? JIX_READABLE : 0) |
                       (psPtr->outFd >= 0 ? JIX_WRITABLE : 0);
    char channelName[32];
    snprintf(channelName, sizeof(channelName), "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(psPtr)));
    psPtr->channel =
        Jix_CreateChannel(&pipeChannelType, channelName, psPtr, psPtr->validMask);
    Jix_SetChannelOption(nullptr, psPtr->channel, "-translation", "auto");
    return psPtr->channel;
}

JixPipePids *JixpPipeChannelPids(Jix_Channel chan) {
    if (Jix_GetChannelType(chan) != &pipeChannelType) {
        return nullptr;
    }
    return &static_cast<PipeState *>(Jix_GetChannelInstanceData(chan))->pids;
}

} // extern "C"
