/*
 * jixUnixNotify.cpp --
 *
 *	The POSIX notifier: the loop sleeps in poll() on the descriptors its
 *	drivers watch plus the read end of a self-pipe, which any thread (or
 *	a signal handler, through an asynchronous handler's mark) writes one
 *	byte into to wake it. Descriptors that poll reports ready get one
 *	queued event each; the event runs the driver's procedure with what
 *	became ready. No worker threads.
 *
 *	Also the small clock and sleep services of this layer.
 */

#include "events/jixEventInt.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

struct FileHandler {
    int fd;
    int mask;      /* JIX_READABLE, JIX_WRITABLE */
    int readyMask; /* seen by poll, not yet delivered; non-zero: queued */
    JixUnixFileProc *proc;
    ClientData clientData;
    FileHandler *nextPtr;
};

struct FileHandlerEvent {
    Jix_Event header;
    int fd;
};

struct UnixNotifier {
    int wakeReadFd;
    int wakeWriteFd;
    std::atomic<int> alerted; /* a wake-up byte is in the pipe */
    FileHandler *firstFileHandlerPtr;
    struct pollfd *pollFds; /* [0] is the self-pipe */
    int numPollFds;
    int pollCapacity;
    bool pollDirty;
    bool initialized;
};

UnixNotifier unixNotifier;

constexpr short kReadEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kWriteEvents = POLLOUT | POLLHUP | POLLERR | POLLNVAL;

FileHandler *FindHandler(int fd) {
    for (FileHandler *filePtr = unixNotifier.firstFileHandlerPtr;
         filePtr != nullptr; filePtr = filePtr->nextPtr) {
        if (filePtr->fd == fd) {
            return filePtr;
        }
    }
    return nullptr;
}

void RebuildPollSet() {
    UnixNotifier *tsdPtr = &unixNotifier;
    int count = 1;
    for (FileHandler *filePtr = tsdPtr->firstFileHandlerPtr; filePtr != nullptr;
         filePtr = filePtr->nextPtr) {
        count++;
    }
    if (count > tsdPtr->pollCapacity) {
        tsdPtr->pollFds = reinterpret_cast<struct pollfd *>(ckrealloc(
            reinterpret_cast<char *>(tsdPtr->pollFds),
            static_cast<unsigned>(count * sizeof(struct pollfd))));
        tsdPtr->pollCapacity = count;
    }
    tsdPtr->pollFds[0] = {tsdPtr->wakeReadFd, POLLIN, 0};
    int i = 1;
    for (FileHandler *filePtr = tsdPtr->firstFileHandlerPtr; filePtr != nullptr;
         filePtr = filePtr->nextPtr, i++) {
        short events = 0;
        if (filePtr->mask & JIX_READABLE) {
            events |= POLLIN;
        }
        if (filePtr->mask & JIX_WRITABLE) {
            events |= POLLOUT;
        }
        tsdPtr->pollFds[i] = {filePtr->fd, events, 0};
    }
    tsdPtr->numPollFds = count;
    tsdPtr->pollDirty = false;
}

int FileHandlerEventProc(Jix_Event *evPtr, int flags) {
    if (!(flags & JIX_FILE_EVENTS)) {
        return 0;
    }
    FileHandler *filePtr = FindHandler(reinterpret_cast<FileHandlerEvent *>(evPtr)->fd);
    if (filePtr != nullptr) {
        int mask = filePtr->readyMask & filePtr->mask;
        filePtr->readyMask = 0;
        if (mask != 0) {
            filePtr->proc(filePtr->clientData, mask);
        }
    }
    return 1;
}

void QueueFileEvent(FileHandler *filePtr, int mask) {
    if (filePtr->readyMask == 0) {
        FileHandlerEvent *evPtr = reinterpret_cast<FileHandlerEvent *>(
            ckalloc(sizeof(FileHandlerEvent)));
        evPtr->header.proc = FileHandlerEventProc;
        evPtr->fd = filePtr->fd;
        Jix_QueueEvent(&evPtr->header, JIX_QUEUE_TAIL);
    }
    filePtr->readyMask |= mask;
}

void DrainWakePipe() {
    UnixNotifier *tsdPtr = &unixNotifier;
    tsdPtr->alerted.store(0, std::memory_order_release);
    char buf[64];
    while (read(tsdPtr->wakeReadFd, buf, sizeof(buf)) > 0) {
    }
}

/* Rounds up, so that a wait never ends just before a timer is due. */
int TimeoutMs(const Jix_Time *timePtr) {
    if (timePtr == nullptr) {
        return -1;
    }
    long long ms = static_cast<long long>(timePtr->sec) * 1000 +
                   (timePtr->usec + 999) / 1000;
    if (ms < 0) {
        return 0;
    }
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

/* The handlers that poll found ready get their events queued. */
void QueueReadyHandlers() {
    UnixNotifier *tsdPtr = &unixNotifier;
    int i = 1;
    for (FileHandler *filePtr = tsdPtr->firstFileHandlerPtr;
         filePtr != nullptr && i < tsdPtr->numPollFds;
         filePtr = filePtr->nextPtr, i++) {
        short revents = tsdPtr->pollFds[i].revents;
        int mask = 0;
        if ((revents & kReadEvents) && (filePtr->mask & JIX_READABLE)) {
            mask |= JIX_READABLE;
        }
        if ((revents & kWriteEvents) && (filePtr->mask & JIX_WRITABLE)) {
            mask |= JIX_WRITABLE;
        }
        if (mask != 0) {
            QueueFileEvent(filePtr, mask);
        }
    }
}

} // namespace

extern "C" {

ClientData Jix_InitNotifier(void) {
    UnixNotifier *tsdPtr = &unixNotifier;
    if (!tsdPtr->initialized) {
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
            Jix_Panic("Jix_InitNotifier: could not create the wake-up pipe");
        }
        tsdPtr->wakeReadFd = fds[0];
        tsdPtr->wakeWriteFd = fds[1];
        tsdPtr->alerted.store(0);
        tsdPtr->pollDirty = true;
        tsdPtr->initialized = true;
    }
    return tsdPtr;
}

void Jix_FinalizeNotifier(ClientData) {
    UnixNotifier *tsdPtr = &unixNotifier;
    if (!tsdPtr->initialized) {
        return;
    }
    tsdPtr->initialized = false;
    close(tsdPtr->wakeReadFd);
    close(tsdPtr->wakeWriteFd);
    while (tsdPtr->firstFileHandlerPtr != nullptr) {
        FileHandler *filePtr = tsdPtr->firstFileHandlerPtr;
        tsdPtr->firstFileHandlerPtr = filePtr->nextPtr;
        ckfree(reinterpret_cast<char *>(filePtr));
    }
    ckfree(reinterpret_cast<char *>(tsdPtr->pollFds));
    tsdPtr->pollFds = nullptr;
    tsdPtr->numPollFds = 0;
    tsdPtr->pollCapacity = 0;
}

/* Any thread, and signal handlers: only an atomic and a write(2). */
void Jix_AlertNotifier(ClientData clientData) {
    UnixNotifier *tsdPtr = static_cast<UnixNotifier *>(clientData);
    if (tsdPtr == nullptr || !tsdPtr->initialized) {
        return;
    }
    if (tsdPtr->alerted.exchange(1, std::memory_order_acq_rel) == 0) {
        int savedErrno = errno;
        ssize_t n = write(tsdPtr->wakeWriteFd, "", 1);
        (void)n; /* a full pipe already wakes the loop */
        errno = savedErrno;
    }
}

void JixpAsyncMark(Jix_AsyncHandler) { Jix_AlertNotifier(&unixNotifier); }

/* Without a window system there is no timer to arm. */
void Jix_SetTimer(Jix_Time *timePtr) {
    Jix_SetTimerProc *hook = JixGetNotifierHooks()->setTimerProc;
    if (hook != Jix_SetTimer) {
        hook(timePtr);
    }
}

void Jix_ServiceModeHook(int) {}

int Jix_WaitForEvent(Jix_Time *timePtr) {
    Jix_WaitForEventProc *hook = JixGetNotifierHooks()->waitForEventProc;
    if (hook != Jix_WaitForEvent) {
        return hook(timePtr);
    }
    UnixNotifier *tsdPtr = &unixNotifier;
    if (!tsdPtr->initialized) {
        return -1;
    }
    if (tsdPtr->pollDirty) {
        RebuildPollSet();
    }
    int n = poll(tsdPtr->pollFds, static_cast<nfds_t>(tsdPtr->numPollFds),
                 TimeoutMs(timePtr));
    if (n < 0) {
        return errno == EINTR ? 0 : -1;
    }
    if (n > 0) {
        if (tsdPtr->pollFds[0].revents & POLLIN) {
            DrainWakePipe();
        }
        QueueReadyHandlers();
    }
    return 0;
}

void Jix_Sleep(int ms) {
    if (ms <= 0) {
        return;
    }
    struct timespec delay = {ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

Jix_ThreadId Jix_GetCurrentThread(void) {
    return reinterpret_cast<Jix_ThreadId>(static_cast<uintptr_t>(pthread_self()));
}

void JixpGetTime(Jix_Time *timePtr) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    timePtr->sec = static_cast<int>(tv.tv_sec);
    timePtr->usec = static_cast<int>(tv.tv_usec);
}

void JixUnixCreateFileHandler(int fd, int mask, JixUnixFileProc *proc,
                              ClientData clientData) {
    FileHandler *filePtr = FindHandler(fd);
    if (filePtr == nullptr) {
        filePtr = reinterpret_cast<FileHandler *>(ckalloc(sizeof(FileHandler)));
        filePtr->fd = fd;
        filePtr->readyMask = 0;
        filePtr->nextPtr = unixNotifier.firstFileHandlerPtr;
        unixNotifier.firstFileHandlerPtr = filePtr;
    }
    filePtr->mask = mask;
    filePtr->proc = proc;
    filePtr->clientData = clientData;
    unixNotifier.pollDirty = true;
}

void JixUnixDeleteFileHandler(int fd) {
    for (FileHandler **linkPtr = &unixNotifier.firstFileHandlerPtr;
         *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        FileHandler *filePtr = *linkPtr;
        if (filePtr->fd == fd) {
            *linkPtr = filePtr->nextPtr;
            ckfree(reinterpret_cast<char *>(filePtr));
            unixNotifier.pollDirty = true;
            return;
        }
    }
}

} // extern "C"
