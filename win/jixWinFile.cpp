/*
 * jixWinFile.cpp --
 *
 *	The "file" channel driver on Windows: disk files and character
 *	devices that are neither consoles nor serial ports, through ReadFile,
 *	WriteFile and SetFilePointerEx. A disk file is always ready and never
 *	blocks, so the blocking mode is only recorded. Every write is pushed
 *	to the disk at once; in append mode each write first moves to the
 *	end. Positions are 32-bit. A watched file is reported ready on every
 *	pass of the event loop, through the file event source.
 */

#include "events/jixEventInt.h"

#include <stdio.h>

#include <windows.h>

namespace {

constexpr int kPending = 1;
constexpr int kNonBlocking = 2;
constexpr int kAppend = 4;

struct FileInfo {
    Jix_Channel channel;
    int validMask;
    int watchMask;
    int flags;
    HANDLE handle;
    FileInfo *nextPtr;
};

FileInfo *firstFilePtr = nullptr;
bool sourceCreated = false;

struct FileEvent {
    Jix_Event header;
    FileInfo *infoPtr;
};

bool StillOpen(const FileInfo *infoPtr) {
    for (FileInfo *p = firstFilePtr; p != nullptr; p = p->nextPtr) {
        if (p == infoPtr) {
            return true;
        }
    }
    return false;
}

void ZeroBlockTime() {
    Jix_Time blockTime = {0, 0};
    Jix_SetMaxBlockTime(&blockTime);
}

void FileSetupProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    for (FileInfo *infoPtr = firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->watchMask != 0) {
            ZeroBlockTime();
            return;
        }
    }
}

int FileEventProc(Jix_Event *evPtr, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return 0;
    }
    FileInfo *infoPtr = reinterpret_cast<FileEvent *>(evPtr)->infoPtr;
    if (StillOpen(infoPtr)) {
        infoPtr->flags &= ~kPending;
        Jix_NotifyChannel(infoPtr->channel, infoPtr->watchMask);
    }
    return 1;
}

void FileCheckProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    for (FileInfo *infoPtr = firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->watchMask != 0 && !(infoPtr->flags & kPending)) {
            infoPtr->flags |= kPending;
            FileEvent *evPtr =
                reinterpret_cast<FileEvent *>(ckalloc(sizeof(FileEvent)));
            evPtr->header.proc = FileEventProc;
            evPtr->infoPtr = infoPtr;
            Jix_QueueEvent(&evPtr->header, JIX_QUEUE_TAIL);
        }
    }
}

void FileExitHandler(ClientData) {
    Jix_DeleteEventSource(FileSetupProc, FileCheckProc, nullptr);
    sourceCreated = false;
}

void EnsureEventSource() {
    if (!sourceCreated) {
        sourceCreated = true;
        Jix_CreateEventSource(FileSetupProc, FileCheckProc, nullptr);
        Jix_CreateThreadExitHandler(FileExitHandler, nullptr);
    }
}

int ConvertedError(DWORD code) {
    JixWinConvertError(code);
    return Jix_GetErrno();
}

bool IsStdHandle(HANDLE handle) {
    return handle == GetStdHandle(STD_INPUT_HANDLE) ||
           handle == GetStdHandle(STD_OUTPUT_HANDLE) ||
           handle == GetStdHandle(STD_ERROR_HANDLE);
}

int FileBlockModeProc(ClientData instanceData, int mode) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    if (mode == JIX_MODE_NONBLOCKING) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

int FileInputProc(ClientData instanceData, char *buf, int toRead,
                  int *errorCodePtr) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    DWORD bytesRead;
    *errorCodePtr = 0;
    if (ReadFile(infoPtr->handle, buf, static_cast<DWORD>(toRead), &bytesRead,
                 nullptr)) {
        return static_cast<int>(bytesRead);
    }
    int err = ConvertedError(GetLastError());
    if (err == JIX_EPIPE) {
        return 0; /* the writer of a pipe went away: end of file */
    }
    *errorCodePtr = err;
    return -1;
}

int FileOutputProc(ClientData instanceData, const char *buf, int toWrite,
                   int *errorCodePtr) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    DWORD bytesWritten;
    *errorCodePtr = 0;
    if (infoPtr->flags & kAppend) {
        /* The 64-bit call: the 32-bit one fails on files past 4 GB. */
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        SetFilePointerEx(infoPtr->handle, zero, nullptr, FILE_END);
    }
    if (!WriteFile(infoPtr->handle, buf, static_cast<DWORD>(toWrite),
                   &bytesWritten, nullptr)) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    FlushFileBuffers(infoPtr->handle);
    return static_cast<int>(bytesWritten);
}

/*
 * Positions are 32-bit integers: one that does not fit fails with EFBIG
 * (the file itself may be larger), and a seek that would go there leaves
 * the position where it was. The system call works in 64 bits, so
 * nothing wraps on the way.
 */
int FileSeekProc(ClientData instanceData, long offset, int mode,
                 int *errorCodePtr) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    static const DWORD moveMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (mode < 0 || mode > 2) {
        *errorCodePtr = JIX_EINVAL;
        return -1;
    }
    /* Asking where the file is moves nothing; other moves may overshoot. */
    bool mayOvershoot = mode == 2 || (mode == 1 && offset != 0);
    LARGE_INTEGER old, distance, pos;
    old.QuadPart = 0;
    distance.QuadPart = 0;
    if (mayOvershoot &&
        !SetFilePointerEx(infoPtr->handle, distance, &old, FILE_CURRENT)) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    distance.QuadPart = offset;
    if (!SetFilePointerEx(infoPtr->handle, distance, &pos, moveMethods[mode])) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    if (pos.QuadPart > INT32_MAX) {
        if (mayOvershoot) {
            SetFilePointerEx(infoPtr->handle, old, nullptr, FILE_BEGIN);
        }
        *errorCodePtr = JIX_EFBIG;
        return -1;
    }
    *errorCodePtr = 0;
    return static_cast<int>(pos.QuadPart);
}

int FileCloseProc(ClientData instanceData, Jix_Interp *) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    int errorCode = 0;
    infoPtr->watchMask = 0;
    /* At exit the process's standard handles stay for the runtime. */
    bool keep = JixInExit() && IsStdHandle(infoPtr->handle);
    if (!keep && !CloseHandle(infoPtr->handle)) {
        errorCode = ConvertedError(GetLastError());
    }
    for (FileInfo **linkPtr = &firstFilePtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    ckfree(reinterpret_cast<char *>(infoPtr));
    return errorCode;
}

void FileWatchProc(ClientData instanceData, int mask) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0) {
        ZeroBlockTime();
    }
}

int FileGetHandleProc(ClientData instanceData, int direction,
                      ClientData *handlePtr) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    if (direction & infoPtr->validMask) {
        *handlePtr = static_cast<ClientData>(infoPtr->handle);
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
 * A channel over an open handle. The same handle gives the same channel
 * when asked with the same directions, and none otherwise.
 */
Jix_Channel JixWinOpenFileChannel(void *handle, char *channelName,
                                  int permissions, int appendMode) {
    for (FileInfo *infoPtr = firstFilePtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->handle == static_cast<HANDLE>(handle)) {
            return infoPtr->validMask == permissions ? infoPtr->channel
                                                     : nullptr;
        }
    }
    EnsureEventSource();
    FileInfo *infoPtr = reinterpret_cast<FileInfo *>(ckalloc(sizeof(FileInfo)));
    infoPtr->validMask = permissions & CHANNEL_MODE_MASK;
    infoPtr->watchMask = 0;
    infoPtr->flags = appendMode ? kAppend : 0;
    infoPtr->handle = static_cast<HANDLE>(handle);
    infoPtr->nextPtr = firstFilePtr;
    firstFilePtr = infoPtr;
    snprintf(channelName, 32, "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(infoPtr)));
    infoPtr->channel = Jix_CreateChannel(&fileChannelType, channelName, infoPtr,
                                         infoPtr->validMask);
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-translation", "auto");
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-eofchar", "\x1a {}");
    return infoPtr->channel;
}

} // extern "C"
