/*
 * jixWinFile.cpp --
 *
 *	The "file" channel driver on Windows: disk files and character
 *	devices that are neither consoles nor serial ports, through ReadFile,
 *	WriteFile and SetFilePointer. A disk file is always ready and never
 *	blocks, so the blocking mode is only recorded. Every write is pushed
 *	to the disk at once; in append mode each write first moves to the
 *	end. Positions are 32-bit. The record behind each channel, and the
 *	procedures that only read it, are the shared ones of
 *	io/jixFileChan.cpp. Also the stat and access of native names.
 */

#include "jixWinInt.h"

#include <errno.h>
#include <io.h>
#include <string.h>
#include <sys/stat.h>

#include <windows.h>

namespace {

constexpr int kAppend = JIX_FILE_APPEND;

/* The shared file record (io/jixIO.h) holds the handle. */
using FileInfo = JixFileRecord;

inline HANDLE HandleOf(const FileInfo *infoPtr) {
    return static_cast<HANDLE>(infoPtr->handle);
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
        SetFilePointer(HandleOf(infoPtr), 0, nullptr, FILE_END);
    }
    if (!WriteFile(HandleOf(infoPtr), buf, static_cast<DWORD>(toWrite),
                   &bytesWritten, nullptr)) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    FlushFileBuffers(HandleOf(infoPtr));
    return static_cast<int>(bytesWritten);
}

int FileSeekProc(ClientData instanceData, long offset, int mode,
                 int *errorCodePtr) {
    FileInfo *infoPtr = static_cast<FileInfo *>(instanceData);
    static const DWORD moveMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    if (mode < 0 || mode > 2) {
        *errorCodePtr = JIX_EINVAL;
        return -1;
    }
    SetLastError(NO_ERROR);
    DWORD newPos = SetFilePointer(HandleOf(infoPtr), static_cast<LONG>(offset),
                                  nullptr, moveMethods[mode]);
    if (newPos == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    *errorCodePtr = 0;
    return static_cast<int>(newPos);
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

Jix_ChannelType fileChannelType = {
    "file",           FileBlockModeProc, FileCloseProc,
    FileInputProc,    FileOutputProc,    FileSeekProc,
    nullptr,          nullptr,           JixFileWatchProc,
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
    return JixOpenFileRecord(&fileChannelType, handle, channelName,
                             permissions, appendMode ? kAppend : 0);
}

/*
 * Stat and access of native names through the C runtime, which already
 * speaks the numbers of the error table. Wildcards name no file.
 */
int JixpStat(const char *path, Jix_StatBuf *buf) {
    if (strpbrk(path, "?*") != nullptr) {
        Jix_SetErrno(JIX_ENOENT);
        return -1;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        Jix_SetErrno(errno);
        return -1;
    }
    JixStatBufFromRuntime(&st, buf);
    return 0;
}

int JixpAccess(const char *path, int mode) {
    if (access(path, mode) != 0) {
        Jix_SetErrno(errno);
        return -1;
    }
    return 0;
}

/* Names pass to the "A" interfaces in the system encoding. */
char *Jix_WinUtfToTChar(const char *string, int len, Jix_DString *dsPtr) {
    return Jix_UtfToExternalDString(nullptr, string, len, dsPtr);
}

} // extern "C"
