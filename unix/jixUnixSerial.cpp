/*
 * jixUnixSerial.cpp --
 *
 *	The "serial" channel driver on POSIX systems: a terminal device
 *	opened by name (a serial line, a pseudo-terminal) served through
 *	termios. The line is put into raw mode when the channel is made; a
 *	blocking read returns as soon as a byte is there. Options: "-mode"
 *	(baud,parity,data,stop, as on Windows) and "-pollinterval" (kept and
 *	reported for scripts written for Windows; the notifier polls the
 *	descriptor itself, so it changes nothing here).
 */

#include "jixUnixInt.h"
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

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SerialState {
    Jix_Channel channel;
    int validMask;
    int watchMask;
    int fd;
    int pollInterval;
};

struct Speed {
    int baud;
    speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

constexpr char kParities[] = "noems"; /* none, odd, even, mark, space */
constexpr tcflag_t kParityBits = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kParityFlags[] = {0, PARENB | PARODD, PARENB,
                                     PARENB | PARODD | CMSPAR, PARENB | CMSPAR};

struct DataBits {
    int bits;
    tcflag_t flag;
};
constexpr DataBits kDataBits[] = {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}};

inline int NativeError() { return JixUnixErrnoToPosix(errno); }

/* "baud,parity,data,stop" into the control flags and speed of tio. */
bool ParseMode(const char *value, struct termios *tio) {
    char *end;
    long baud = strtol(value, &end, 10);
    const Speed *speed = nullptr;
    for (const Speed &s : kSpeeds) {
        if (s.baud == baud) {
            speed = &s;
        }
    }
    if (end == value || *end != ',' || speed == nullptr) {
        return false;
    }
    const char *parity = end[1] != '\0' ? strchr(kParities, tolower(static_cast<unsigned char>(end[1]))) : nullptr;
    if (parity == nullptr || end[2] != ',') {
        return false;
    }
    const char *p = end + 3;
    const DataBits *data = nullptr;
    for (const DataBits &d : kDataBits) {
        if (p[0] == '0' + d.bits) {
            data = &d;
        }
    }
    if (data == nullptr || p[1] != ',') {
        return false;
    }
    const char *stop = p + 2;
    bool twoStop = strcmp(stop, "2") == 0 || strcmp(stop, "1.5") == 0;
    if (!twoStop && strcmp(stop, "1") != 0) {
        return false;
    }
    tio->c_cflag &= ~(kParityBits | CSIZE | CSTOPB);
    tio->c_cflag |= kParityFlags[parity - kParities] | data->flag | (twoStop ? CSTOPB : 0);
    cfsetispeed(tio, speed->code);
    cfsetospeed(tio, speed->code);
    return true;
}

/* The line's settings as "baud,parity,data,stop"; false if unreadable. */
bool FormatMode(int fd, char *buf, size_t size) {
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    int baud = 0;
    speed_t code = cfgetospeed(&tio);
    for (const Speed &s : kSpeeds) {
        if (s.code == code) {
            baud = s.baud;
        }
    }
    char parity = 'n';
    for (size_t i = 0; i < sizeof(kParityFlags) / sizeof(kParityFlags[0]); i++) {
        if ((tio.c_cflag & kParityBits) == kParityFlags[i]) {
            parity = kParities[i];
        }
    }
    int bits = 8;
    for (const DataBits &d : kDataBits) {
        if ((tio.c_cflag & CSIZE) == d.flag) {
            bits = d.bits;
        }
    }
    snprintf(buf, size, "%d,%c,%d,%s", baud, parity, bits,
             (tio.c_cflag & CSTOPB) ? "2" : "1");
    return true;
}

int SerialBlockModeProc(ClientData instanceData, int mode) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    int flags = fcntl(ssPtr->fd, F_GETFL);
    if (flags == -1) {
        return NativeError();
    }
    flags = (mode == JIX_MODE_NONBLOCKING) ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(ssPtr->fd, F_SETFL, flags) == -1 ? NativeError() : 0;
}

int SerialInputProc(ClientData instanceData, char *buf, int toRead, int *errorCodePtr) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    *errorCodePtr = 0;
    if (toRead == 0) {
        return 0;
    }
    for (;;) {
        ssize_t n = read(ssPtr->fd, buf, static_cast<size_t>(toRead));
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno != EINTR) {
            *errorCodePtr = NativeError();
            return -1;
        }
    }
}

int SerialOutputProc(ClientData instanceData, const char *buf, int toWrite,
                     int *errorCodePtr) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    *errorCodePtr = 0;
    for (;;) {
        ssize_t n = write(ssPtr->fd, buf, static_cast<size_t>(toWrite));
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno != EINTR) {
            *errorCodePtr = NativeError();
            return -1;
        }
    }
}

int SerialCloseProc(ClientData instanceData, Jix_Interp *) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    if (ssPtr->watchMask != 0) {
        JixUnixDeleteFileHandler(ssPtr->fd);
    }
    int errorCode = close(ssPtr->fd) < 0 ? NativeError() : 0;
    Jix_Free(reinterpret_cast<char *>(ssPtr));
    return errorCode;
}

void GetMode(ClientData instanceData, char *buf, size_t size) {
    if (!FormatMode(static_cast<SerialState *>(instanceData)->fd, buf, size)) {
        buf[0] = '\0';
    }
}

int SetMode(ClientData instanceData, Jix_Interp *interp, const char *value) {
    int fd = static_cast<SerialState *>(instanceData)->fd;
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "can't get comm state", nullptr);
        }
        return JIX_ERROR;
    }
    if (!ParseMode(value, &tio) || tcsetattr(fd, TCSADRAIN, &tio) != 0) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, jixSerialBadMode, nullptr);
        }
        return JIX_ERROR;
    }
    return JIX_OK;
}

constexpr JixSerialModeProcs kModeProcs = {GetMode, SetMode};

int SerialSetOptionProc(ClientData instanceData, Jix_Interp *interp,
                        const char *optionName, const char *value) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    return JixSerialSetOption(&kModeProcs, instanceData, &ssPtr->pollInterval,
                              interp, optionName, value);
}

int SerialGetOptionProc(ClientData instanceData, Jix_Interp *interp,
                        const char *optionName, Jix_DString *dsPtr) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    return JixSerialGetOption(&kModeProcs, instanceData, ssPtr->pollInterval,
                              interp, optionName, dsPtr);
}

void SerialHandlerProc(ClientData clientData, int mask) {
    SerialState *ssPtr = static_cast<SerialState *>(clientData);
    Jix_NotifyChannel(ssPtr->channel, mask & ssPtr->watchMask);
}

void SerialWatchProc(ClientData instanceData, int mask) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    ssPtr->watchMask = mask & ssPtr->validMask;
    if (ssPtr->watchMask != 0) {
        JixUnixCreateFileHandler(ssPtr->fd, ssPtr->watchMask, SerialHandlerProc, ssPtr);
    } else {
        JixUnixDeleteFileHandler(ssPtr->fd);
    }
}

int SerialGetHandleProc(ClientData instanceData, int direction, ClientData *handlePtr) {
    SerialState *ssPtr = static_cast<SerialState *>(instanceData);
    if (direction & ssPtr->validMask) {
        *handlePtr = reinterpret_cast<ClientData>(static_cast<intptr_t>(ssPtr->fd));
        return JIX_OK;
    }
    return JIX_ERROR;
}

Jix_ChannelType serialChannelType = {
    "serial",           SerialBlockModeProc, SerialCloseProc,
    SerialInputProc,    SerialOutputProc,    nullptr,
    SerialSetOptionProc, SerialGetOptionProc, SerialWatchProc,
    SerialGetHandleProc, nullptr,
};

/* Raw bytes both ways; a read returns once a byte is there. */
void MakeRaw(int fd) {
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        return;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

} // namespace

extern "C" {

Jix_Channel JixUnixOpenSerialChannel(int fd, char *channelName, int permissions) {
    MakeRaw(fd);
    SerialState *ssPtr = reinterpret_cast<SerialState *>(Jix_Alloc(sizeof(SerialState)));
    ssPtr->validMask = permissions & CHANNEL_MODE_MASK;
    ssPtr->watchMask = 0;
    ssPtr->fd = fd;
    ssPtr->pollInterval = 10;
    snprintf(channelName, 32, "file%lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ssPtr)));
    ssPtr->channel =
        Jix_CreateChannel(&serialChannelType, channelName, ssPtr, ssPtr->validMask);
    Jix_SetChannelOption(nullptr, ssPtr->channel, "-translation", "auto");
    Jix_SetChannelOption(nullptr, ssPtr->channel, "-eofchar", "");
    return ssPtr->channel;
}

} // extern "C"
