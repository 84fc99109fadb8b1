/*
 * jixWinChan.cpp --
 *
 *	Opening channels on Windows: files by name (the built-in node of the
 *	open hook list), channels over handles the process already has, and
 *	the default standard channels. The kind of handle picks the driver:
 *	a character device that answers GetConsoleMode is a console, one that
 *	answers GetCommState a serial port; pipes, disk files and other
 *	devices go to the file driver, which reads a pipe whose writer has
 *	gone as at its end.
 */

#include "jixWinInt.h"
#include "events/jixEventInt.h"

namespace {

// Turns a file name, a raw handle or a standard stream number into a channel. JixpOpenFileChannel
// works out the mode, opens the handle with CreateFileA and may then seek to the end;
// JixpGetDefaultStdChannel fetches a handle the process already has and passes it to
// Jix_MakeFileChannel. Both routes classify the handle with KindOf and give it to a driver through
// ChannelForHandle. Failure gives a null channel, and an open refused by Windows also sets the
// error number and, when there is an interpreter, leaves a message in its result.
struct AccessMap {
    int jixMode;
    DWORD desiredAccess;
    int channelMode;
};

constexpr AccessMap kAccessModes[] = {
    {JIX_O_RDONLY, GENERIC_READ, JIX_READABLE},
    {JIX_O_WRONLY, GENERIC_WRITE, JIX_WRITABLE},
    {JIX_O_RDWR, GENERIC_READ | GENERIC_WRITE, JIX_READABLE | JIX_WRITABLE},
};

// JIX_O_EXCL matters only beside JIX_O_CREAT, where CREATE_NEW makes an existing file an error;
// alone it falls through to OPEN_EXISTING. Create with truncate gives CREATE_ALWAYS, which empties
// an existing file, while truncate alone fails when there is no file.
DWORD CreationDisposition(int mode) {
    switch (mode & (JIX_O_CREAT | JIX_O_EXCL | JIX_O_TRUNC)) {
    case JIX_O_CREAT:
        return OPEN_ALWAYS;
    case JIX_O_TRUNC:
    case JIX_O_TRUNC | JIX_O_EXCL:
        return TRUNCATE_EXISTING;
    case JIX_O_CREAT | JIX_O_TRUNC:
        return CREATE_ALWAYS;
    case JIX_O_CREAT | JIX_O_EXCL:
    case JIX_O_CREAT | JIX_O_EXCL | JIX_O_TRUNC:
        return CREATE_NEW;
    default:
        return OPEN_EXISTING;
    }
}

enum HandleKind { kFileKind, kConsoleKind, kSerialKind, kBadKind };

HandleKind KindOf(HANDLE handle) {
    DWORD type = GetFileType(handle);
    if (type > FILE_TYPE_PIPE) {
        return kBadKind;
    }
    if (type == FILE_TYPE_CHAR) {
        DWORD consoleMode;
        if (GetConsoleMode(handle, &consoleMode)) {
            return kConsoleKind;
        }
        DCB dcb;
        if (GetCommState(handle, &dcb)) {
            return kSerialKind;
        }
    }
    /* Pipes are served as files for now. */
    return kFileKind;
}

Jix_Channel ChannelForHandle(HANDLE handle, char *channelName, int mode,
                             int appendMode, HandleKind kind) {
    if (kind == kConsoleKind) {
        return JixWinOpenConsoleChannel(handle, channelName, mode);
    }
    if (kind == kSerialKind) {
        return JixWinOpenSerialChannel(handle, channelName, mode);
    }
    return JixWinOpenFileChannel(handle, channelName, mode, appendMode);
}

void OpenFailed(Jix_Interp *interp, const char *fileName, const char *what) {
    if (interp != nullptr) {
        Jix_AppendResult(interp, "couldn't open \"", fileName, "\": ", what,
                         nullptr);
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
    Jix_DString buffer, ds;
    const char *native = Jix_TranslateFileName(interp, fileName, &buffer);
    if (native == nullptr) {
        return nullptr;
    }
    const char *nativeName = Jix_WinUtfToTChar(native, -1, &ds);
    const AccessMap *accessPtr = nullptr;
    for (const AccessMap &a : kAccessModes) {
        if ((mode & JIX_O_ACCMODE) == a.jixMode) {
            accessPtr = &a;
        }
    }
    if (accessPtr == nullptr) {
        Jix_DStringFree(&ds);
        Jix_DStringFree(&buffer);
        Jix_Panic("JixpOpenFileChannel: invalid mode value");
        return nullptr;
    }
    bool creating = (mode & JIX_O_CREAT) != 0;
    DWORD attributes;
    if (creating) {
        attributes = (permissions & 0200) ? FILE_ATTRIBUTE_NORMAL
                                          : FILE_ATTRIBUTE_READONLY;
    } else {
        attributes = jixWinProcs->getFileAttributesProc(nativeName);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            attributes = 0;
        }
    }
    HANDLE handle = jixWinProcs->createFileProc(
        nativeName, accessPtr->desiredAccess,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CreationDisposition(mode),
        attributes, nullptr);
    Jix_DStringFree(&ds);
    Jix_DStringFree(&buffer);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_OPEN_FAILED) {
            err = creating ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND;
        }
        JixWinConvertError(err);
        if (interp != nullptr) {
            OpenFailed(interp, fileName, Jix_PosixError(interp));
        }
        return nullptr;
    }
    HandleKind kind = KindOf(handle);
    if (kind == kBadKind) {
        CloseHandle(handle);
        OpenFailed(interp, fileName, "bad file type");
        return nullptr;
    }
    char channelName[32];
    Jix_Channel chan = ChannelForHandle(handle, channelName,
                                        accessPtr->channelMode,
                                        (mode & JIX_O_APPEND) != 0, kind);
    if (chan == nullptr) {
        CloseHandle(handle);
        JixWinConvertError(ERROR_INVALID_HANDLE);
        if (interp != nullptr) {
            OpenFailed(interp, fileName, Jix_PosixError(interp));
        }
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

// Unlike the open by name, this leaves no message and does not close a handle it refuses, so the
// handle stays with the caller.
Jix_Channel Jix_MakeFileChannel(ClientData rawHandle, int mode) {
    if (mode == 0) {
        return nullptr;
    }
    HANDLE handle = static_cast<HANDLE>(rawHandle);
    HandleKind kind = KindOf(handle);
    if (kind == kBadKind) {
        return nullptr;
    }
    char channelName[32];
    return ChannelForHandle(handle, channelName, mode, 0, kind);
}

Jix_Channel JixpGetDefaultStdChannel(int type) {
    DWORD handleId;
    int mode;
    const char *buffering;
    switch (type) {
    case JIX_STDIN:
        handleId = STD_INPUT_HANDLE;
        mode = JIX_READABLE;
        buffering = "line";
        break;
    case JIX_STDOUT:
        handleId = STD_OUTPUT_HANDLE;
        mode = JIX_WRITABLE;
        buffering = "line";
        break;
    case JIX_STDERR:
        handleId = STD_ERROR_HANDLE;
        mode = JIX_WRITABLE;
        buffering = "none";
        break;
    default:
        Jix_Panic("JixGetDefaultStdChannel: Unexpected channel type");
        return nullptr;
    }
    HANDLE handle = GetStdHandle(handleId);
    // Null means the process has no such handle, as in a program without a console;
    // INVALID_HANDLE_VALUE means the query failed. Either way there is no default channel.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        return nullptr;
    }
    Jix_Channel chan = Jix_MakeFileChannel(handle, mode);
    if (chan == nullptr) {
        return nullptr;
    }
    // The chain stops at the first option refused, and a channel with only part of its settings is
    // closed rather than returned.
    if (Jix_SetChannelOption(nullptr, chan, "-translation", "auto") != JIX_OK ||
        Jix_SetChannelOption(nullptr, chan, "-eofchar",
                             type == JIX_STDIN ? "\x1a" : "") != JIX_OK ||
        Jix_SetChannelOption(nullptr, chan, "-buffering", buffering) != JIX_OK) {
        Jix_Close(nullptr, chan);
        return nullptr;
    }
    return chan;
}

} // extern "C"
