/*
 * jixWinNotify.cpp --
 *
 *	The Windows notifier. The loop sleeps in MsgWaitForMultipleObjects on
 *	one manual-reset event (set by other threads to wake it) and on the
 *	thread's message queue, and dispatches at most one message per wait.
 *	Once the service mode becomes "all" (a GUI host, a modal loop), a
 *	hidden window of class "JixNotifier" exists: alerts then arrive as
 *	WM_USER messages and the block time is kept as window timer 1, so
 *	that events are serviced (Jix_ServiceAll) while a foreign message
 *	loop runs.
 *
 *	The pending flag, guarded by the critical section, keeps at most one
 *	WM_USER posted at a time. Also the clock and sleep services of this
 *	layer.
 */

#include "events/jixEventInt.h"

#include <stdint.h>

#include <windows.h>

namespace {

struct WinNotifier {
    CRITICAL_SECTION crit; /* guards pending */
    DWORD thread;
    HANDLE event; /* manual reset: set by alerts, reset after each wait */
    int pending;
    HWND hwnd;
    int timeout;
    int timerActive;
};

WinNotifier winNotifier;
int notifierCount = 0;
bool notifierReady = false;

constexpr char kClassName[] = "JixNotifier";
constexpr UINT_PTR kTimerId = 1;
constexpr DWORD kWakeMask = 0xFF;

HINSTANCE CoreInstance() {
    return static_cast<HINSTANCE>(JixWinGetJixInstance());
}

LRESULT CALLBACK NotifierProc(HWND hwnd, UINT message, WPARAM wParam,
                              LPARAM lParam) {
    if (message == WM_USER) {
        EnterCriticalSection(&winNotifier.crit);
        winNotifier.pending = 0;
        LeaveCriticalSection(&winNotifier.crit);
    } else if (message != WM_TIMER) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    Jix_ServiceAll();
    return 0;
}

void RegisterNotifierClass() {
    WNDCLASSA clazz = {};
    clazz.lpfnWndProc = NotifierProc;
    clazz.hInstance = CoreInstance();
    clazz.lpszClassName = kClassName;
    if (!RegisterClassA(&clazz)) {
        Jix_Panic("Unable to register JixNotifier window class");
    }
}

/* Milliseconds of a block time, by integer division of the microseconds. */
DWORD Milliseconds(const Jix_Time *timePtr) {
    long long ms = static_cast<long long>(timePtr->sec) * 1000 + timePtr->usec / 1000;
    if (ms < 0) {
        return 0;
    }
    return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}

} // namespace

extern "C" {

ClientData Jix_InitNotifier(void) {
    WinNotifier *tsdPtr = &winNotifier;
    if (notifierReady) {
        return tsdPtr;
    }
    if (notifierCount == 0) {
        RegisterNotifierClass();
    }
    notifierCount++;
    tsdPtr->pending = 0;
    tsdPtr->timerActive = 0;
    tsdPtr->timeout = 0;
    InitializeCriticalSection(&tsdPtr->crit);
    tsdPtr->hwnd = nullptr;
    tsdPtr->thread = GetCurrentThreadId();
    tsdPtr->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    notifierReady = true;
    return tsdPtr;
}

void Jix_FinalizeNotifier(ClientData) {
    WinNotifier *tsdPtr = &winNotifier;
    if (!notifierReady) {
        return;
    }
    notifierReady = false;
    DeleteCriticalSection(&tsdPtr->crit);
    CloseHandle(tsdPtr->event);
    if (tsdPtr->hwnd != nullptr) {
        KillTimer(tsdPtr->hwnd, kTimerId);
        DestroyWindow(tsdPtr->hwnd);
        tsdPtr->hwnd = nullptr;
    }
    if (--notifierCount == 0) {
        UnregisterClassA(kClassName, CoreInstance());
    }
}

void Jix_AlertNotifier(ClientData clientData) {
    WinNotifier *tsdPtr = static_cast<WinNotifier *>(clientData);
    if (tsdPtr == nullptr || !notifierReady) {
        return;
    }
    if (tsdPtr->hwnd == nullptr) {
        SetEvent(tsdPtr->event);
        return;
    }
    EnterCriticalSection(&tsdPtr->crit);
    if (!tsdPtr->pending) {
        PostMessageA(tsdPtr->hwnd, WM_USER, 0, 0);
    }
    tsdPtr->pending = 1;
    LeaveCriticalSection(&tsdPtr->crit);
}

/* A thread message wakes the wait, wherever it sleeps. */
void JixpAsyncMark(Jix_AsyncHandler) {
    if (notifierReady) {
        PostThreadMessageA(winNotifier.thread, WM_USER, 0, 0);
    }
}

void Jix_SetTimer(Jix_Time *timePtr) {
    Jix_SetTimerProc *hook = JixGetNotifierHooks()->setTimerProc;
    if (hook != Jix_SetTimer) {
        hook(timePtr);
        return;
    }
    WinNotifier *tsdPtr = &winNotifier;
    if (tsdPtr->hwnd == nullptr) {
        return;
    }
    DWORD interval = 0;
    if (timePtr != nullptr) {
        interval = Milliseconds(timePtr);
        if (interval == 0) {
            interval = 1;
        }
    }
    tsdPtr->timeout = static_cast<int>(interval);
    if (interval != 0) {
        tsdPtr->timerActive = 1;
        SetTimer(tsdPtr->hwnd, kTimerId, interval, nullptr);
    } else {
        tsdPtr->timerActive = 0;
        KillTimer(tsdPtr->hwnd, kTimerId);
    }
}

void Jix_ServiceModeHook(int mode) {
    WinNotifier *tsdPtr = &winNotifier;
    if (mode != JIX_SERVICE_ALL || tsdPtr->hwnd != nullptr || !notifierReady) {
        return;
    }
    tsdPtr->hwnd = CreateWindowExA(0, kClassName, kClassName, 0, 0, 0, 0, 0,
                                   nullptr, nullptr, CoreInstance(), nullptr);
    Jix_AlertNotifier(tsdPtr);
}

int Jix_WaitForEvent(Jix_Time *timePtr) {
    Jix_WaitForEventProc *hook = JixGetNotifierHooks()->waitForEventProc;
    if (hook != Jix_WaitForEvent) {
        return hook(timePtr);
    }
    WinNotifier *tsdPtr = &winNotifier;
    DWORD timeout = (timePtr != nullptr) ? Milliseconds(timePtr) : INFINITE;
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        MsgWaitForMultipleObjects(1, &tsdPtr->event, FALSE, timeout, kWakeMask);
    }
    int status = 0;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            /* The host's own loop must still see the quit message. */
            PostQuitMessage(static_cast<int>(msg.wParam));
            status = -1;
        } else if (got == -1) {
            status = -1;
        } else {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            status = 1;
        }
    }
    ResetEvent(tsdPtr->event);
    return status;
}

void Jix_Sleep(int ms) {
    if (ms > 0) {
        Sleep(static_cast<DWORD>(ms));
    }
}

Jix_ThreadId Jix_GetCurrentThread(void) {
    return reinterpret_cast<Jix_ThreadId>(static_cast<uintptr_t>(GetCurrentThreadId()));
}

/* Whole milliseconds, as the C runtime's clock gives them. */
void JixpGetTime(Jix_Time *timePtr) {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    unsigned long long ticks =
        (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr unsigned long long kEpochTicks = 116444736000000000ULL;
    unsigned long long ms = (ticks - kEpochTicks) / 10000ULL;
    timePtr->sec = static_cast<int>(ms / 1000ULL);
    timePtr->usec = static_cast<int>(ms % 1000ULL) * 1000;
}

} // extern "C"
