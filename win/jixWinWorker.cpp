/*
 * jixWinWorker.cpp --
 *
 *	The worker threads of the pipe and console drivers and the writing
 *	direction they share (jixWinWorker.h tells how the interpreter thread
 *	and a worker hand work back and forth).
 *
 *	Ending a worker safely is the point of this file. TerminateThread
 *	stops a thread wherever it is: inside the loader lock while it starts
 *	or returns, or inside the notifier's lock while it alerts, and the
 *	lock then stays taken for the life of the process (the next thread,
 *	DLL or alert waits for ever). So Stop sets the stop flag and the start
 *	event, which ends an idle worker at once; a worker inside its blocking
 *	call has that call cancelled (CancelSynchronousIo) and ends when it
 *	returns. Only when cancelling does not help (the call cannot be
 *	cancelled, or the system lacks the function) is the thread
 *	terminated, and only while its Blocking guard says it is inside the
 *	call, under the lock that the guard takes on the way in and out.
 */

#include "jixWinWorker.h"

#include <string.h>

namespace {

constexpr SIZE_T kThreadStack = 8000;
constexpr DWORD kStopPollMs = 10;
/* Rounds of cancelling before a worker stuck in its call is terminated. */
constexpr int kCancelRounds = 20;

using CancelProc = BOOL(WINAPI *)(HANDLE thread);

/* Looked up once: older systems lack it, and Terminate is what remains. */
CancelProc CancelFunction() {
    static CancelProc proc = [] {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        return kernel == nullptr
                   ? nullptr
                   : reinterpret_cast<CancelProc>(reinterpret_cast<void (*)()>(
                         GetProcAddress(kernel, "CancelSynchronousIo")));
    }();
    return proc;
}

void CloseIf(HANDLE *hPtr) {
    if (*hPtr != nullptr) {
        CloseHandle(*hPtr);
        *hPtr = nullptr;
    }
}

} // namespace

/* ------------------------------------------------------------------------
 * The worker.
 */

bool JixWinWorker::Start(Work work, void *clientData, int priority) {
    work_ = work;
    clientData_ = clientData;
    alertThread_ = GetCurrentThreadId();
    stop_ = 0;
    blocked_ = 0;
    InitializeCriticalSection(&lock_);
    idle_ = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    start_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (idle_ != nullptr && start_ != nullptr) {
        DWORD id;
        thread_ = CreateThread(nullptr, kThreadStack, Main, this, 0, &id);
    }
    if (thread_ == nullptr) {
        CloseIf(&idle_);
        CloseIf(&start_);
        DeleteCriticalSection(&lock_);
        return false;
    }
    SetThreadPriority(thread_, priority);
    return true;
}

DWORD WINAPI JixWinWorker::Main(LPVOID arg) {
    JixWinWorker *w = static_cast<JixWinWorker *>(arg);
    for (;;) {
        WaitForSingleObject(w->start_, INFINITE);
        if (w->Stopping()) {
            return 0;
        }
        w->work_(w->clientData_);
        if (w->Stopping()) {
            return 0;
        }
        SetEvent(w->idle_);
        JixChannelAlertThread(w->alertThread_);
    }
}

void JixWinWorker::Kick() {
    ResetEvent(idle_);
    SetEvent(start_);
}

bool JixWinWorker::WaitIdle(DWORD timeout) const {
    /* Without a thread nothing is ever pending. */
    return idle_ == nullptr || WaitForSingleObject(idle_, timeout) == WAIT_OBJECT_0;
}

void JixWinWorker::Terminate() {
    EnterCriticalSection(&lock_);
    if (blocked_) {
        TerminateThread(thread_, 0);
    }
    LeaveCriticalSection(&lock_);
}

void JixWinWorker::Stop() {
    if (thread_ == nullptr) {
        return;
    }
    InterlockedExchange(&stop_, 1);
    SetEvent(start_);
    CancelProc cancel = CancelFunction();
    for (int round = 0; WaitForSingleObject(thread_, kStopPollMs) == WAIT_TIMEOUT;
         round++) {
        if (cancel != nullptr && round < kCancelRounds) {
            cancel(thread_);
        } else {
            Terminate();
        }
    }
    CloseIf(&thread_);
    CloseIf(&idle_);
    CloseIf(&start_);
    DeleteCriticalSection(&lock_);
}

JixWinWorker::Blocking::Blocking(JixWinWorker *workerPtr) : workerPtr_(workerPtr) {
    EnterCriticalSection(&workerPtr_->lock_);
    workerPtr_->blocked_ = 1;
    LeaveCriticalSection(&workerPtr_->lock_);
}

JixWinWorker::Blocking::~Blocking() {
    EnterCriticalSection(&workerPtr_->lock_);
    workerPtr_->blocked_ = 0;
    LeaveCriticalSection(&workerPtr_->lock_);
}

/* ------------------------------------------------------------------------
 * The writing direction.
 */

bool JixWinWriter::Start(HANDLE handle) {
    handle_ = handle;
    return worker_.Start(Write, this, THREAD_PRIORITY_NORMAL);
}

void JixWinWriter::Write(void *clientData) {
    JixWinWriter *wr = static_cast<JixWinWriter *>(clientData);
    const char *buf = wr->buf_;
    DWORD left = static_cast<DWORD>(wr->toWrite_);
    while (left > 0 && !wr->worker_.Stopping()) {
        DWORD count;
        BOOL ok;
        {
            JixWinWorker::Blocking guard(&wr->worker_);
            ok = WriteFile(wr->handle_, buf, left, &count, nullptr);
        }
        if (!ok) {
            wr->error_ = GetLastError();
            break;
        }
        buf += count;
        left -= count;
    }
}

int JixWinWriter::Output(const char *buf, int toWrite, bool blocking,
                         int *errorCodePtr) {
    *errorCodePtr = 0;
    if (!worker_.WaitIdle(blocking ? INFINITE : 0)) {
        *errorCodePtr = JIX_EAGAIN;
        return -1;
    }
    if (error_ != 0) {
        JixWinConvertError(error_);
        error_ = 0;
        *errorCodePtr = Jix_GetErrno();
        return -1;
    }
    if (!blocking && worker_.Started()) {
        if (toWrite > bufLen_) {
            Jix_Free(buf_);
            buf_ = Jix_Alloc(static_cast<unsigned>(toWrite));
            bufLen_ = toWrite;
        }
        memcpy(buf_, buf, static_cast<size_t>(toWrite));
        toWrite_ = toWrite;
        worker_.Kick();
        return toWrite;
    }
    DWORD written;
    if (!WriteFile(handle_, buf, static_cast<DWORD>(toWrite), &written, nullptr)) {
        JixWinConvertError(GetLastError());
        *errorCodePtr = Jix_GetErrno();
        return -1;
    }
    return static_cast<int>(written);
}

void JixWinWriter::Stop() {
    worker_.WaitIdle(INFINITE);
    worker_.Stop();
    Jix_Free(buf_);
    buf_ = nullptr;
    bufLen_ = 0;
}
