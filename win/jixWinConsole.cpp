/*
 * jixWinConsole.cpp --
 *
 *	The "console" channel driver. A console read blocks until the user
 *	ends a line, and a write may block too, so each direction has a
 *	worker thread (jixWinWorker.h): the reader reads one line into the
 *	record's buffer when kicked, and the buffer may be looked at while
 *	it is idle; the writer writes the buffer of a non-blocking write.
 *	The console event source turns the state of the watched consoles
 *	into channel events. Closing ends the workers.
 */

#include "jixWinInt.h"
#include "jixWinWorker.h"
#include "events/jixEvent.h"

#include <stdio.h>
#include <string.h>

#include <windows.h>

namespace {

// Carries bytes between a channel and a Windows console, with one ConsoleInfo record per channel.
// JixWinOpenConsoleChannel builds the record, its events and a worker for each direction asked
// for. Reads go through WaitForRead, which starts the reader when no line is held, and are then
// served from the record's buffer. Blocking writes go straight to the console, while non-blocking
// ones are copied and left to the writer. The two sides share the record without a lock, so the
// order of filling it, resetting one event and setting the other must be kept. ConsoleCloseProc
// stops the workers before it frees the record.
constexpr int kPending = 1;
constexpr int kNonBlocking = 2;

// These bits belong to readFlags, not to flags. kReadBuffered says that bytes from offset up to
// bytesRead are still unread; kReadEof is not cleared again once set.
constexpr int kReadEof = 4;
constexpr int kReadBuffered = 8;

constexpr DWORD kReadBufferSize = 8192;

struct ConsoleInfo {
    HANDLE handle;
    ConsoleInfo *nextPtr; /* the list of watched consoles */
    Jix_Channel channel;
    int validMask;
    int watchMask;
    int flags;
    JixWinWorker reader;
    JixWinWriter writer;
    int readFlags; /* the reader sets them only while not idle */
    DWORD bytesRead;
    // The next unread byte of buffer. It returns to 0 when a line is used up, so the reader need
    // not reset it.
    DWORD offset;
    char buffer[kReadBufferSize];
};

ConsoleInfo *firstConsolePtr = nullptr;

/* The reader's piece of work: one line, or the end. */
void ReadLine(void *clientData) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(clientData);
    BOOL ok;
    {
        JixWinWorker::Blocking guard(&infoPtr->reader);
        ok = ReadConsoleA(infoPtr->handle, infoPtr->buffer, kReadBufferSize,
                          &infoPtr->bytesRead, nullptr);
    }
    if (ok) {
        infoPtr->readFlags |= kReadBuffered;
    } else if (GetLastError() == static_cast<DWORD>(-1)) {
        infoPtr->readFlags = kReadEof;
    }
}

/* 0 when input is ready (a line, or the end), else -1 with the error. */
int WaitForRead(ConsoleInfo *infoPtr, bool blocking) {
    for (;;) {
        if (!infoPtr->reader.WaitIdle(blocking ? INFINITE : 0)) {
            Jix_SetErrno(JIX_EAGAIN);
            return -1;
        }
        if (infoPtr->readFlags & kReadEof) {
            return 0;
        }
        INPUT_RECORD input;
        DWORD count;
        if (!PeekConsoleInputA(infoPtr->handle, &input, 1, &count)) {
            DWORD err = GetLastError();
            JixWinConvertError(err);
            if (err == static_cast<DWORD>(-1)) {
                infoPtr->readFlags = kReadEof;
                return 0;
            }
            return (infoPtr->readFlags & kReadBuffered) ? 0 : -1;
        }
        if ((infoPtr->readFlags & kReadBuffered) || !infoPtr->reader.Started()) {
            return 0; /* without a reader the read itself waits */
        }
        infoPtr->reader.Kick();
    }
}

// Nothing changes on the console handle. The flag only chooses the timeouts and the write path of
// later calls, so this cannot fail.
int ConsoleBlockModeProc(ClientData instanceData, int mode) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    if (mode == JIX_MODE_NONBLOCKING) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

int ConsoleInputProc(ClientData instanceData, char *buf, int toRead,
                     int *errorCodePtr) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    *errorCodePtr = 0;
    if (WaitForRead(infoPtr, !(infoPtr->flags & kNonBlocking)) < 0) {
        *errorCodePtr = Jix_GetErrno();
        return -1;
    }
    if (infoPtr->readFlags & kReadBuffered) {
        // With 10 bytes held and toRead 4, successive calls return 4, 4 and 2. The last takes the
        // else branch, as does an exact fit, and clears kReadBuffered so that the next call asks
        // for a new line.
        DWORD left = infoPtr->bytesRead - infoPtr->offset;
        DWORD n = left;
        if (left > static_cast<DWORD>(toRead)) {
            n = static_cast<DWORD>(toRead);
            memcpy(buf, infoPtr->buffer + infoPtr->offset, n);
            infoPtr->offset += n;
        } else {
            memcpy(buf, infoPtr->buffer + infoPtr->offset, n);
            infoPtr->readFlags &= ~kReadBuffered;
            infoPtr->offset = 0;
        }
        return static_cast<int>(n);
    }
    // Reached only with kReadEof set and no line held. The console is then asked directly, and a
    // failure counts as 0 bytes instead of an error.
    DWORD count = 0;
    if (!ReadConsoleA(infoPtr->handle, buf, static_cast<DWORD>(toRead), &count,
                      nullptr)) {
        count = 0;
    }
    return static_cast<int>(count);
}

int ConsoleOutputProc(ClientData instanceData, const char *buf, int toWrite,
                      int *errorCodePtr) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    return infoPtr->writer.Output(buf, toWrite, !(infoPtr->flags & kNonBlocking),
                                  errorCodePtr);
}

void Unwatch(ConsoleInfo *infoPtr) {
    for (ConsoleInfo **linkPtr = &firstConsolePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    infoPtr->nextPtr = nullptr;
}

struct ConsoleEvent {
    Jix_Event header;
    ConsoleInfo *infoPtr;
};

bool consoleSourceCreated = false;

bool OutputIdle(ConsoleInfo *infoPtr) {
    return (infoPtr->validMask & JIX_WRITABLE) && infoPtr->writer.IsIdle();
}

bool InputReady(ConsoleInfo *infoPtr) {
    return (infoPtr->validMask & JIX_READABLE) && WaitForRead(infoPtr, false) == 0;
}

bool IsWatched(const ConsoleInfo *infoPtr) {
    for (ConsoleInfo *p = firstConsolePtr; p != nullptr; p = p->nextPtr) {
        if (p == infoPtr) {
            return true;
        }
    }
    return false;
}

void ConsoleSetupProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    for (ConsoleInfo *infoPtr = firstConsolePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (OutputIdle(infoPtr) || InputReady(infoPtr)) {
            Jix_Time blockTime = {0, 0};
            Jix_SetMaxBlockTime(&blockTime);
            return;
        }
    }
}

int ConsoleEventProc(Jix_Event *evPtr, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return 0;
    }
    ConsoleInfo *infoPtr = reinterpret_cast<ConsoleEvent *>(evPtr)->infoPtr;
    if (!IsWatched(infoPtr)) {
        return 1; /* closed or no longer watched meanwhile */
    }
    infoPtr->flags &= ~kPending;
    int mask = OutputIdle(infoPtr) ? JIX_WRITABLE : 0;
    if (InputReady(infoPtr)) {
        mask = (infoPtr->readFlags & kReadEof) ? JIX_READABLE : (mask | JIX_READABLE);
    }
    Jix_NotifyChannel(infoPtr->channel, infoPtr->watchMask & mask);
    return 1;
}

void ConsoleCheckProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    for (ConsoleInfo *infoPtr = firstConsolePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if ((infoPtr->flags & kPending) ||
            !(OutputIdle(infoPtr) || InputReady(infoPtr))) {
            continue;
        }
        infoPtr->flags |= kPending;
        ConsoleEvent *evPtr =
            reinterpret_cast<ConsoleEvent *>(Jix_Alloc(sizeof(ConsoleEvent)));
        evPtr->header.proc = ConsoleEventProc;
        evPtr->infoPtr = infoPtr;
        Jix_QueueEvent(&evPtr->header, JIX_QUEUE_TAIL);
    }
}

void ConsoleExitHandler(ClientData) {
    Jix_DeleteEventSource(ConsoleSetupProc, ConsoleCheckProc, nullptr);
    consoleSourceCreated = false;
}

void EnsureConsoleSource() {
    if (!consoleSourceCreated) {
        consoleSourceCreated = true;
        Jix_CreateEventSource(ConsoleSetupProc, ConsoleCheckProc, nullptr);
        Jix_CreateThreadExitHandler(ConsoleExitHandler, nullptr);
    }
}

bool IsStdHandle(HANDLE handle) {
    return handle == GetStdHandle(STD_INPUT_HANDLE) ||
           handle == GetStdHandle(STD_OUTPUT_HANDLE) ||
           handle == GetStdHandle(STD_ERROR_HANDLE);
}

int ConsoleCloseProc(ClientData instanceData, Jix_Interp *) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    int errorCode = 0;
    infoPtr->reader.Stop();
    infoPtr->writer.Stop(); /* pending output is written first */
    bool keep = JixInExit() && IsStdHandle(infoPtr->handle);
    if (!keep && !CloseHandle(infoPtr->handle)) {
        JixWinConvertError(GetLastError());
        errorCode = Jix_GetErrno();
    }
    Unwatch(infoPtr);
    Jix_Free(reinterpret_cast<char *>(infoPtr));
    return errorCode;
}

void ConsoleWatchProc(ClientData instanceData, int mask) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    int oldMask = infoPtr->watchMask;
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0 && oldMask == 0) {
        infoPtr->nextPtr = firstConsolePtr;
        firstConsolePtr = infoPtr;
        Jix_Time blockTime = {0, 0};
        Jix_SetMaxBlockTime(&blockTime);
    } else if (infoPtr->watchMask == 0 && oldMask != 0) {
        Unwatch(infoPtr);
    }
}

int ConsoleGetHandleProc(ClientData instanceData, int direction,
                         ClientData *handlePtr) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(instanceData);
    if (direction & infoPtr->validMask) {
        *handlePtr = static_cast<ClientData>(infoPtr->handle);
        return JIX_OK;
    }
    return JIX_ERROR;
}

Jix_ChannelType consoleChannelType = {
    "console",          ConsoleBlockModeProc, ConsoleCloseProc,
    ConsoleInputProc,   ConsoleOutputProc,    nullptr,
    nullptr,            nullptr,              ConsoleWatchProc,
    ConsoleGetHandleProc, nullptr,
};

} // namespace

extern "C" {

Jix_Channel JixWinOpenConsoleChannel(void *handle, char *channelName,
                                     int permissions) {
    EnsureConsoleSource();
    ConsoleInfo *infoPtr =
        reinterpret_cast<ConsoleInfo *>(Jix_Alloc(sizeof(ConsoleInfo)));
    memset(infoPtr, 0, sizeof(ConsoleInfo));
    infoPtr->handle = static_cast<HANDLE>(handle);
    infoPtr->validMask = permissions & CHANNEL_MODE_MASK;
    snprintf(channelName, 32, "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(infoPtr)));
    if (permissions & JIX_READABLE) {
        infoPtr->reader.Start(ReadLine, infoPtr, THREAD_PRIORITY_HIGHEST);
    }
    if (permissions & JIX_WRITABLE) {
        infoPtr->writer.Start(infoPtr->handle);
    }
    infoPtr->channel = Jix_CreateChannel(&consoleChannelType, channelName,
                                         infoPtr, infoPtr->validMask);
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-translation", "auto");
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-eofchar", "\x1a {}");
    char encoding[4 + JIX_INTEGER_SPACE];
    snprintf(encoding, sizeof(encoding), "cp%u", GetConsoleCP());
    /* Without that code page's table the channel keeps the system encoding. */
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-encoding", encoding);
    return infoPtr->channel;
}

} // extern "C"
