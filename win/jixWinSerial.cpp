/*
 * jixWinSerial.cpp --
 *
 *	The "serial" channel driver on Windows: a COM port through the Win32
 *	comm API. Blocking mode is a choice of read time-outs (a blocking read
 *	returns as soon as a byte is there, a non-blocking one at once). The
 *	event source polls the watched ports every poll interval with
 *	ClearCommError: readable when the input queue holds bytes, writable
 *	once output written since the last writable event has drained.
 */

#include "jixWinInt.h"
#include "events/jixEvent.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "io/jixIO.h"
#include "files/jixFile.h"
#include "startup/jixStartup.h"
#include "platform/jixPlatform.h"

#include <stdio.h>
#include <string.h>

#include <windows.h>

namespace {

constexpr int kPending = 1;
constexpr int kNonBlocking = 2;
constexpr int kWritten = 0x20;
constexpr int kDefaultPollInterval = 10;

struct SerialInfo {
    HANDLE handle;
    SerialInfo *nextPtr; /* the list of watched ports */
    Jix_Channel channel;
    int validMask;
    int watchMask;
    int flags;
    int writable;
    int readable;
    int pollInterval;
};

struct SerialEvent {
    Jix_Event header;
    SerialInfo *infoPtr;
};

SerialInfo *firstSerialPtr = nullptr;
bool sourceCreated = false;

constexpr COMMTIMEOUTS kBlockingTimeouts = {MAXDWORD, MAXDWORD, MAXDWORD - 1, 0, 0};
constexpr COMMTIMEOUTS kNonBlockingTimeouts = {0, 0, 1, 0, 0};

constexpr char kParities[] = "noems"; /* indexed by the DCB parity */

int ConvertedError(DWORD code) {
    JixWinConvertError(code);
    return Jix_GetErrno();
}

void Unwatch(SerialInfo *infoPtr) {
    for (SerialInfo **linkPtr = &firstSerialPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == infoPtr) {
            *linkPtr = infoPtr->nextPtr;
            break;
        }
    }
    infoPtr->nextPtr = nullptr;
}

bool IsWatched(const SerialInfo *infoPtr) {
    for (SerialInfo *p = firstSerialPtr; p != nullptr; p = p->nextPtr) {
        if (p == infoPtr) {
            return true;
        }
    }
    return false;
}

void SetBlockTimeMs(int ms) {
    Jix_Time blockTime = {ms / 1000, (ms % 1000) * 1000};
    Jix_SetMaxBlockTime(&blockTime);
}

void SerialSetupProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS) || firstSerialPtr == nullptr) {
        return;
    }
    int interval = firstSerialPtr->pollInterval;
    for (SerialInfo *infoPtr = firstSerialPtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->pollInterval < interval) {
            interval = infoPtr->pollInterval;
        }
    }
    SetBlockTimeMs(interval < 0 ? 0 : interval);
}

int SerialEventProc(Jix_Event *evPtr, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return 0;
    }
    SerialInfo *infoPtr = reinterpret_cast<SerialEvent *>(evPtr)->infoPtr;
    if (!IsWatched(infoPtr)) {
        return 1; /* closed or no longer watched meanwhile */
    }
    infoPtr->flags &= ~kPending;
    int mask = 0;
    if (infoPtr->writable) {
        mask |= JIX_WRITABLE;
        infoPtr->writable = 0;
    }
    if (infoPtr->readable) {
        mask |= JIX_READABLE;
        infoPtr->readable = 0;
    }
    Jix_NotifyChannel(infoPtr->channel, infoPtr->watchMask & mask);
    return 1;
}

void SerialCheckProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    for (SerialInfo *infoPtr = firstSerialPtr; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->flags & kPending) {
            continue;
        }
        DWORD errors;
        COMSTAT stat;
        if (!ClearCommError(infoPtr->handle, &errors, &stat)) {
            continue;
        }
        bool ready = false;
        if ((infoPtr->watchMask & JIX_WRITABLE) && (infoPtr->flags & kWritten) &&
            stat.cbOutQue == 0) {
            infoPtr->flags &= ~kWritten;
            infoPtr->writable = 1;
            ready = true;
        }
        if ((infoPtr->watchMask & JIX_READABLE) && stat.cbInQue > 0) {
            infoPtr->readable = 1;
            ready = true;
        }
        if (ready) {
            infoPtr->flags |= kPending;
            SerialEvent *evPtr =
                reinterpret_cast<SerialEvent *>(Jix_Alloc(sizeof(SerialEvent)));
            evPtr->header.proc = SerialEventProc;
            evPtr->infoPtr = infoPtr;
            Jix_QueueEvent(&evPtr->header, JIX_QUEUE_TAIL);
        }
    }
}

void SerialExitHandler(ClientData) {
    Jix_DeleteEventSource(SerialSetupProc, SerialCheckProc, nullptr);
    sourceCreated = false;
}

int SerialBlockModeProc(ClientData instanceData, int mode) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    COMMTIMEOUTS timeouts =
        (mode == JIX_MODE_NONBLOCKING) ? kNonBlockingTimeouts : kBlockingTimeouts;
    if (!SetCommTimeouts(infoPtr->handle, &timeouts)) {
        return ConvertedError(GetLastError());
    }
    if (mode == JIX_MODE_NONBLOCKING) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

int SerialInputProc(ClientData instanceData, char *buf, int toRead, int *errorCodePtr) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    *errorCodePtr = 0;
    DWORD errors;
    COMSTAT stat;
    if (!ClearCommError(infoPtr->handle, &errors, &stat)) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    if (errors != 0) {
        *errorCodePtr = JIX_EIO;
        return -1;
    }
    if (toRead == 0) {
        return 0;
    }
    DWORD want = static_cast<DWORD>(toRead);
    if (stat.cbInQue == 0) {
        if (infoPtr->flags & kNonBlocking) {
            *errorCodePtr = JIX_EAGAIN;
            return -1;
        }
        want = 1; /* waits for the first byte */
    } else if (stat.cbInQue < want) {
        want = stat.cbInQue;
    }
    DWORD bytesRead = 0;
    if (!ReadFile(infoPtr->handle, buf, want, &bytesRead, nullptr) &&
        GetLastError() != ERROR_IO_PENDING) {
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    return static_cast<int>(bytesRead);
}

int SerialOutputProc(ClientData instanceData, const char *buf, int toWrite,
                     int *errorCodePtr) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    *errorCodePtr = 0;
    if (toWrite == 0) {
        return 0;
    }
    infoPtr->flags |= kWritten;
    DWORD written = 0;
    if (!WriteFile(infoPtr->handle, buf, static_cast<DWORD>(toWrite), &written, nullptr)) {
        if (GetLastError() == ERROR_IO_PENDING) {
            return toWrite;
        }
        *errorCodePtr = ConvertedError(GetLastError());
        return -1;
    }
    return static_cast<int>(written);
}

bool IsStdHandle(HANDLE handle) {
    return handle == GetStdHandle(STD_INPUT_HANDLE) ||
           handle == GetStdHandle(STD_OUTPUT_HANDLE) ||
           handle == GetStdHandle(STD_ERROR_HANDLE);
}

int SerialCloseProc(ClientData instanceData, Jix_Interp *) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    int errorCode = 0;
    infoPtr->watchMask = 0;
    bool keep = JixInExit() && IsStdHandle(infoPtr->handle);
    if (!keep && !CloseHandle(infoPtr->handle)) {
        errorCode = ConvertedError(GetLastError());
    }
    Unwatch(infoPtr);
    Jix_Free(reinterpret_cast<char *>(infoPtr));
    return errorCode;
}

int SetMode(ClientData instanceData, Jix_Interp *interp, const char *value) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    DCB dcb;
    if (!GetCommState(infoPtr->handle, &dcb)) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "can't get comm state", nullptr);
        }
        return JIX_ERROR;
    }
    /* An empty value would leave the line as it is: no mode at all. */
    Jix_DString ds;
    const char *native = Jix_UtfToExternalDString(nullptr, value, -1, &ds);
    bool ok = native[0] != '\0' && BuildCommDCBA(native, &dcb) &&
              SetCommState(infoPtr->handle, &dcb);
    Jix_DStringFree(&ds);
    if (!ok) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, jixSerialBadMode, nullptr);
        }
        return JIX_ERROR;
    }
    return JIX_OK;
}

void GetMode(ClientData instanceData, char *buf, size_t size) {
    static const char *const stopBits[] = {"1", "1.5", "2"};
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    DCB dcb;
    buf[0] = '\0';
    if (!GetCommState(infoPtr->handle, &dcb)) {
        return;
    }
    char parity = dcb.Parity < sizeof(kParities) - 1 ? kParities[dcb.Parity] : '?';
    const char *stop = dcb.StopBits < 3 ? stopBits[dcb.StopBits] : "?";
    snprintf(buf, size, "%d,%c,%d,%s", static_cast<int>(dcb.BaudRate), parity,
             static_cast<int>(dcb.ByteSize), stop);
}

constexpr JixSerialModeProcs kModeProcs = {GetMode, SetMode};

int SerialSetOptionProc(ClientData instanceData, Jix_Interp *interp,
                        const char *optionName, const char *value) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    return JixSerialSetOption(&kModeProcs, instanceData, &infoPtr->pollInterval,
                              interp, optionName, value);
}

int SerialGetOptionProc(ClientData instanceData, Jix_Interp *interp,
                        const char *optionName, Jix_DString *dsPtr) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    return JixSerialGetOption(&kModeProcs, instanceData, infoPtr->pollInterval,
                              interp, optionName, dsPtr);
}

void SerialWatchProc(ClientData instanceData, int mask) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    int oldMask = infoPtr->watchMask;
    infoPtr->watchMask = mask & infoPtr->validMask;
    if (infoPtr->watchMask != 0) {
        if (oldMask == 0) {
            infoPtr->nextPtr = firstSerialPtr;
            firstSerialPtr = infoPtr;
        }
        SetBlockTimeMs(infoPtr->pollInterval);
    } else if (oldMask != 0) {
        Unwatch(infoPtr);
    }
}

int SerialGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr) {
    SerialInfo *infoPtr = static_cast<SerialInfo *>(instanceData);
    if (direction & infoPtr->validMask) {
        *handlePtr = static_cast<ClientData>(infoPtr->handle);
        return JIX_OK;
    }
    return JIX_ERROR;
}

Jix_ChannelType serialChannelType = {
    "serial",            SerialBlockModeProc, SerialCloseProc,
    SerialInputProc,     SerialOutputProc,    nullptr,
    SerialSetOptionProc, SerialGetOptionProc, SerialWatchProc,
    SerialGetHandleProc, nullptr,
};

} // namespace

extern "C" {

Jix_Channel JixWinOpenSerialChannel(void *rawHandle, char *channelName, int permissions) {
    if (!sourceCreated) {
        sourceCreated = true;
        Jix_CreateEventSource(SerialSetupProc, SerialCheckProc, nullptr);
        Jix_CreateThreadExitHandler(SerialExitHandler, nullptr);
    }
    HANDLE handle = static_cast<HANDLE>(rawHandle);
    SetupComm(handle, 4096, 4096);
    PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    COMMTIMEOUTS timeouts = kBlockingTimeouts;
    SetCommTimeouts(handle, &timeouts);
    SerialInfo *infoPtr = reinterpret_cast<SerialInfo *>(Jix_Alloc(sizeof(SerialInfo)));
    memset(infoPtr, 0, sizeof(SerialInfo));
    infoPtr->handle = handle;
    infoPtr->validMask = permissions & CHANNEL_MODE_MASK;
    infoPtr->pollInterval = kDefaultPollInterval;
    snprintf(channelName, 32, "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(infoPtr)));
    infoPtr->channel =
        Jix_CreateChannel(&serialChannelType, channelName, infoPtr, infoPtr->validMask);
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-translation", "auto");
    Jix_SetChannelOption(nullptr, infoPtr->channel, "-eofchar", "\x1a {}");
    return infoPtr->channel;
}

} // extern "C"
