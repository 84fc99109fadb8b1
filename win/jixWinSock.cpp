/*
 * jixWinSock.cpp --
 *
 *	The "tcp" channel driver on Windows, over WinSock 1.1 loaded at run
 *	time from wsock32.dll. Every OS socket is non-blocking. A socket
 *	thread owns a hidden window to which WinSock posts its asynchronous
 *	notifications; the thread records them as ready events in the
 *	socket's record and wakes the interpreter thread. The socket event
 *	source turns ready events that the channel watches into channel
 *	events, and a blocking read or write waits for the notification it
 *	needs on the ready event.
 *
 *	Invariants: the socket list and each record's ready events, accept
 *	count, flags and last error change only under the list lock; the
 *	lock is never held across a request to the socket thread (which may
 *	itself be waiting for the lock); records are linked before their
 *	notification starts and unlinked only by their close.
 *
 *	At the end of the process WinSock stays loaded while sockets are
 *	open, since channels are closed (and flushed) after the exit
 *	handlers ran; once the socket thread has gone, waits poll the socket
 *	with select instead.
 */

#include "events/jixEvent.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"
#include "jixWinInt.h"
#include "startup/jixStartup.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <winsock.h>

namespace {

/* Flags of a socket record. */
constexpr int kNonBlocking = 1;
constexpr int kEof = 2;
constexpr int kAsyncConnect = 4;
constexpr int kEventPending = 8;

/* Messages to the socket window. */
constexpr UINT kSocketMessage = WM_USER + 1;
constexpr UINT kSocketSelect = WM_USER + 2;
constexpr UINT kSocketTerminate = WM_USER + 3;
constexpr WPARAM kSelect = 1;
constexpr WPARAM kUnselect = 0;

constexpr char kClassName[] = "JixSocket";
constexpr DWORD kThreadStartMs = 20000;

/* The entry points taken from the library; all but shutdown must exist. */
#define JIX_WINSOCK_PROCS(X)                                                   \
    X(accept) X(bind) X(closesocket) X(connect) X(ioctlsocket) X(getsockopt)   \
    X(htons) X(inet_addr) X(inet_ntoa) X(listen) X(ntohs) X(recv) X(select)    \
    X(send) X(setsockopt) X(socket) X(gethostbyaddr) X(gethostbyname)          \
    X(gethostname) X(getpeername) X(getservbyname) X(getsockname)              \
    X(WSAStartup) X(WSACleanup) X(WSAGetLastError) X(WSAAsyncSelect)

struct WinSockProcs {
    HMODULE hModule; /* null: WinSock is not there */
#define JIX_WINSOCK_FIELD(name) decltype(&::name) name;
    JIX_WINSOCK_PROCS(JIX_WINSOCK_FIELD)
#undef JIX_WINSOCK_FIELD
    decltype(&::shutdown) shutdown;
};

WinSockProcs winSock;
bool processInitDone = false;

struct SocketInfo {
    Jix_Channel channel;
    SOCKET socket;
    int flags;
    int watchEvents;  /* what the channel's handlers want, WinSock bits */
    int readyEvents;  /* reported and not yet consumed */
    int selectEvents; /* what the socket thread asks WinSock to report */
    int acceptEventCount;
    Jix_TcpAcceptProc *acceptProc;
    ClientData acceptData;
    int lastError; /* POSIX code of a failed asynchronous connect */
    SocketInfo *nextPtr;
};

struct ThreadState {
    HWND hwnd;
    HANDLE socketThread;
    Jix_ThreadId threadId;
    HANDLE readyEvent;      /* auto reset: set after each notification */
    bool waiting;           /* a blocking wait needs readyEvent set */
    /* A critical section rather than an event used as a mutex: taken
     * several times for every notification and every read and write, it
     * then costs no system call unless the other thread holds it.
     * Initialised once and kept for the life of the process. */
    CRITICAL_SECTION socketListLock;
    bool lockReady;
    SocketInfo *socketList;
};

ThreadState threadState;

struct SocketEvent {
    Jix_Event header;
    SOCKET socket;
};

/* Holds the socket list lock for a scope. */
class ListLock {
  public:
    ListLock() { EnterCriticalSection(&threadState.socketListLock); }
    ~ListLock() { LeaveCriticalSection(&threadState.socketListLock); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;
};

int PosixOfWsa(int wsaError) {
    JixWinConvertWSAError(static_cast<unsigned long>(wsaError));
    return Jix_GetErrno();
}

int LastPosixError() { return PosixOfWsa(winSock.WSAGetLastError()); }

/* Only under the lock. */
SocketInfo *FindSocket(SOCKET socket) {
    for (SocketInfo *infoPtr = threadState.socketList; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->socket == socket) {
            return infoPtr;
        }
    }
    return nullptr;
}

void SetBlockTimeZero() {
    Jix_Time blockTime = {0, 0};
    Jix_SetMaxBlockTime(&blockTime);
}

/* Starts (kSelect) or stops (kUnselect) the notification of a socket. */
void SelectRequest(SocketInfo *infoPtr, WPARAM start) {
    if (threadState.hwnd != nullptr) {
        SendMessageA(threadState.hwnd, kSocketSelect, start,
                     reinterpret_cast<LPARAM>(infoPtr));
    }
}

/* ---- the socket thread ---------------------------------------------- */

void RecordNotification(SOCKET socket, int event, int error) {
    ListLock lock;
    SocketInfo *infoPtr = FindSocket(socket);
    if (infoPtr == nullptr) {
        return;
    }
    if (event & FD_CLOSE) {
        infoPtr->acceptEventCount = 0;
        infoPtr->readyEvents &= ~(FD_WRITE | FD_ACCEPT);
    }
    if (event & FD_ACCEPT) {
        infoPtr->acceptEventCount++;
    }
    if (event & FD_CONNECT) {
        infoPtr->flags &= ~kAsyncConnect;
        if (error != 0) {
            infoPtr->lastError = PosixOfWsa(error);
        }
    }
    if (infoPtr->flags & kAsyncConnect) {
        /* Another event came before the connect's own: it is connected. */
        infoPtr->flags &= ~kAsyncConnect;
        if (error != 0) {
            infoPtr->lastError = PosixOfWsa(error);
        }
        infoPtr->readyEvents |= FD_WRITE;
    }
    infoPtr->readyEvents |= event;
    /* Only a blocking wait sleeps on the event: spare the system call. */
    if (threadState.waiting) {
        SetEvent(threadState.readyEvent);
    }
    Jix_ThreadAlert(threadState.threadId);
}

LRESULT CALLBACK SocketWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
    switch (message) {
    case kSocketMessage:
        RecordNotification(static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam),
                           WSAGETSELECTERROR(lParam));
        return 0;
    case kSocketSelect: {
        SocketInfo *infoPtr = reinterpret_cast<SocketInfo *>(lParam);
        if (wParam == kSelect) {
            winSock.WSAAsyncSelect(infoPtr->socket, hwnd, kSocketMessage,
                                   infoPtr->selectEvents);
        } else {
            winSock.WSAAsyncSelect(infoPtr->socket, hwnd, 0, 0);
        }
        return 0;
    }
    case kSocketTerminate:
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

DWORD WINAPI SocketThread(LPVOID) {
    HWND hwnd = CreateWindowExA(0, kClassName, kClassName, 0, 0, 0, 0, 0,
                                nullptr, nullptr,
                                static_cast<HINSTANCE>(JixWinGetJixInstance()),
                                nullptr);
    threadState.hwnd = hwnd;
    SetEvent(threadState.readyEvent);
    if (hwnd == nullptr) {
        return 1;
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageA(&msg);
    }
    return 0;
}

/* ---- initialisation -------------------------------------------------- */

void UnloadWinSock() {
    if (winSock.hModule != nullptr) {
        FreeLibrary(winSock.hModule);
    }
    winSock = WinSockProcs{};
}

bool LoadWinSock() {
    winSock.hModule = LoadLibraryA("wsock32.dll");
    if (winSock.hModule == nullptr) {
        return false;
    }
    bool complete = true;
#define JIX_WINSOCK_LOOKUP(name)                                               \
    winSock.name = reinterpret_cast<decltype(&::name)>(                        \
        reinterpret_cast<void (*)()>(GetProcAddress(winSock.hModule, #name))); \
    complete = complete && winSock.name != nullptr;
    JIX_WINSOCK_PROCS(JIX_WINSOCK_LOOKUP)
#undef JIX_WINSOCK_LOOKUP
    winSock.shutdown = reinterpret_cast<decltype(&::shutdown)>(
        reinterpret_cast<void (*)()>(GetProcAddress(winSock.hModule, "shutdown")));
    if (!complete) {
        return false;
    }
    WNDCLASSA clazz = {};
    clazz.lpfnWndProc = SocketWindowProc;
    clazz.hInstance = static_cast<HINSTANCE>(JixWinGetJixInstance());
    clazz.lpszClassName = kClassName;
    if (!RegisterClassA(&clazz)) {
        return false;
    }
    WSADATA wsaData;
    if (winSock.WSAStartup(MAKEWORD(1, 1), &wsaData) != 0) {
        UnregisterClassA(kClassName, clazz.hInstance);
        return false;
    }
    if (wsaData.wVersion != MAKEWORD(1, 1)) {
        winSock.WSACleanup();
        UnregisterClassA(kClassName, clazz.hInstance);
        return false;
    }
    return true;
}

void SocketSetupProc(ClientData, int flags);
void SocketCheckProc(ClientData, int flags);

void CloseThreadHandles() {
    if (threadState.readyEvent != nullptr) {
        CloseHandle(threadState.readyEvent);
    }
    if (threadState.socketThread != nullptr) {
        CloseHandle(threadState.socketThread);
    }
    threadState.readyEvent = nullptr;
    threadState.socketThread = nullptr;
    threadState.hwnd = nullptr;
}

/* The thread ends: the socket thread and its window go. */
void SocketThreadExitHandler(ClientData) {
    if (threadState.socketThread == nullptr) {
        return;
    }
    PostMessageA(threadState.hwnd, kSocketTerminate, 0, 0);
    WaitForSingleObject(threadState.socketThread, INFINITE);
    CloseHandle(threadState.socketThread);
    threadState.socketThread = nullptr;
    threadState.hwnd = nullptr;
    Jix_DeleteEventSource(SocketSetupProc, SocketCheckProc, nullptr);
}

/*
 * The process ends: WinSock goes unless channels still need it, and the
 * socket thread with it, so that the window class can go too.
 */
void SocketExitHandler(ClientData) {
    if (threadState.socketList != nullptr || winSock.hModule == nullptr) {
        return;
    }
    if (threadState.socketThread != nullptr) {
        SocketThreadExitHandler(nullptr);
        Jix_DeleteThreadExitHandler(SocketThreadExitHandler, nullptr);
    }
    CloseThreadHandles();
    UnregisterClassA(kClassName, static_cast<HINSTANCE>(JixWinGetJixInstance()));
    winSock.WSACleanup();
    UnloadWinSock();
    processInitDone = false;
}

bool StartSocketThread() {
    threadState.threadId = Jix_GetCurrentThread();
    threadState.readyEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!threadState.lockReady) {
        InitializeCriticalSection(&threadState.socketListLock);
        threadState.lockReady = true;
    }
    DWORD id;
    threadState.socketThread =
        threadState.readyEvent == nullptr
            ? nullptr
            : CreateThread(nullptr, 8000, SocketThread, nullptr, 0, &id);
    if (threadState.socketThread == nullptr) {
        CloseThreadHandles();
        return false;
    }
    SetThreadPriority(threadState.socketThread, THREAD_PRIORITY_HIGHEST);
    if (WaitForSingleObject(threadState.readyEvent, kThreadStartMs) !=
            WAIT_OBJECT_0 ||
        threadState.hwnd == nullptr) {
        TerminateThread(threadState.socketThread, 1);
        CloseThreadHandles();
        return false;
    }
    Jix_CreateEventSource(SocketSetupProc, SocketCheckProc, nullptr);
    Jix_CreateThreadExitHandler(SocketThreadExitHandler, nullptr);
    return true;
}

/* True when sockets can be used on this thread. */
bool InitSockets() {
    if (!processInitDone) {
        processInitDone = true;
        Jix_CreateExitHandler(SocketExitHandler, nullptr);
        if (!LoadWinSock()) {
            UnloadWinSock();
        }
    }
    if (winSock.hModule == nullptr) {
        return false;
    }
    if (threadState.socketThread == nullptr && !StartSocketThread()) {
        return false;
    }
    return true;
}

/* ---- events and waiting ----------------------------------------------- */

void AcceptConnection(SocketInfo *serverPtr);

int SocketEventProc(Jix_Event *evPtr, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return 0;
    }
    SOCKET socket = reinterpret_cast<SocketEvent *>(evPtr)->socket;
    SocketInfo *infoPtr;
    int events, watched;
    {
        ListLock lock;
        infoPtr = FindSocket(socket);
        if (infoPtr == nullptr) {
            return 1;
        }
        infoPtr->flags &= ~kEventPending;
        watched = infoPtr->watchEvents;
        events = infoPtr->readyEvents & watched;
    }
    if (events & FD_ACCEPT) {
        AcceptConnection(infoPtr);
        return 1;
    }
    int mask = 0;
    if (events & FD_CLOSE) {
        SetBlockTimeZero();
        mask |= ((watched & FD_READ) ? JIX_READABLE : 0) |
                ((watched & FD_WRITE) ? JIX_WRITABLE : 0);
    } else if (events & FD_READ) {
        fd_set readFds;
        FD_ZERO(&readFds);
        FD_SET(socket, &readFds);
        timeval zero = {0, 0};
        if (winSock.select(0, &readFds, nullptr, nullptr, &zero) > 0) {
            mask |= JIX_READABLE;
        } else {
            {
                ListLock lock;
                infoPtr->readyEvents &= ~FD_READ;
            }
            SelectRequest(infoPtr, kUnselect);
            SelectRequest(infoPtr, kSelect);
        }
    }
    if (events & (FD_WRITE | FD_CONNECT)) {
        mask |= JIX_WRITABLE;
    }
    if (mask != 0) {
        Jix_NotifyChannel(infoPtr->channel, mask);
    }
    return 1;
}

void SocketSetupProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    ListLock lock;
    for (SocketInfo *infoPtr = threadState.socketList; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if (infoPtr->readyEvents & infoPtr->watchEvents) {
            SetBlockTimeZero();
            break;
        }
    }
}

void SocketCheckProc(ClientData, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return;
    }
    ListLock lock;
    for (SocketInfo *infoPtr = threadState.socketList; infoPtr != nullptr;
         infoPtr = infoPtr->nextPtr) {
        if ((infoPtr->readyEvents & infoPtr->watchEvents) &&
            !(infoPtr->flags & kEventPending)) {
            infoPtr->flags |= kEventPending;
            SocketEvent *evPtr =
                reinterpret_cast<SocketEvent *>(Jix_Alloc(sizeof(SocketEvent)));
            evPtr->header.proc = SocketEventProc;
            evPtr->socket = infoPtr->socket;
            Jix_QueueEvent(&evPtr->header, JIX_QUEUE_TAIL);
        }
    }
}

/* Without the socket thread (at the very end) the socket is polled. */
void PollSocket(SocketInfo *infoPtr, int events) {
    fd_set readFds, writeFds;
    FD_ZERO(&readFds);
    FD_ZERO(&writeFds);
    if (events & (FD_READ | FD_CLOSE)) {
        FD_SET(infoPtr->socket, &readFds);
    }
    if (events & (FD_WRITE | FD_CONNECT)) {
        FD_SET(infoPtr->socket, &writeFds);
    }
    winSock.select(0, &readFds, &writeFds, nullptr, nullptr);
    ListLock lock;
    infoPtr->readyEvents |= events;
    infoPtr->flags &= ~kAsyncConnect;
}

/*
 * Waits until one of events is ready: true, or false with the POSIX code
 * (a failed connect, or EAGAIN on a non-blocking channel). No event
 * handlers run meanwhile.
 */
bool WaitForSocketEvent(SocketInfo *infoPtr, int events, int *errorCodePtr) {
    int oldMode = Jix_SetServiceMode(JIX_SERVICE_NONE);
    SelectRequest(infoPtr, kUnselect);
    SelectRequest(infoPtr, kSelect);
    bool ok;
    for (;;) {
        {
            ListLock lock;
            /* Set under the lock the notification takes: none is missed. */
            threadState.waiting = true;
            if (infoPtr->lastError != 0) {
                *errorCodePtr = infoPtr->lastError;
                ok = false;
                break;
            }
            if (infoPtr->readyEvents & events) {
                ok = true;
                break;
            }
            if (infoPtr->flags & kNonBlocking) {
                *errorCodePtr = JIX_EAGAIN;
                ok = false;
                break;
            }
        }
        if (threadState.hwnd == nullptr) {
            PollSocket(infoPtr, events);
        } else {
            WaitForSingleObject(threadState.readyEvent, INFINITE);
        }
    }
    {
        ListLock lock;
        threadState.waiting = false;
    }
    Jix_SetServiceMode(oldMode);
    return ok;
}

/* Before a read or write: the outcome of an asynchronous connect. */
bool AwaitConnect(SocketInfo *infoPtr, int *errorCodePtr) {
    if ((infoPtr->flags & kAsyncConnect) &&
        !WaitForSocketEvent(infoPtr, FD_CONNECT, errorCodePtr)) {
        return false;
    }
    if (infoPtr->lastError != 0) {
        *errorCodePtr = infoPtr->lastError;
        return false;
    }
    return true;
}

/* ---- the channel driver ---------------------------------------------- */

int TcpBlockModeProc(ClientData instanceData, int mode) {
    SocketInfo *infoPtr = static_cast<SocketInfo *>(instanceData);
    if (mode == JIX_MODE_NONBLOCKING) {
        infoPtr->flags |= kNonBlocking;
    } else {
        infoPtr->flags &= ~kNonBlocking;
    }
    return 0;
}

/*
 * A read or write leaves the socket's notification running: recv and send
 * are what re-arm WinSock's read and write notifications, and stopping
 * and restarting it around every call costs two round trips to the socket
 * thread. What must not happen is that a notification recorded meanwhile
 * is wiped out: read is cleared before the recv (a notification after it
 * stays), write after a send that would block, and then looked at again.
 * Only a blocking wait restarts the notification (WaitForSocketEvent).
 */
int TcpInputProc(ClientData instanceData, char *buf, int toRead,
                 int *errorCodePtr) {
    SocketInfo *infoPtr = static_cast<SocketInfo *>(instanceData);
    *errorCodePtr = 0;
    if (winSock.hModule == nullptr) {
        *errorCodePtr = JIX_EFAULT;
        return -1;
    }
    if (infoPtr->flags & kEof) {
        return 0;
    }
    if (!AwaitConnect(infoPtr, errorCodePtr)) {
        return -1;
    }
    for (;;) {
        {
            ListLock lock;
            infoPtr->readyEvents &= ~FD_READ;
        }
        int n = winSock.recv(infoPtr->socket, buf, toRead, 0);
        if (n != SOCKET_ERROR) {
            if (n == 0) {
                infoPtr->flags |= kEof;
            }
            return n;
        }
        int wsaError = winSock.WSAGetLastError();
        bool closed;
        {
            ListLock lock;
            closed = (infoPtr->readyEvents & FD_CLOSE) != 0;
        }
        if (closed) {
            infoPtr->flags |= kEof;
            return 0;
        }
        if (wsaError == WSAEWOULDBLOCK && !(infoPtr->flags & kNonBlocking) &&
            WaitForSocketEvent(infoPtr, FD_READ | FD_CLOSE, errorCodePtr)) {
            continue;
        }
        if (*errorCodePtr == 0) {
            *errorCodePtr = PosixOfWsa(wsaError);
        }
        return -1;
    }
}

/* Whether a send would go through now. */
bool Writable(SOCKET socket) {
    fd_set writeFds;
    FD_ZERO(&writeFds);
    FD_SET(socket, &writeFds);
    timeval zero = {0, 0};
    return winSock.select(0, nullptr, &writeFds, nullptr, &zero) > 0;
}

int TcpOutputProc(ClientData instanceData, const char *buf, int toWrite,
                  int *errorCodePtr) {
    SocketInfo *infoPtr = static_cast<SocketInfo *>(instanceData);
    *errorCodePtr = 0;
    if (winSock.hModule == nullptr) {
        *errorCodePtr = JIX_EFAULT;
        return -1;
    }
    if (!AwaitConnect(infoPtr, errorCodePtr)) {
        return -1;
    }
    for (;;) {
        int n = winSock.send(infoPtr->socket, buf, toWrite, 0);
        if (n != SOCKET_ERROR) {
            if (infoPtr->watchEvents & FD_WRITE) {
                SetBlockTimeZero();
            }
            return n;
        }
        int wsaError = winSock.WSAGetLastError();
        if (wsaError == WSAEWOULDBLOCK) {
            {
                ListLock lock;
                infoPtr->readyEvents &= ~FD_WRITE;
            }
            if (!(infoPtr->flags & kNonBlocking)) {
                if (WaitForSocketEvent(infoPtr, FD_WRITE | FD_CLOSE, errorCodePtr)) {
                    continue;
                }
            } else if (Writable(infoPtr->socket)) {
                /* Room came before the clear: its notification may be gone. */
                ListLock lock;
                infoPtr->readyEvents |= FD_WRITE;
            }
        }
        if (*errorCodePtr == 0) {
            *errorCodePtr = PosixOfWsa(wsaError);
        }
        return -1;
    }
}

int TcpCloseProc(ClientData instanceData, Jix_Interp *) {
    SocketInfo *infoPtr = static_cast<SocketInfo *>(instanceData);
    int errorCode = 0;
    if (winSock.hModule != nullptr &&
        winSock.closesocket(infoPtr->socket) == SOCKET_ERROR) {
        errorCode = LastPosixError();
    }
    {
        ListLock lock;
        for (SocketInfo **linkPtr = &threadState.socketList; *linkPtr != nullptr;
             linkPtr = &(*linkPtr)->nextPtr) {
            if (*linkPtr == infoPtr) {
                *linkPtr = infoPtr->nextPtr;
                break;
            }
        }
    }
    Jix_Free(reinterpret_cast<char *>(infoPtr));
    return errorCode;
}

int TcpNameProc(ClientData instanceData, int peer, char *address,
                char *hostName, int *portPtr) {
    SocketInfo *infoPtr = static_cast<SocketInfo *>(instanceData);
    sockaddr_in addr;
    int len = sizeof(addr);
    sockaddr *sa = reinterpret_cast<sockaddr *>(&addr);
    int rc = peer ? winSock.getpeername(infoPtr->socket, sa, &len)
                  : winSock.getsockname(infoPtr->socket, sa, &len);
    if (rc == SOCKET_ERROR) {
        return LastPosixError();
    }
    snprintf(address, 64, "%s", winSock.inet_ntoa(addr.sin_addr));
    hostent *hostPtr = winSock.gethostbyaddr(
        reinterpret_cast<const char *>(&addr.sin_addr), sizeof(addr.sin_addr),
        AF_INET);
    snprintf(hostName, JIX_SOCK_HOST_MAX, "%s",
             hostPtr != nullptr && hostPtr->h_name != nullptr ? hostPtr->h_name
                                                              : address);
    *portPtr = winSock.ntohs(addr.sin_port);
    return 0;
}

int TcpErrorProc(ClientData instanceData) {
    SocketInfo *infoPtr = static_cast<SocketInfo *>(instanceData);
    if (infoPtr->lastError != 0) {
        return infoPtr->lastError;
    }
    int err = 0;
    int len = sizeof(err);
    if (winSock.getsockopt(infoPtr->socket, SOL_SOCKET, SO_ERROR,
                           reinterpret_cast<char *>(&err), &len) == SOCKET_ERROR) {
        err = winSock.WSAGetLastError();
    }
    return err != 0 ? PosixOfWsa(err) : 0;
}

int TcpGetOptionProc(ClientData instanceData, Jix_Interp *interp,
                     const char *optionName, Jix_DString *dsPtr) {
    if (winSock.hModule == nullptr) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "winsock is not initialized", nullptr);
        }
        return JIX_ERROR;
    }
    return JixSockGetOption(instanceData, interp, optionName, dsPtr,
                            TcpNameProc, TcpErrorProc);
}

void TcpWatchProc(ClientData instanceData, int mask) {
    SocketInfo *infoPtr = static_cast<SocketInfo *>(instanceData);
    if (infoPtr->selectEvents & FD_ACCEPT) {
        return; /* a server always watches for connections */
    }
    int events = 0;
    if (mask & JIX_READABLE) {
        events |= FD_READ | FD_CLOSE | FD_ACCEPT;
    }
    if (mask & JIX_WRITABLE) {
        /* A closed or reset connection is writable: the write says how. */
        events |= FD_WRITE | FD_CONNECT | FD_CLOSE;
    }
    bool ready;
    {
        ListLock lock;
        infoPtr->watchEvents = events;
        ready = (infoPtr->readyEvents & events) != 0;
    }
    if (ready) {
        SetBlockTimeZero();
    }
}

int TcpGetHandleProc(ClientData instanceData, int, ClientData *handlePtr) {
    *handlePtr = reinterpret_cast<ClientData>(
        static_cast<SocketInfo *>(instanceData)->socket);
    return JIX_OK;
}

Jix_ChannelType tcpChannelType = {
    "tcp",          TcpBlockModeProc, TcpCloseProc,   TcpInputProc,
    TcpOutputProc,  nullptr,          nullptr,        TcpGetOptionProc,
    TcpWatchProc,   TcpGetHandleProc, nullptr,
};

/* ---- making sockets --------------------------------------------------- */

/* A record linked into the list, its notification started. */
SocketInfo *NewSocketInfo(SOCKET socket, int selectEvents) {
    SocketInfo *infoPtr =
        reinterpret_cast<SocketInfo *>(Jix_Alloc(sizeof(SocketInfo)));
    memset(infoPtr, 0, sizeof(*infoPtr));
    infoPtr->socket = socket;
    infoPtr->selectEvents = selectEvents;
    {
        ListLock lock;
        infoPtr->nextPtr = threadState.socketList;
        threadState.socketList = infoPtr;
    }
    return infoPtr;
}

Jix_Channel MakeChannel(SocketInfo *infoPtr, int mode) {
    char channelName[32];
    snprintf(channelName, sizeof(channelName), "sock%u",
             static_cast<unsigned>(infoPtr->socket));
    return JixSockCreateChannel(&tcpChannelType, channelName, infoPtr, mode,
                                &infoPtr->channel);
}

void NoInherit(SOCKET socket) {
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

/* 0, or the POSIX code of a host that cannot be found. */
int MakeAddress(sockaddr_in *addrPtr, const char *host, int port) {
    memset(addrPtr, 0, sizeof(*addrPtr));
    addrPtr->sin_family = AF_INET;
    addrPtr->sin_port = winSock.htons(static_cast<u_short>(port & 0xFFFF));
    if (host == nullptr) {
        addrPtr->sin_addr.s_addr = INADDR_ANY;
        return 0;
    }
    unsigned long address = winSock.inet_addr(host);
    if (address == INADDR_NONE || strcmp(host, "255.255.255.255") == 0) {
        hostent *hostPtr = winSock.gethostbyname(host);
        if (hostPtr == nullptr || hostPtr->h_addr_list[0] == nullptr) {
            return JIX_EHOSTUNREACH;
        }
        memcpy(&address, hostPtr->h_addr_list[0], sizeof(address));
    }
    addrPtr->sin_addr.s_addr = address;
    return 0;
}

/* A socket record; NULL with the POSIX code set on failure. */
SocketInfo *CreateSocket(int port, const char *host, bool server,
                         const char *myaddr, int myport, bool async) {
    if (winSock.hModule == nullptr) {
        Jix_SetErrno(JIX_EFAULT);
        return nullptr;
    }
    sockaddr_in addr, myAddr;
    int err = MakeAddress(&addr, host, port);
    if (err == 0 && !server && (myaddr != nullptr || myport != 0)) {
        err = MakeAddress(&myAddr, myaddr, myport);
    }
    if (err != 0) {
        Jix_SetErrno(err);
        return nullptr;
    }
    SOCKET sock = winSock.socket(AF_INET, SOCK_STREAM, 0);
    if (sock == INVALID_SOCKET) {
        Jix_SetErrno(LastPosixError());
        return nullptr;
    }
    NoInherit(sock);
    JixSockMinimumBuffers(reinterpret_cast<ClientData>(sock), JIX_SOCK_MIN_BUFFER);
    sockaddr *sa = reinterpret_cast<sockaddr *>(&addr);
    int flags = 0;
    int selectEvents;
    bool ok;
    if (server) {
        ok = winSock.bind(sock, sa, sizeof(addr)) != SOCKET_ERROR &&
             winSock.listen(sock, 0x7FFFFFFF) != SOCKET_ERROR;
        selectEvents = FD_ACCEPT;
    } else {
        ok = (myaddr == nullptr && myport == 0) ||
             winSock.bind(sock, reinterpret_cast<sockaddr *>(&myAddr),
                          sizeof(myAddr)) != SOCKET_ERROR;
        u_long on = 1;
        if (ok && async) {
            ok = winSock.ioctlsocket(sock, FIONBIO, &on) != SOCKET_ERROR;
        }
        if (ok && winSock.connect(sock, sa, sizeof(addr)) == SOCKET_ERROR) {
            ok = winSock.WSAGetLastError() == WSAEWOULDBLOCK;
            flags = kAsyncConnect;
        }
        selectEvents = FD_READ | FD_WRITE | FD_CLOSE |
                       ((flags & kAsyncConnect) ? FD_CONNECT : 0);
    }
    u_long on = 1;
    if (!ok || winSock.ioctlsocket(sock, FIONBIO, &on) == SOCKET_ERROR) {
        Jix_SetErrno(LastPosixError());
        winSock.closesocket(sock);
        return nullptr;
    }
    SocketInfo *infoPtr = NewSocketInfo(sock, selectEvents);
    infoPtr->flags = flags;
    if (server) {
        infoPtr->watchEvents = FD_ACCEPT;
    }
    return infoPtr;
}

void OpenFailed(Jix_Interp *interp) {
    if (interp != nullptr) {
        Jix_AppendResult(interp, "couldn't open socket: ",
                         Jix_PosixError(interp), nullptr);
    }
}

/*
 * A connect that ended before its notification was asked for is never
 * reported (a refused connect on the loopback ends at once): select says
 * whether it ended, and how.
 */
void CheckConnectDone(SocketInfo *infoPtr) {
    fd_set writeFds, exceptFds;
    FD_ZERO(&writeFds);
    FD_ZERO(&exceptFds);
    FD_SET(infoPtr->socket, &writeFds);
    FD_SET(infoPtr->socket, &exceptFds);
    timeval zero = {0, 0};
    if (winSock.select(0, nullptr, &writeFds, &exceptFds, &zero) <= 0) {
        return;
    }
    int err = 0;
    if (exceptFds.fd_count > 0) {
        int len = sizeof(err);
        if (winSock.getsockopt(infoPtr->socket, SOL_SOCKET, SO_ERROR,
                               reinterpret_cast<char *>(&err),
                               &len) == SOCKET_ERROR ||
            err == 0) {
            err = WSAECONNREFUSED;
        }
    }
    RecordNotification(infoPtr->socket, FD_CONNECT, err);
}

/* A channel for a new record, notification started; NULL if it failed. */
Jix_Channel StartChannel(SocketInfo *infoPtr, int mode) {
    Jix_Channel chan = MakeChannel(infoPtr, mode);
    if (chan != nullptr) {
        SelectRequest(infoPtr, kSelect);
        if (infoPtr->flags & kAsyncConnect) {
            CheckConnectDone(infoPtr);
        }
    }
    return chan;
}

/* One connection for a listening socket whose accept event is ready. */
void AcceptConnection(SocketInfo *serverPtr) {
    sockaddr_in addr;
    int len = sizeof(addr);
    SOCKET sock = winSock.accept(serverPtr->socket,
                                 reinterpret_cast<sockaddr *>(&addr), &len);
    {
        ListLock lock;
        if (sock == INVALID_SOCKET || --serverPtr->acceptEventCount <= 0) {
            serverPtr->acceptEventCount = 0;
            serverPtr->readyEvents &= ~FD_ACCEPT;
        }
    }
    if (sock == INVALID_SOCKET) {
        return;
    }
    NoInherit(sock);
    SocketInfo *infoPtr = NewSocketInfo(sock, FD_READ | FD_WRITE | FD_CLOSE);
    Jix_Channel chan = StartChannel(infoPtr, JIX_READABLE | JIX_WRITABLE);
    if (chan == nullptr) {
        return;
    }
    if (serverPtr->acceptProc == nullptr) {
        Jix_Close(nullptr, chan); /* a server that takes no connections */
        return;
    }
    char address[64];
    snprintf(address, sizeof(address), "%s", winSock.inet_ntoa(addr.sin_addr));
    serverPtr->acceptProc(serverPtr->acceptData, chan, address,
                          winSock.ntohs(addr.sin_port));
}

} // namespace

extern "C" {

int JixpHasSockets(Jix_Interp *interp) {
    if (InitSockets()) {
        return JIX_OK;
    }
    if (interp != nullptr) {
        Jix_AppendResult(interp, "sockets are not available on this system",
                         nullptr);
    }
    return JIX_ERROR;
}

int JixpGetServicePort(const char *name, const char *protocol) {
    if (!InitSockets()) {
        return -1;
    }
    servent *sp = winSock.getservbyname(name, protocol);
    return sp == nullptr ? -1 : winSock.ntohs(static_cast<u_short>(sp->s_port));
}

void JixSockMinimumBuffers(ClientData sockData, int size) {
    SOCKET sock = reinterpret_cast<SOCKET>(sockData);
    static constexpr int kBufferOptions[] = {SO_SNDBUF, SO_RCVBUF};
    for (int option : kBufferOptions) {
        int current = 0;
        int len = sizeof(current);
        winSock.getsockopt(sock, SOL_SOCKET, option,
                           reinterpret_cast<char *>(&current), &len);
        if (current < size) {
            winSock.setsockopt(sock, SOL_SOCKET, option,
                               reinterpret_cast<const char *>(&size), sizeof(size));
        }
    }
}

Jix_Channel Jix_OpenTcpClient(Jix_Interp *interp, int port, const char *host,
                              const char *myaddr, int myport, int async) {
    SocketInfo *infoPtr = InitSockets()
                              ? CreateSocket(port, host, false, myaddr, myport,
                                             async != 0)
                              : nullptr;
    if (infoPtr == nullptr) {
        if (winSock.hModule == nullptr) {
            Jix_SetErrno(JIX_EFAULT);
        }
        OpenFailed(interp);
        return nullptr;
    }
    return StartChannel(infoPtr, JIX_READABLE | JIX_WRITABLE);
}

Jix_Channel Jix_OpenTcpServer(Jix_Interp *interp, int port, const char *myHost,
                              Jix_TcpAcceptProc *acceptProc,
                              ClientData clientData) {
    SocketInfo *infoPtr =
        InitSockets() ? CreateSocket(port, myHost, true, nullptr, 0, false)
                      : nullptr;
    if (infoPtr == nullptr) {
        if (winSock.hModule == nullptr) {
            Jix_SetErrno(JIX_EFAULT);
        }
        OpenFailed(interp);
        return nullptr;
    }
    infoPtr->acceptProc = acceptProc;
    infoPtr->acceptData = clientData;
    return StartChannel(infoPtr, 0);
}

Jix_Channel Jix_MakeTcpClientChannel(ClientData sock) {
    if (!InitSockets()) {
        return nullptr;
    }
    SOCKET s = reinterpret_cast<SOCKET>(sock);
    u_long on = 1;
    winSock.ioctlsocket(s, FIONBIO, &on);
    SocketInfo *infoPtr = NewSocketInfo(s, FD_READ | FD_WRITE | FD_CLOSE);
    return StartChannel(infoPtr, JIX_READABLE | JIX_WRITABLE);
}

const char *Jix_GetHostName(void) {
    static char hostName[256];
    static bool known = false;
    if (known) {
        return hostName;
    }
    known = true;
    if (InitSockets() &&
        winSock.gethostname(hostName, sizeof(hostName) - 1) != SOCKET_ERROR) {
        hostName[sizeof(hostName) - 1] = '\0';
        return hostName;
    }
    DWORD length = sizeof(hostName);
    if (GetComputerNameA(hostName, &length)) {
        for (char *p = hostName; *p != '\0'; p++) {
            *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
        }
    } else {
        hostName[0] = '\0';
    }
    return hostName;
}

} // extern "C"

/* ---- WinSock calls for the internal platform stub table ---------------- */

extern "C" {

struct servent *JixWinGetServByName(const char *name, const char *proto) {
    if (winSock.hModule == nullptr) {
        return nullptr;
    }
    return winSock.getservbyname(name, proto);
}

int JixWinGetSockOpt(uintptr_t s, int level, int optName, char *optVal,
                     int *optLenPtr) {
    if (winSock.hModule == nullptr) {
        return SOCKET_ERROR;
    }
    return winSock.getsockopt(static_cast<SOCKET>(s), level, optName, optVal,
                              optLenPtr);
}

int JixWinSetSockOpt(uintptr_t s, int level, int optName, const char *optVal,
                     int optLen) {
    if (winSock.hModule == nullptr) {
        return SOCKET_ERROR;
    }
    return winSock.setsockopt(static_cast<SOCKET>(s), level, optName, optVal,
                              optLen);
}

unsigned short JixWinNToHS(unsigned short netShort) {
    if (winSock.hModule == nullptr) {
        return 0xFFFF;
    }
    return winSock.ntohs(netShort);
}

} // extern "C"
