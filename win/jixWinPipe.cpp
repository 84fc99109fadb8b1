/*
 * jixWinPipe.cpp --
 *
 *	The "pipe" channel driver on Windows: a command channel over the
 *	ends of a pipeline's anonymous pipes, with its processes and its
 *	collected standard error. An anonymous pipe cannot be waited on, so
 *	each direction has a worker thread (jixWinWorker.h), as consoles do:
 *	  - the reader, when kicked, waits for the first byte of new input
 *	    (kept as the extra byte) or the end; while it is idle the
 *	    interpreter thread may look at the pipe;
 *	  - the writer writes the buffer of a non-blocking write.
 *	The pipe event source turns the state of the watched pipes into
 *	channel events. The two-sided close shuts one direction at a time;
 *	the final close waits for the children and reports what they left
 *	behind.
 */

#include "events/jixEvent.h"
#include "jixWinInt.h"
#include "jixWinWorker.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#include <stdio.h>
#include <string.h>

struct JixpFile_ {
    HANDLE handle;
    bool tempFile;
};

namespace {

constexpr int kPending = 1;
constexpr int kNonBlocking = 2;
constexpr int kReadEof = 4;
constexpr int kReadExtra = 8;

struct PipeInfo {
    JixPipePids pids; /* first: JixpPipeChannelPids hands out its address */
    PipeInfo *nextPtr; /* the list of watched pipes */
    Jix_Channel channel;
    int validMask;
    int watchMask;
    int flags;
    HANDLE readHandle;
    HANDLE writeHandle;
    JixpFile errorFile;
    JixWinWorker reader;
    JixWinWriter writer;
    volatile LONG readFlags; /* the reader sets them only while not idle */
    char extraByte;
};

PipeInfo *firstPipePtr = nullptr;

/*
 * The reader's piece of work: wait for input in an empty pipe by reading
 * its first byte, or see the end. A read cancelled by Stop is no end.
 */
void ReadAhead(void *clientData) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(clientData);
    DWORD avail = 0;
    bool ended = false;
    if (!PeekNamedPipe(infoPtr->readHandle, nullptr, 0, nullptr, &avail, nullptr)) {
        ended = true;
    } else if (avail == 0) {
        DWORD got = 0;
        BOOL ok;
        {
            JixWinWorker::Blocking guard(&infoPtr->reader);
            ok = ReadFile(infoPtr->readHandle, &infoPtr->extraByte, 1, &got, nullptr);
        }
        if (ok && got == 1) {
            InterlockedOr(&infoPtr->readFlags, kReadExtra);
        }
        ended = !ok; /* a zero-byte write arrives as a read of nothing */
    }
    if (ended && !infoPtr->reader.Stopping()) {
        InterlockedOr(&infoPtr->readFlags, kReadEof);
    }
}

/*
 * 1 when input is ready (bytes in the pipe, or the end), 0 when only the
 * extra byte is, -1 with the error number set (EAGAIN: not yet).
 */
int WaitForRead(PipeInfo *infoPtr, bool blocking) {
    for (;;) {
        if (!infoPtr->reader.WaitIdle(blocking ? INFINITE : 0)) {
            Jix_SetErrno(JIX_EAGAIN);
            return -1;
        }
        bool extra = (infoPtr->readFlags & kReadExtra) != 0;
        if (infoPtr->readFlags & kReadEof) {
            return extra ? 0 : 1;
        }
        DWORD avail = 0;
        if (!PeekNamedPipe(infoPtr->readHandle, nullptr, 0, nullptr, &avail, nullptr)) {
            DWORD err = GetLastError();
            if (err == ERROR_BROKEN_PIPE) {
                InterlockedOr(&infoPtr->readFlags, kReadEof);
                return extra ? 0 : 1;
            }
            if (extra) {
                return 0;
            }
            JixWinConvertError(err);
            return -1;
        }
        if (avail > 0 || !infoPtr->reader.Started()) {
            return 1; /* without a reader the read itself waits */
        }
        if (extra) {
            return 0;
        }
        infoPtr->reader.Kick();
    }
}

int PipeBlockModeProc(ClientData instanceData, int mode) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    if (mode == JIX_MODE_NONBLOCKING) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

int PipeInputProc(ClientData instanceData, char *buf, int toRead,
                  int *errorCodePtr) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    *errorCodePtr = 0;
    int ready = WaitForRead(infoPtr, !(infoPtr->flags & kNonBlocking));
    if (ready < 0) {
        *errorCodePtr = Jix_GetErrno();
        return -1;
    }
    int count = 0;
    if (infoPtr->readFlags & kReadExtra) {
        InterlockedAnd(&infoPtr->readFlags, ~kReadExtra);
        buf[count++] = infoPtr->extraByte;
        if (ready == 0 || toRead == 1) {
            return count;
        }
    }
    if (infoPtr->readFlags & kReadEof) {
        return count;
    }
    DWORD avail = 0;
    PeekNamedPipe(infoPtr->readHandle, nullptr, 0, nullptr, &avail, nullptr);
    DWORD want = static_cast<DWORD>(toRead - count);
    if (count > 0 && avail < want) {
        want = avail; /* never wait with bytes in hand */
    }
    if (want == 0) {
        return count;
    }
    DWORD got = 0;
    if (!ReadFile(infoPtr->readHandle, buf + count, want, &got, nullptr)) {
        DWORD err = GetLastError();
        if (count > 0 || err == ERROR_BROKEN_PIPE) {
            if (err == ERROR_BROKEN_PIPE) {
                InterlockedOr(&infoPtr->readFlags, kReadEof);
            }
            return count;
        }
        JixWinConvertError(err);
        *errorCodePtr = Jix_GetErrno();
        return -1;
    }
    return count + static_cast<int>(got);
}

int PipeOutputProc(ClientData instanceData, const char *buf, int toWrite,
                   int *errorCodePtr) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    return infoPtr->writer.Output(buf, toWrite, !(infoPtr->flags & kNonBlocking),
                                  errorCodePtr);
}

void Unwatch(PipeInfo *infoPtr) {
    for (PipeInfo **linkPtr = &firstPipePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    infoPtr->nextPtr = nullptr;
}

bool IsWatched(const PipeInfo *infoPtr) {
    for (PipeInfo *p = firstPipePtr; p != nullptr; p = p->nextPtr) {
        if (p == infoPtr) {
            return true;
        }
    }
    return false;
}

bool InputReady(PipeInfo *infoPtr) {
    return (infoPtr->watchMask & JIX_READABLE) && WaitForRead(infoPtr, false) >= 0;
}

bool OutputReady(PipeInfo *infoPtr) {
    return (infoPtr->watchMask & JIX_WRITABLE) && infoPtr->writer.IsIdle();
}

struct PipeEvent {
    Jix_Event header;
    PipeInfo *infoPtr;
};

bool pipeSourceCreated = false;

void PipeSetupProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    for (PipeInfo *infoPtr = firstPipePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (OutputReady(infoPtr) || InputReady(infoPtr)) {
            Jix_Time blockTime = {0, 0};
            Jix_SetMaxBlockTime(&blockTime);
            return;
        }
    }
}

int PipeEventProc(Jix_Event *evPtr, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return 0;
    }
    PipeInfo *infoPtr = reinterpret_cast<PipeEvent *>(evPtr)->infoPtr;
    if (!IsWatched(infoPtr)) {
        return 1; /* closed or no longer watched meanwhile */
    }
    infoPtr->flags &= ~kPending;
    int mask = (OutputReady(infoPtr) ? JIX_WRITABLE : 0) |
               (InputReady(infoPtr) ? JIX_READABLE : 0);
    Jix_NotifyChannel(infoPtr->channel, infoPtr->watchMask & mask);
    return 1;
}

void PipeCheckProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    for (PipeInfo *infoPtr = firstPipePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if ((infoPtr->flags & kPending) ||
            !(OutputReady(infoPtr) || InputReady(infoPtr))) {
            continue;
        }
        infoPtr->flags |= kPending;
        PipeEvent *evPtr = reinterpret_cast<PipeEvent *>(Jix_Alloc(sizeof(PipeEvent)));
        evPtr->header.proc = PipeEventProc;
        evPtr->infoPtr = infoPtr;
        Jix_QueueEvent(&evPtr->header, JIX_QUEUE_TAIL);
    }
}

void PipeExitHandler(ClientData) {
    Jix_DeleteEventSource(PipeSetupProc, PipeCheckProc, nullptr);
    pipeSourceCreated = false;
}

void EnsurePipeSource() {
    if (!pipeSourceCreated) {
        pipeSourceCreated = true;
        Jix_CreateEventSource(PipeSetupProc, PipeCheckProc, nullptr);
        Jix_CreateThreadExitHandler(PipeExitHandler, nullptr);
    }
}

int CloseHandleOf(HANDLE *hPtr) {
    int err = 0;
    if (*hPtr != nullptr && !CloseHandle(*hPtr)) {
        JixWinConvertError(GetLastError());
        err = Jix_GetErrno();
    }
    *hPtr = nullptr;
    return err;
}

int PipeClose2Proc(ClientData instanceData, Jix_Interp *interp, int flags) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    int err = 0;
    if ((flags == 0 || flags == JIX_CLOSE_READ) && infoPtr->readHandle != nullptr) {
        infoPtr->reader.Stop();
        err = CloseHandleOf(&infoPtr->readHandle);
        infoPtr->validMask &= ~JIX_READABLE;
    }
    if ((flags == 0 || flags == JIX_WRITABLE) && infoPtr->writeHandle != nullptr) {
        infoPtr->writer.Stop(); /* pending output is written first */
        int writeErr = CloseHandleOf(&infoPtr->writeHandle);
        err = err != 0 ? err : writeErr;
        infoPtr->validMask &= ~JIX_WRITABLE;
    }
    if (flags != 0) {
        return err;
    }
    Unwatch(infoPtr);
    Jix_Channel errChan = nullptr;
    if (infoPtr->errorFile != nullptr) {
        errChan = JixpFileChannel(infoPtr->errorFile);
    }
    int code = JixCleanupChildren(interp, infoPtr->pids.numPids,
                                  infoPtr->pids.pidPtr, errChan);
    Jix_Free(reinterpret_cast<char *>(infoPtr->pids.pidPtr));
    Jix_Free(reinterpret_cast<char *>(infoPtr));
    return err != 0 ? err : code;
}

void PipeWatchProc(ClientData instanceData, int mask) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    int oldMask = infoPtr->watchMask;
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0 && oldMask == 0) {
        infoPtr->nextPtr = firstPipePtr;
        firstPipePtr = infoPtr;
        Jix_Time blockTime = {0, 0};
        Jix_SetMaxBlockTime(&blockTime);
    } else if (infoPtr->watchMask == 0 && oldMask != 0) {
        Unwatch(infoPtr);
    }
}

int PipeGetHandleProc(ClientData instanceData, int direction,
                      ClientData *handlePtr) {
    PipeInfo *infoPtr = static_cast<PipeInfo *>(instanceData);
    HANDLE h = (direction == JIX_READABLE)   ? infoPtr->readHandle
               : (direction == JIX_WRITABLE) ? infoPtr->writeHandle
                                             : nullptr;
    if (h == nullptr) {
        return JIX_ERROR;
    }
    *handlePtr = static_cast<ClientData>(h);
    return JIX_OK;
}

Jix_ChannelType pipeChannelType = {
    "pipe",          PipeBlockModeProc, JIX_CLOSE2PROC,
    PipeInputProc,   PipeOutputProc,    nullptr,
    nullptr,         nullptr,           PipeWatchProc,
    PipeGetHandleProc, PipeClose2Proc,
};

HANDLE TakeHandle(JixpFile file) {
    if (file == nullptr) {
        return nullptr;
    }
    HANDLE h = file->handle;
    Jix_Free(reinterpret_cast<char *>(file));
    return h;
}

} // namespace

extern "C" {

Jix_Channel JixpCreateCommandChannel(JixpFile readFile, JixpFile writeFile,
                                     JixpFile errorFile, int numPids,
                                     Jix_Pid *pidPtr) {
    EnsurePipeSource();
    PipeInfo *infoPtr = reinterpret_cast<PipeInfo *>(Jix_Alloc(sizeof(PipeInfo)));
    memset(infoPtr, 0, sizeof(PipeInfo));
    infoPtr->pids.numPids = numPids;
    infoPtr->pids.pidPtr = pidPtr;
    infoPtr->readHandle = TakeHandle(readFile);
    infoPtr->writeHandle = TakeHandle(writeFile);
    infoPtr->errorFile = errorFile;
    if (infoPtr->readHandle != nullptr) {
        infoPtr->validMask |= JIX_READABLE;
        infoPtr->reader.Start(ReadAhead, infoPtr, THREAD_PRIORITY_HIGHEST);
    }
    if (infoPtr->writeHandle != nullptr) {
        infoPtr->validMask |= JIX_WRITABLE;
        infoPtr->writer.Start(infoPtr->writeHandle);
    }
    char channelName[32];
    snprintf(channelName, sizeof(channelName), "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(infoPtr)));
    infoPtr->channel = Jix_CreateChannel(&pipeChannelType, channelName, infoPtr,
                                         infoPtr->validMask);
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-translation", "auto");
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-eofchar", "\x1a {}");
    return infoPtr->channel;
}

JixPipePids *JixpPipeChannelPids(Jix_Channel chan) {
    if (Jix_GetChannelType(chan) != &pipeChannelType) {
        return nullptr;
    }
    return &static_cast<PipeInfo *>(Jix_GetChannelInstanceData(chan))->pids;
}

} // extern "C"
