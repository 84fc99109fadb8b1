/*
 * jixUnixSock.cpp --
 *
 *	The "tcp" channel driver on POSIX systems: client, server and
 *	accepted sockets over BSD sockets. Every OS socket is non-blocking;
 *	a blocking channel waits in poll itself, as the file driver does.
 *	Readiness comes from the notifier's poll through a file handler on
 *	the socket, which a listening socket keeps for as long as it is open
 *	(each readable event accepts one connection). An asynchronous connect
 *	is finished by the first writable event, read or write: its outcome
 *	stays as the socket's last error, reported by every later read and
 *	write and by "-error".
 */

#include "jixUnixInt.h"
#include "events/jixEvent.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kNonBlocking = 1;
constexpr int kAsyncConnect = 4;
constexpr int kServer = 8;
/* The listener stops this long when the process runs out of descriptors. */
constexpr int kAcceptPauseMs = 100;

struct TcpState {
    Jix_Channel channel;
    int fd;
    int flags;
    int watchMask; /* what the channel's handlers want */
    int handlerMask; /* what the notifier polls for, 0: no handler */
    Jix_TcpAcceptProc *acceptProc; /* servers only */
    ClientData acceptData;
    int lastError; /* POSIX code of a failed asynchronous connect */
    int acceptTimer; /* the pause after running out of descriptors */
};

inline int NativeError() { return JixUnixErrnoToPosix(errno); }

/* Waits for events on the socket: false when poll itself failed. */
bool WaitFor(int fd, short events, int timeoutMs) {
    struct pollfd pfd = {fd, events, 0};
    int n;
    do {
        n = poll(&pfd, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

void HandlerProc(ClientData clientData, int mask);

/* Tells the notifier what to poll for: the channel's wishes, the connect. */
void UpdateHandler(TcpState *statePtr) {
    int mask = (statePtr->flags & kServer) ? JIX_READABLE : statePtr->watchMask;
    if (statePtr->flags & kAsyncConnect) {
        mask |= JIX_WRITABLE;
    }
    if (statePtr->acceptTimer != 0) {
        mask = 0;
    }
    if (mask == statePtr->handlerMask) {
        return;
    }
    statePtr->handlerMask = mask;
    if (mask != 0) {
        JixUnixCreateFileHandler(statePtr->fd, mask, HandlerProc, statePtr);
    } else {
        JixUnixDeleteFileHandler(statePtr->fd);
    }
}

/* The connect has an outcome: keep it and stop polling for it. */
void FinishConnect(TcpState *statePtr) {
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(statePtr->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) {
        err = errno;
    }
    statePtr->lastError = err != 0 ? JixUnixErrnoToPosix(err) : 0;
    statePtr->flags &= ~kAsyncConnect;
    UpdateHandler(statePtr);
}

/* Before a read or write: 0 once connected, else the POSIX code. */
int AwaitConnect(TcpState *statePtr) {
    if (statePtr->flags & kAsyncConnect) {
        int timeout = (statePtr->flags & kNonBlocking) ? 0 : -1;
        if (!WaitFor(statePtr->fd, POLLOUT, timeout)) {
            return JIX_EAGAIN;
        }
        FinishConnect(statePtr);
    }
    return statePtr->lastError;
}

int MakeAddress(struct sockaddr_in *addrPtr, const char *host, int port) {
    memset(addrPtr, 0, sizeof(*addrPtr));
    addrPtr->sin_family = AF_INET;
    addrPtr->sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    if (host == nullptr) {
        addrPtr->sin_addr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    if (inet_pton(AF_INET, host, &addrPtr->sin_addr) == 1) {
        return 0;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr) {
        return JIX_EHOSTUNREACH;
    }
    addrPtr->sin_addr =
        reinterpret_cast<struct sockaddr_in *>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return 0;
}

TcpState *NewState(int fd) {
    TcpState *statePtr = reinterpret_cast<TcpState *>(Jix_Alloc(sizeof(TcpState)));
    memset(statePtr, 0, sizeof(*statePtr));
    statePtr->fd = fd;
    return statePtr;
}

int TcpBlockModeProc(ClientData instanceData, int mode) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    if (mode == JIX_MODE_NONBLOCKING) {
        statePtr->flags |= kNonBlocking;
    } else {
        statePtr->flags &= ~kNonBlocking;
    }
    return 0;
}

/* One recv or send, waiting for the socket while the channel blocks. */
template <typename Transfer>
int TransferBytes(TcpState *statePtr, short events, int *errorCodePtr,
                  Transfer transfer) {
    *errorCodePtr = AwaitConnect(statePtr);
    if (*errorCodePtr != 0) {
        return -1;
    }
    for (;;) {
        ssize_t n = transfer();
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
            !(statePtr->flags & kNonBlocking) &&
            WaitFor(statePtr->fd, events, -1)) {
            continue;
        }
        *errorCodePtr = NativeError();
        return -1;
    }
}

int TcpInputProc(ClientData instanceData, char *buf, int toRead,
                 int *errorCodePtr) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    return TransferBytes(statePtr, POLLIN, errorCodePtr, [&] {
        return recv(statePtr->fd, buf, static_cast<size_t>(toRead), 0);
    });
}

int TcpOutputProc(ClientData instanceData, const char *buf, int toWrite,
                  int *errorCodePtr) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    return TransferBytes(statePtr, POLLOUT, errorCodePtr, [&] {
        return send(statePtr->fd, buf, static_cast<size_t>(toWrite),
                    MSG_NOSIGNAL);
    });
}

int TcpCloseProc(ClientData instanceData, Jix_Interp *) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    if (statePtr->handlerMask != 0) {
        JixUnixDeleteFileHandler(statePtr->fd);
    }
    if (statePtr->acceptTimer != 0) {
        Jix_DeleteTimerHandler(statePtr->acceptTimer);
    }
    int errorCode = close(statePtr->fd) < 0 ? NativeError() : 0;
    Jix_Free(reinterpret_cast<char *>(statePtr));
    return errorCode;
}

int TcpNameProc(ClientData instanceData, int peer, char *address,
                char *hostName, int *portPtr) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    struct sockaddr_in addr;
    socklen_t len = sizeof(addr);
    struct sockaddr *sa = reinterpret_cast<struct sockaddr *>(&addr);
    int rc = peer ? getpeername(statePtr->fd, sa, &len)
                  : getsockname(statePtr->fd, sa, &len);
    if (rc < 0) {
        return NativeError();
    }
    inet_ntop(AF_INET, &addr.sin_addr, address, 64);
    if (getnameinfo(sa, len, hostName, JIX_SOCK_HOST_MAX, nullptr, 0,
                    NI_NAMEREQD) != 0) {
        snprintf(hostName, JIX_SOCK_HOST_MAX, "%s", address);
    }
    *portPtr = ntohs(addr.sin_port);
    return 0;
}

int TcpErrorProc(ClientData instanceData) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    if (statePtr->lastError != 0) {
        return statePtr->lastError;
    }
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(statePtr->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) {
        err = errno;
    }
    return err != 0 ? JixUnixErrnoToPosix(err) : 0;
}

int TcpGetOptionProc(ClientData instanceData, Jix_Interp *interp,
                     const char *optionName, Jix_DString *dsPtr) {
    return JixSockGetOption(instanceData, interp, optionName, dsPtr,
                            TcpNameProc, TcpErrorProc);
}

void TcpWatchProc(ClientData instanceData, int mask) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    if (!(statePtr->flags & kServer)) {
        statePtr->watchMask = mask & (JIX_READABLE | JIX_WRITABLE);
        UpdateHandler(statePtr);
    }
}

int TcpGetHandleProc(ClientData instanceData, int, ClientData *handlePtr) {
    TcpState *statePtr = static_cast<TcpState *>(instanceData);
    *handlePtr = reinterpret_cast<ClientData>(static_cast<intptr_t>(statePtr->fd));
    return JIX_OK;
}

Jix_ChannelType tcpChannelType = {
    "tcp",          TcpBlockModeProc, TcpCloseProc,   TcpInputProc,
    TcpOutputProc,  nullptr,          nullptr,        TcpGetOptionProc,
    TcpWatchProc,   TcpGetHandleProc, nullptr,
};

/* A channel named after the socket; null (socket closed) if options fail. */
Jix_Channel MakeChannel(TcpState *statePtr, int mode) {
    char channelName[32];
    snprintf(channelName, sizeof(channelName), "sock%d", statePtr->fd);
    return JixSockCreateChannel(&tcpChannelType, channelName, statePtr, mode,
                                &statePtr->channel);
}

void AcceptResume(ClientData clientData) {
    TcpState *statePtr = static_cast<TcpState *>(clientData);
    statePtr->acceptTimer = 0;
    UpdateHandler(statePtr);
}

/*
 * One pending connection. Without descriptors to spare the listener
 * rests a moment instead of spinning on a connection it cannot take.
 */
void AcceptOne(TcpState *serverPtr) {
    struct sockaddr_in addr;
    socklen_t len = sizeof(addr);
    int fd = accept4(serverPtr->fd, reinterpret_cast<struct sockaddr *>(&addr),
                     &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
            errno == ENOMEM) {
            serverPtr->acceptTimer =
                Jix_CreateTimerHandler(kAcceptPauseMs, AcceptResume, serverPtr);
            UpdateHandler(serverPtr);
        }
        return;
    }
    JixSockMinimumBuffers(reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)),
                          JIX_SOCK_MIN_BUFFER);
    TcpState *statePtr = NewState(fd);
    Jix_Channel chan = MakeChannel(statePtr, JIX_READABLE | JIX_WRITABLE);
    if (chan == nullptr) {
        return;
    }
    if (serverPtr->acceptProc == nullptr) {
        Jix_Close(nullptr, chan); /* a server that takes no connections */
        return;
    }
    char address[64];
    inet_ntop(AF_INET, &addr.sin_addr, address, sizeof(address));
    serverPtr->acceptProc(serverPtr->acceptData, chan, address,
                          ntohs(addr.sin_port));
}

void HandlerProc(ClientData clientData, int mask) {
    TcpState *statePtr = static_cast<TcpState *>(clientData);
    if (statePtr->flags & kServer) {
        AcceptOne(statePtr);
        return;
    }
    if ((statePtr->flags & kAsyncConnect) && (mask & JIX_WRITABLE)) {
        FinishConnect(statePtr);
    }
    mask &= statePtr->watchMask;
    if (mask != 0) {
        Jix_NotifyChannel(statePtr->channel, mask);
    }
}

/* Sets up an OS socket; NULL with the POSIX code set on failure. */
TcpState *CreateSocket(int port, const char *host, bool server,
                       const char *myaddr, int myport, bool async) {
    struct sockaddr_in addr, myAddr;
    int err = MakeAddress(&addr, host, port);
    if (err == 0 && !server && (myaddr != nullptr || myport != 0)) {
        err = MakeAddress(&myAddr, myaddr, myport);
    }
    if (err != 0) {
        Jix_SetErrno(err);
        return nullptr;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Jix_SetErrno(NativeError());
        return nullptr;
    }
    JixSockMinimumBuffers(reinterpret_cast<ClientData>(static_cast<intptr_t>(fd)),
                          JIX_SOCK_MIN_BUFFER);
    struct sockaddr *sa = reinterpret_cast<struct sockaddr *>(&addr);
    int flags = 0;
    bool ok;
    if (server) {
        /* Restarting a server must not wait for old connections to drain. */
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        ok = bind(fd, sa, sizeof(addr)) == 0 && listen(fd, 0x7FFFFFFF) == 0;
    } else {
        ok = (myaddr == nullptr && myport == 0) ||
             bind(fd, reinterpret_cast<struct sockaddr *>(&myAddr),
                  sizeof(myAddr)) == 0;
        if (ok && connect(fd, sa, sizeof(addr)) < 0) {
            ok = errno == EINPROGRESS;
            flags = kAsyncConnect;
        }
    }
    if (!ok) {
        Jix_SetErrno(NativeError());
        close(fd);
        return nullptr;
    }
    TcpState *statePtr = NewState(fd);
    statePtr->flags = flags;
    if ((flags & kAsyncConnect) && !async) {
        WaitFor(fd, POLLOUT, -1);
        FinishConnect(statePtr);
        if (statePtr->lastError != 0) {
            Jix_SetErrno(statePtr->lastError);
            close(fd);
            Jix_Free(reinterpret_cast<char *>(statePtr));
            return nullptr;
        }
    }
    return statePtr;
}

void OpenFailed(Jix_Interp *interp) {
    if (interp != nullptr) {
        Jix_AppendResult(interp, "couldn't open socket: ",
                         Jix_PosixError(interp), nullptr);
    }
}

} // namespace

extern "C" {

int JixpHasSockets(Jix_Interp *) { return JIX_OK; }

int JixpGetServicePort(const char *name, const char *protocol) {
    struct servent *sp = getservbyname(name, protocol);
    return sp == nullptr ? -1 : ntohs(static_cast<uint16_t>(sp->s_port));
}

void JixSockMinimumBuffers(ClientData sock, int size) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(sock));
    static constexpr int kBufferOptions[] = {SO_SNDBUF, SO_RCVBUF};
    for (int option : kBufferOptions) {
        int current = 0;
        socklen_t len = sizeof(current);
        getsockopt(fd, SOL_SOCKET, option, &current, &len);
        if (current < size) {
            setsockopt(fd, SOL_SOCKET, option, &size, sizeof(size));
        }
    }
}

Jix_Channel Jix_OpenTcpClient(Jix_Interp *interp, int port, const char *host,
                              const char *myaddr, int myport, int async) {
    TcpState *statePtr =
        CreateSocket(port, host, false, myaddr, myport, async != 0);
    if (statePtr == nullptr) {
        OpenFailed(interp);
        return nullptr;
    }
    Jix_Channel chan = MakeChannel(statePtr, JIX_READABLE | JIX_WRITABLE);
    if (chan != nullptr) {
        UpdateHandler(statePtr);
    }
    return chan;
}

Jix_Channel Jix_OpenTcpServer(Jix_Interp *interp, int port, const char *myHost,
                              Jix_TcpAcceptProc *acceptProc,
                              ClientData clientData) {
    TcpState *statePtr = CreateSocket(port, myHost, true, nullptr, 0, false);
    if (statePtr == nullptr) {
        OpenFailed(interp);
        return nullptr;
    }
    statePtr->flags |= kServer;
    statePtr->acceptProc = acceptProc;
    statePtr->acceptData = clientData;
    Jix_Channel chan = MakeChannel(statePtr, 0);
    if (chan != nullptr) {
        UpdateHandler(statePtr);
    }
    return chan;
}

Jix_Channel Jix_MakeTcpClientChannel(ClientData sock) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(sock));
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) {
        return nullptr;
    }
    return MakeChannel(NewState(fd), JIX_READABLE | JIX_WRITABLE);
}

const char *Jix_GetHostName(void) {
    static char hostName[256];
    static bool known = false;
    if (!known) {
        if (gethostname(hostName, sizeof(hostName) - 1) != 0) {
            hostName[0] = '\0';
        }
        hostName[sizeof(hostName) - 1] = '\0';
        known = true;
    }
    return hostName;
}

} // extern "C"
