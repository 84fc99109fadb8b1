/*
 * jixWinConsole.cpp --
 *
 *	The "console" channel driver. A console read blocks until the user
 *	ends a line, and a write may block too, so each direction has a
 *	worker thread: the reader reads one line into the record's buffer
 *	when asked, the writer writes the record's write buffer. The
 *	interpreter thread and a worker hand the record back and forth
 *	through events only:
 *	  - readable (manual reset): set while the read buffer may be looked
 *	    at; cleared by the interpreter thread before it sets start-reader;
 *	  - writable (manual reset): set while the write buffer is free;
 *	    cleared before start-writer is set.
 *	After signalling, a worker wakes the interpreter thread's notifier,
 *	and the console event source turns the state of the watched consoles
 *	into channel events. Closing terminates the threads.
 */

#include "events/jixEventInt.h"

#include <stdio.h>
#include <string.h>

#include <windows.h>

namespace {

constexpr int kPending = 1;
constexpr int kNonBlocking = 2;

constexpr int kReadEof = 4;
constexpr int kReadBuffered = 8;

constexpr DWORD kReadBufferSize = 8192;
constexpr SIZE_T kThreadStack = 8000;

struct ConsoleInfo {
    HANDLE handle;
    ConsoleInfo *nextPtr; /* the list of watched consoles */
    Jix_Channel channel;
    int validMask;
    int watchMask;
    int flags;
    DWORD threadId; /* the interpreter thread */
    HANDLE writeThread;
    HANDLE readThread;
    HANDLE writable;
    HANDLE readable;
    HANDLE startWriter;
    HANDLE startReader;
    DWORD writeError;
    char *writeBuf;
    int writeBufLen;
    int toWrite;
    int readFlags; /* handed over through the events */
    DWORD bytesRead;
    DWORD offset;
    char buffer[kReadBufferSize];
};

ConsoleInfo *firstConsolePtr = nullptr;

void Alert(ConsoleInfo *infoPtr) { JixChannelAlertThread(infoPtr->threadId); }

DWORD WINAPI ConsoleReaderThread(LPVOID arg) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(arg);
    for (;;) {
        WaitForSingleObject(infoPtr->startReader, INFINITE);
        if (ReadConsoleA(infoPtr->handle, infoPtr->buffer, kReadBufferSize,
                         &infoPtr->bytesRead, nullptr)) {
            infoPtr->readFlags |= kReadBuffered;
        } else if (GetLastError() == static_cast<DWORD>(-1)) {
            infoPtr->readFlags = kReadEof;
        }
        SetEvent(infoPtr->readable);
        Alert(infoPtr);
    }
}

DWORD WINAPI ConsoleWriterThread(LPVOID arg) {
    ConsoleInfo *infoPtr = static_cast<ConsoleInfo *>(arg);
    for (;;) {
        WaitForSingleObject(infoPtr->startWriter, INFINITE);
        const char *buf = infoPtr->writeBuf;
        DWORD left = static_cast<DWORD>(infoPtr->toWrite);
        while (left > 0) {
            DWORD count;
            if (!WriteFile(infoPtr->handle, buf, left, &count, nullptr)) {
                infoPtr->writeError = GetLastError();
                break;
            }
            buf += count;
            left -= count;
        }
        SetEvent(infoPtr->writable);
        Alert(infoPtr);
    }
}

/* 0 when input is ready (a line, or the end), else -1 with the error. */
int WaitForRead(ConsoleInfo *infoPtr, bool blocking) {
    for (;;) {
        DWORD timeout = blocking ? INFINITE : 0;
        if (WaitForSingleObject(infoPtr->readable, timeout) == WAIT_TIMEOUT) {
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
        if (infoPtr->readFlags & kReadBuffered) {
            return 0;
        }
        ResetEvent(infoPtr->readable);
        SetEvent(infoPtr->startReader);
    }
}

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
    *errorCodePtr = 0;
    bool blocking = !(infoPtr->flags & kNonBlocking);
    if (WaitForSingleObject(infoPtr->writable, blocking ? INFINITE : 0) ==
        WAIT_TIMEOUT) {
        *errorCodePtr = JIX_EAGAIN;
        return -1;
    }
    if (infoPtr->writeError != 0) {
        JixWinConvertError(infoPtr->writeError);
        infoPtr->writeError = 0;
        *errorCodePtr = Jix_GetErrno();
        return -1;
    }
    if (!blocking) {
        if (toWrite > infoPtr->writeBufLen) {
            ckfree(infoPtr->writeBuf);
            infoPtr->writeBuf = ckalloc(static_cast<unsigned>(toWrite));
            infoPtr->writeBufLen = toWrite;
        }
        memcpy(infoPtr->writeBuf, buf, static_cast<size_t>(toWrite));
        infoPtr->toWrite = toWrite;
        ResetEvent(infoPtr->writable);
        SetEvent(infoPtr->startWriter);
        return toWrite;
    }
    DWORD written;
    if (!WriteFile(infoPtr->handle, buf, static_cast<DWORD>(toWrite), &written,
                   nullptr)) {
        JixWinConvertError(GetLastError());
        *errorCodePtr = Jix_GetErrno();
        return -1;
    }
    return static_cast<int>(written);
}

void CloseWorker(HANDLE *threadPtr, HANDLE *eventA, HANDLE *eventB) {
    if (*threadPtr != nullptr) {
        TerminateThread(*threadPtr, 0);
        WaitForSingleObject(*threadPtr, INFINITE);
        CloseHandle(*threadPtr);
        *threadPtr = nullptr;
    }
    if (*eventA != nullptr) {
        CloseHandle(*eventA);
        *eventA = nullptr;
    }
    if (*eventB != nullptr) {
        CloseHandle(*eventB);
        *eventB = nullptr;
    }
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

bool IsSet(HANDLE event) {
    return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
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
        if (IsSet(infoPtr->writable) || InputReady(infoPtr)) {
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
    int mask = IsSet(infoPtr->writable) ? JIX_WRITABLE : 0;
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
            !(IsSet(infoPtr->writable) || InputReady(infoPtr))) {
            continue;
        }
        infoPtr->flags |= kPending;
        ConsoleEvent *evPtr =
            reinterpret_cast<ConsoleEvent *>(ckalloc(sizeof(ConsoleEvent)));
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
    CloseWorker(&infoPtr->readThread, &infoPtr->readable,
                &infoPtr->startReader);
    if (infoPtr->writeThread != nullptr) {
        /* Pending output is written first. */
        WaitForSingleObject(infoPtr->writable, INFINITE);
    }
    CloseWorker(&infoPtr->writeThread, &infoPtr->writable,
                &infoPtr->startWriter);
    bool keep = JixInExit() && IsStdHandle(infoPtr->handle);
    if (!keep && !CloseHandle(infoPtr->handle)) {
        JixWinConvertError(GetLastError());
        errorCode = Jix_GetErrno();
    }
    Unwatch(infoPtr);
    ckfree(infoPtr->writeBuf);
    ckfree(reinterpret_cast<char *>(infoPtr));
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

HANDLE StartWorker(LPTHREAD_START_ROUTINE proc, ConsoleInfo *infoPtr) {
    DWORD id;
    return CreateThread(nullptr, kThreadStack, proc, infoPtr, 0, &id);
}

} // namespace

extern "C" {

Jix_Channel JixWinOpenConsoleChannel(void *handle, char *channelName,
                                     int permissions) {
    EnsureConsoleSource();
    ConsoleInfo *infoPtr =
        reinterpret_cast<ConsoleInfo *>(ckalloc(sizeof(ConsoleInfo)));
    memset(infoPtr, 0, sizeof(ConsoleInfo));
    infoPtr->handle = static_cast<HANDLE>(handle);
    infoPtr->validMask = permissions & CHANNEL_MODE_MASK;
    infoPtr->threadId = GetCurrentThreadId();
    snprintf(channelName, 32, "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(infoPtr)));
    if (permissions & JIX_READABLE) {
        infoPtr->readable = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        infoPtr->startReader = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        infoPtr->readThread = StartWorker(ConsoleReaderThread, infoPtr);
        SetThreadPriority(infoPtr->readThread, THREAD_PRIORITY_HIGHEST);
    }
    if (permissions & JIX_WRITABLE) {
        infoPtr->writable = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        infoPtr->startWriter = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        infoPtr->writeThread = StartWorker(ConsoleWriterThread, infoPtr);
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
