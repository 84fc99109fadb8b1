/*
 * jixTimer.cpp --
 *
 *	Timer handlers and idle callbacks: one record for the thread, one
 *	event source for both. Timer handlers are kept sorted by due time
 *	(equal times in creation order) and run from a single timer event
 *	that the check procedure queues when the first one is due; idle
 *	callbacks form a FIFO and run when the loop has nothing else to do.
 *
 *	Generations keep both from running what their own callbacks add:
 *	a timer event runs only handlers whose token is not newer than the
 *	last token when it started, and one service of idle callbacks only
 *	those registered before it started.
 */

#include "events/jixEventInt.h"

namespace {

struct TimerHandler {
    Jix_Time time;
    Jix_TimerProc *proc;
    ClientData clientData;
    int token;
    TimerHandler *nextPtr;
};

struct IdleHandler {
    Jix_IdleProc *proc;
    ClientData clientData;
    int generation;
    IdleHandler *nextPtr;
};

struct TimerRecord {
    TimerHandler *firstTimerHandlerPtr;
    int lastTimerId;
    int timerPending;
    IdleHandler *idleList;
    IdleHandler *lastIdlePtr;
    int idleGeneration;
    bool initialized;
};

TimerRecord timerRecord;

/* a - b for counters that wrap: negative when b is newer than a. */
inline int CounterDiff(int a, int b) {
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

void TimerSetupProc(ClientData, int flags);
void TimerCheckProc(ClientData, int flags);

/* At thread exit the source goes and whatever is still pending with it. */
void TimerExitProc(ClientData) {
    Jix_DeleteEventSource(TimerSetupProc, TimerCheckProc, nullptr);
    TimerRecord *tsdPtr = &timerRecord;
    while (tsdPtr->firstTimerHandlerPtr != nullptr) {
        TimerHandler *timerPtr = tsdPtr->firstTimerHandlerPtr;
        tsdPtr->firstTimerHandlerPtr = timerPtr->nextPtr;
        ckfree(reinterpret_cast<char *>(timerPtr));
    }
    while (tsdPtr->idleList != nullptr) {
        IdleHandler *idlePtr = tsdPtr->idleList;
        tsdPtr->idleList = idlePtr->nextPtr;
        ckfree(reinterpret_cast<char *>(idlePtr));
    }
    *tsdPtr = TimerRecord{};
}

TimerRecord *Timers() {
    TimerRecord *tsdPtr = &timerRecord;
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = true;
        Jix_CreateEventSource(TimerSetupProc, TimerCheckProc, nullptr);
        Jix_CreateThreadExitHandler(TimerExitProc, nullptr);
    }
    return tsdPtr;
}

void SetBlockTime(Jix_Time t) { Jix_SetMaxBlockTime(&t); }

void TimerSetupProc(ClientData, int flags) {
    TimerRecord *tsdPtr = &timerRecord;
    if (((flags & JIX_IDLE_EVENTS) && tsdPtr->idleList != nullptr) ||
        ((flags & JIX_TIMER_EVENTS) && tsdPtr->timerPending)) {
        SetBlockTime({0, 0});
    } else if ((flags & JIX_TIMER_EVENTS) &&
               tsdPtr->firstTimerHandlerPtr != nullptr) {
        SetBlockTime(
            jixev::Remaining(tsdPtr->firstTimerHandlerPtr->time, jixev::Now()));
    }
}

/* Runs the handlers that were due when the event started. */
int TimerHandlerEventProc(Jix_Event *, int flags) {
    if (!(flags & JIX_TIMER_EVENTS)) {
        return 0;
    }
    TimerRecord *tsdPtr = &timerRecord;
    tsdPtr->timerPending = 0;
    int currentTimerId = tsdPtr->lastTimerId;
    Jix_Time now = jixev::Now();
    for (;;) {
        TimerHandler *timerPtr = tsdPtr->firstTimerHandlerPtr;
        if (timerPtr == nullptr || jixev::Earlier(now, timerPtr->time) ||
            CounterDiff(currentTimerId, timerPtr->token) < 0) {
            break;
        }
        tsdPtr->firstTimerHandlerPtr = timerPtr->nextPtr;
        timerPtr->proc(timerPtr->clientData);
        ckfree(reinterpret_cast<char *>(timerPtr));
    }
    TimerSetupProc(nullptr, JIX_TIMER_EVENTS);
    return 1;
}

void TimerCheckProc(ClientData, int flags) {
    TimerRecord *tsdPtr = &timerRecord;
    if (!(flags & JIX_TIMER_EVENTS) || tsdPtr->firstTimerHandlerPtr == nullptr) {
        return;
    }
    Jix_Time left =
        jixev::Remaining(tsdPtr->firstTimerHandlerPtr->time, jixev::Now());
    if (left.sec == 0 && left.usec == 0 && !tsdPtr->timerPending) {
        tsdPtr->timerPending = 1;
        Jix_Event *evPtr = reinterpret_cast<Jix_Event *>(ckalloc(sizeof(Jix_Event)));
        evPtr->proc = TimerHandlerEventProc;
        Jix_QueueEvent(evPtr, JIX_QUEUE_TAIL);
    }
}

} // namespace

extern "C" {

int Jix_CreateTimerHandler(int milliseconds, Jix_TimerProc *proc,
                           ClientData clientData) {
    TimerRecord *tsdPtr = Timers();
    if (milliseconds < 0) {
        milliseconds = 0;
    }
    TimerHandler *timerPtr =
        reinterpret_cast<TimerHandler *>(ckalloc(sizeof(TimerHandler)));
    Jix_Time now = jixev::Now();
    timerPtr->time.sec = now.sec + milliseconds / 1000;
    timerPtr->time.usec = now.usec + (milliseconds % 1000) * 1000;
    if (timerPtr->time.usec >= jixev::kMicro) {
        timerPtr->time.usec -= jixev::kMicro;
        timerPtr->time.sec++;
    }
    timerPtr->proc = proc;
    timerPtr->clientData = clientData;
    /* Wraps after 2^32 handlers; comparisons use the signed difference. */
    tsdPtr->lastTimerId = static_cast<int>(
        static_cast<unsigned>(tsdPtr->lastTimerId) + 1u);
    timerPtr->token = tsdPtr->lastTimerId;

    TimerHandler **linkPtr = &tsdPtr->firstTimerHandlerPtr;
    while (*linkPtr != nullptr && !jixev::Earlier(timerPtr->time, (*linkPtr)->time)) {
        linkPtr = &(*linkPtr)->nextPtr;
    }
    timerPtr->nextPtr = *linkPtr;
    *linkPtr = timerPtr;

    TimerSetupProc(nullptr, JIX_ALL_EVENTS);
    return timerPtr->token;
}

void Jix_DeleteTimerHandler(int token) {
    for (TimerHandler **linkPtr = &timerRecord.firstTimerHandlerPtr;
         *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        TimerHandler *timerPtr = *linkPtr;
        if (timerPtr->token == token) {
            *linkPtr = timerPtr->nextPtr;
            ckfree(reinterpret_cast<char *>(timerPtr));
            return;
        }
    }
}

void Jix_DoWhenIdle(Jix_IdleProc *proc, ClientData clientData) {
    TimerRecord *tsdPtr = Timers();
    IdleHandler *idlePtr =
        reinterpret_cast<IdleHandler *>(ckalloc(sizeof(IdleHandler)));
    idlePtr->proc = proc;
    idlePtr->clientData = clientData;
    idlePtr->generation = tsdPtr->idleGeneration;
    idlePtr->nextPtr = nullptr;
    if (tsdPtr->lastIdlePtr == nullptr) {
        tsdPtr->idleList = idlePtr;
    } else {
        tsdPtr->lastIdlePtr->nextPtr = idlePtr;
    }
    tsdPtr->lastIdlePtr = idlePtr;
    SetBlockTime({0, 0});
}

void Jix_CancelIdleCall(Jix_IdleProc *proc, ClientData clientData) {
    TimerRecord *tsdPtr = &timerRecord;
    IdleHandler *prevPtr = nullptr;
    IdleHandler *idlePtr = tsdPtr->idleList;
    while (idlePtr != nullptr) {
        IdleHandler *nextPtr = idlePtr->nextPtr;
        if (idlePtr->proc == proc && idlePtr->clientData == clientData) {
            if (prevPtr == nullptr) {
                tsdPtr->idleList = nextPtr;
            } else {
                prevPtr->nextPtr = nextPtr;
            }
            if (tsdPtr->lastIdlePtr == idlePtr) {
                tsdPtr->lastIdlePtr = prevPtr;
            }
            ckfree(reinterpret_cast<char *>(idlePtr));
        } else {
            prevPtr = idlePtr;
        }
        idlePtr = nextPtr;
    }
}

int JixServiceIdle(void) {
    TimerRecord *tsdPtr = &timerRecord;
    if (tsdPtr->idleList == nullptr) {
        return 0;
    }
    int oldGeneration = tsdPtr->idleGeneration;
    tsdPtr->idleGeneration = CounterDiff(oldGeneration, -1);
    IdleHandler *idlePtr;
    while ((idlePtr = tsdPtr->idleList) != nullptr &&
           CounterDiff(oldGeneration, idlePtr->generation) >= 0) {
        tsdPtr->idleList = idlePtr->nextPtr;
        if (tsdPtr->idleList == nullptr) {
            tsdPtr->lastIdlePtr = nullptr;
        }
        idlePtr->proc(idlePtr->clientData);
        ckfree(reinterpret_cast<char *>(idlePtr));
    }
    if (tsdPtr->idleList != nullptr) {
        SetBlockTime({0, 0});
    }
    return 1;
}

} // extern "C"
