/*
 * jixWinFile.cpp --
 *
 *	The "file" channel driver on Windows: disk files and character
 *	devices that are neither consoles nor serial ports, through ReadFile,
 *	WriteFile and SetFilePointerEx. A disk file is always ready and never
 *	blocks, so the blocking mode is only recorded. Every write is pushed
 *	to the disk at once; in append mode each write first moves to the
 *	end. Positions are 32-bit. A watched file is reported ready on every
 *	pass of the event loop, through the file event source. The record
 *	behind each channel, and the procedures that only read it, are the
 *	shared ones of io/jixFileChan.cpp.
 */

#include "jixWinInt.h"
#include "events/jixEvent.h"

#include <errno.h>
#include <io.h>
#include <string.h>
#include <sys/stat.h>

#include <windows.h>

namespace {

/* A file event is queued for the record (beside the shared bits). */
constexpr int kPending = 1;
constexpr int kAppend = JIX_FILE_APPEND;

/* The shared file record (io/jixIO.h) holds the handle. */
using FileInfo = JixFileRecord;

inline HANDLE HandleOf(const FileInfo *infoPtr) {
    return static_cast<HANDLE>(infoPtr->handle);
}

bool sourceCreated = false;

struct FileEvent {
    Jix_Event header;
    FileInfo *infoPtr;
};

bool StillOpen(const FileInfo *infoPtr) {
    for (FileInfo *p = JixFirstFileRecord(); p != nullptr; p = p->nextPtr) {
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
    for (FileInfo *infoPtr = JixFirstFileRecord(); infoPtr != nullptr;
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
    for (FileInfo *infoPtr = JixFirstFileRecord(); infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->watchMask != 0 && !(infoPtr->flags & kPending)) {
            infoPtr->flags |= kPending;
            FileEvent *evPtr =
                reinterpret_cast<FileEvent *>(Jix_Alloc(sizeof(FileEvent)));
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
    JixFileNoteBlockMode(static_cast<FileInfo *>(instanceData), mode);
    return 0;
}

int FileInputProc(ClientData instanceData, char *buf, int toRead,
                  int *errorCodePtr) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    DWORD bytesRead;
    *errorCodePtr = 0;
    if (ReadFile(HandleOf(infoPtr), buf, static_cast<DWORD>(toRead), &bytesRead,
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
        SetFilePointerEx(HandleOf(infoPtr), zero, nullptr, FILE_END);
    }
    if (!WriteFile(HandleOf(infoPtr), buf, static_cast<DWORD>(toWrite),
                   &bytesWritten, nullptr)) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    FlushFileBuffers(HandleOf(infoPtr));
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
        !SetFilePointerEx(HandleOf(infoPtr), distance, &old, FILE_CURRENT)) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    distance.QuadPart = offset;
    if (!SetFilePointerEx(HandleOf(infoPtr), distance, &pos, moveMethods[mode])) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    if (pos.QuadPart > INT32_MAX) {
        if (mayOvershoot) {
            SetFilePointerEx(HandleOf(infoPtr), old, nullptr, FILE_BEGIN);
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
    bool keep = JixInExit() && IsStdHandle(HandleOf(infoPtr));
    if (!keep && !CloseHandle(HandleOf(infoPtr))) {
        errorCode = ConvertedError(GetLastError());
    }
    JixFreeFileRecord(infoPtr);
    return errorCode;
}

/* The shared watch; a watched file is ready on the next pass at once. */
void FileWatchProc(ClientData instanceData, int mask) {
    JixFileWatchProc(instanceData, mask);
    if (static_cast<FileInfo *>(instanceData)->watchMask != 0) {
        ZeroBlockTime();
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
 * A channel over an open handle. The same handle gives the same channel
 * when asked with the same directions, and none otherwise.
 */
Jix_Channel JixWinOpenFileChannel(void *handle, char *channelName,
                                  int permissions, int appendMode) {
    EnsureEventSource();
    return JixOpenFileRecord(&fileChannelType, handle, channelName,
                             permissions, appendMode ? kAppend : 0);
}

} // extern "C"
