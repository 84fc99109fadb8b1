/*
 * jixNotify.cpp --
 *
 *	The generic half of the event loop: the queue of pending events, the
 *	event sources that feed it, the service mode, the block time and one
 *	pass of the loop (Jix_DoOneEvent). It knows nothing of the operating
 *	system; the platform's notifier (Jix_WaitForEvent and friends) sleeps
 *	and wakes.
 *
 *	Invariants of the queue (singly linked through nextPtr):
 *	  - lastEventPtr is the last event, or null when the queue is empty;
 *	  - markerEventPtr is the last event queued at JIX_QUEUE_MARK that is
 *	    still queued, or null;
 *	  - an event whose proc is null is being serviced by an outer call and
 *	    is skipped; it is unlinked only after its proc returned.
 *	The core runs on one thread, so there is one notifier record and the
 *	queue lock is never taken.
 */

#include "events/jixEventInt.h"

namespace {

struct EventSource {
    Jix_EventSetupProc *setupProc;
    Jix_EventCheckProc *checkProc;
    ClientData clientData;
    EventSource *nextPtr;
};

struct NotifierRecord {
    Jix_Event *firstEventPtr;
    Jix_Event *lastEventPtr;
    Jix_Event *markerEventPtr;
    void *queueMutex;
    int serviceMode;
    int blockTimeSet;
    Jix_Time blockTime;
    int inTraversal;
    EventSource *firstEventSourcePtr;
    Jix_ThreadId threadId;
    ClientData clientData; /* the platform notifier's */
    NotifierRecord *nextPtr;
};

NotifierRecord notifier;
NotifierRecord *firstNotifierPtr = nullptr;

JixNotifierHooks notifierHooks = {Jix_SetTimer, Jix_WaitForEvent};

/* The all-kinds rule: no kind named means every kind. */
inline int WithAllKinds(int flags) {
    if ((flags & JIX_ALL_EVENTS) == 0) {
        flags |= JIX_ALL_EVENTS;
    }
    return flags;
}

NotifierRecord *FindNotifier(Jix_ThreadId threadId) {
    for (NotifierRecord *tsdPtr = firstNotifierPtr; tsdPtr != nullptr;
         tsdPtr = tsdPtr->nextPtr) {
        if (tsdPtr->threadId == threadId) {
            return tsdPtr;
        }
    }
    return nullptr;
}

void QueueOn(NotifierRecord *tsdPtr, Jix_Event *evPtr, int position) {
    switch (position) {
    case JIX_QUEUE_TAIL:
        evPtr->nextPtr = nullptr;
        if (tsdPtr->firstEventPtr == nullptr) {
            tsdPtr->firstEventPtr = evPtr;
        } else {
            tsdPtr->lastEventPtr->nextPtr = evPtr;
        }
        tsdPtr->lastEventPtr = evPtr;
        break;
    case JIX_QUEUE_HEAD:
        evPtr->nextPtr = tsdPtr->firstEventPtr;
        if (tsdPtr->firstEventPtr == nullptr) {
            tsdPtr->lastEventPtr = evPtr;
        }
        tsdPtr->firstEventPtr = evPtr;
        break;
    case JIX_QUEUE_MARK:
        if (tsdPtr->markerEventPtr == nullptr) {
            evPtr->nextPtr = tsdPtr->firstEventPtr;
            tsdPtr->firstEventPtr = evPtr;
        } else {
            evPtr->nextPtr = tsdPtr->markerEventPtr->nextPtr;
            tsdPtr->markerEventPtr->nextPtr = evPtr;
        }
        tsdPtr->markerEventPtr = evPtr;
        if (evPtr->nextPtr == nullptr) {
            tsdPtr->lastEventPtr = evPtr;
        }
        break;
    default:
        break;
    }
}

/*
 * Unlinks evPtr given its predecessor (null: it is first), keeping the
 * last-event and marker positions off it.
 */
void Unlink(NotifierRecord *tsdPtr, Jix_Event *prevPtr, Jix_Event *evPtr) {
    if (prevPtr == nullptr) {
        tsdPtr->firstEventPtr = evPtr->nextPtr;
    } else {
        prevPtr->nextPtr = evPtr->nextPtr;
    }
    if (evPtr->nextPtr == nullptr) {
        tsdPtr->lastEventPtr = prevPtr;
    }
    if (tsdPtr->markerEventPtr == evPtr) {
        tsdPtr->markerEventPtr = prevPtr;
    }
}

/* Unlinks an event that may have been removed meanwhile; false if gone. */
bool UnlinkIfQueued(NotifierRecord *tsdPtr, Jix_Event *evPtr) {
    Jix_Event *prevPtr = nullptr;
    for (Jix_Event *p = tsdPtr->firstEventPtr; p != nullptr; p = p->nextPtr) {
        if (p == evPtr) {
            Unlink(tsdPtr, prevPtr, evPtr);
            return true;
        }
        prevPtr = p;
    }
    return false;
}

/* Asynchronous handlers run before anything else the loop does. */
bool RunAsyncHandlers() {
    if (!Jix_AsyncReady()) {
        return false;
    }
    (void)Jix_AsyncInvoke(nullptr, 0);
    return true;
}

template <typename Member>
void CallSources(Member member, int flags) {
    for (EventSource *sourcePtr = notifier.firstEventSourcePtr;
         sourcePtr != nullptr;) {
        /* A procedure may delete its own source. */
        EventSource *nextPtr = sourcePtr->nextPtr;
        if (sourcePtr->*member != nullptr) {
            (sourcePtr->*member)(sourcePtr->clientData, flags);
        }
        sourcePtr = nextPtr;
    }
}

void SetupSources(int flags) {
    notifier.inTraversal = 1;
    CallSources(&EventSource::setupProc, flags);
    notifier.inTraversal = 0;
}

void CheckSources(int flags) { CallSources(&EventSource::checkProc, flags); }

} // namespace

extern "C" {

JixNotifierHooks *JixGetNotifierHooks(void) { return &notifierHooks; }

void JixInitNotifier(void) {
    NotifierRecord *tsdPtr = &notifier;
    for (NotifierRecord *p = firstNotifierPtr; p != nullptr; p = p->nextPtr) {
        if (p == tsdPtr) {
            return; /* already set up for this thread */
        }
    }
    tsdPtr->threadId = Jix_GetCurrentThread();
    tsdPtr->clientData = Jix_InitNotifier();
    tsdPtr->nextPtr = firstNotifierPtr;
    firstNotifierPtr = tsdPtr;
}

/*
 * What is still queued or registered at this point belongs to nobody
 * any more (every subsystem has finalised): it is freed with the record.
 */
void JixFinalizeNotifier(void) {
    NotifierRecord *tsdPtr = &notifier;
    if (firstNotifierPtr == nullptr) {
        return;
    }
    Jix_FinalizeNotifier(tsdPtr->clientData);
    for (NotifierRecord **linkPtr = &firstNotifierPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == tsdPtr) {
            *linkPtr = tsdPtr->nextPtr;
            break;
        }
    }
    while (tsdPtr->firstEventPtr != nullptr) {
        Jix_Event *evPtr = tsdPtr->firstEventPtr;
        tsdPtr->firstEventPtr = evPtr->nextPtr;
        ckfree(reinterpret_cast<char *>(evPtr));
    }
    while (tsdPtr->firstEventSourcePtr != nullptr) {
        EventSource *sourcePtr = tsdPtr->firstEventSourcePtr;
        tsdPtr->firstEventSourcePtr = sourcePtr->nextPtr;
        ckfree(reinterpret_cast<char *>(sourcePtr));
    }
    *tsdPtr = NotifierRecord{};
}

void Jix_CreateEventSource(Jix_EventSetupProc *setupProc,
                           Jix_EventCheckProc *checkProc,
                           ClientData clientData) {
    EventSource *sourcePtr =
        reinterpret_cast<EventSource *>(ckalloc(sizeof(EventSource)));
    sourcePtr->setupProc = setupProc;
    sourcePtr->checkProc = checkProc;
    sourcePtr->clientData = clientData;
    sourcePtr->nextPtr = notifier.firstEventSourcePtr;
    notifier.firstEventSourcePtr = sourcePtr;
}

void Jix_DeleteEventSource(Jix_EventSetupProc *setupProc,
                           Jix_EventCheckProc *checkProc,
                           ClientData clientData) {
    for (EventSource **linkPtr = &notifier.firstEventSourcePtr;
         *linkPtr != nullptr; linkPtr = &(*linkPtr)->nextPtr) {
        EventSource *sourcePtr = *linkPtr;
        if (sourcePtr->setupProc == setupProc &&
            sourcePtr->checkProc == checkProc &&
            sourcePtr->clientData == clientData) {
            *linkPtr = sourcePtr->nextPtr;
            ckfree(reinterpret_cast<char *>(sourcePtr));
            return;
        }
    }
}

void Jix_QueueEvent(Jix_Event *evPtr, int position) {
    QueueOn(&notifier, evPtr, position);
}

void Jix_ThreadQueueEvent(Jix_ThreadId threadId, Jix_Event *evPtr,
                          int position) {
    NotifierRecord *tsdPtr = FindNotifier(threadId);
    if (tsdPtr != nullptr) {
        QueueOn(tsdPtr, evPtr, position);
    }
}

void Jix_DeleteEvents(Jix_EventDeleteProc *proc, ClientData clientData) {
    NotifierRecord *tsdPtr = &notifier;
    Jix_Event *prevPtr = nullptr;
    Jix_Event *evPtr = tsdPtr->firstEventPtr;
    while (evPtr != nullptr) {
        Jix_Event *nextPtr = evPtr->nextPtr;
        if (proc(evPtr, clientData) == 1) {
            Unlink(tsdPtr, prevPtr, evPtr);
            ckfree(reinterpret_cast<char *>(evPtr));
        } else {
            prevPtr = evPtr;
        }
        evPtr = nextPtr;
    }
}

int Jix_ServiceEvent(int flags) {
    if (RunAsyncHandlers()) {
        return 1;
    }
    flags = WithAllKinds(flags);
    NotifierRecord *tsdPtr = &notifier;
    for (Jix_Event *evPtr = tsdPtr->firstEventPtr; evPtr != nullptr;
         evPtr = evPtr->nextPtr) {
        Jix_EventProc *proc = evPtr->proc;
        if (proc == nullptr) {
            continue;
        }
        evPtr->proc = nullptr;
        int result = proc(evPtr, flags);
        if (result == 0) {
            evPtr->proc = proc;
            continue;
        }
        /* The proc may have changed the queue, or removed this event. */
        if (UnlinkIfQueued(tsdPtr, evPtr)) {
            ckfree(reinterpret_cast<char *>(evPtr));
        }
        return 1;
    }
    return 0;
}

int Jix_GetServiceMode(void) { return notifier.serviceMode; }

int Jix_SetServiceMode(int mode) {
    int oldMode = notifier.serviceMode;
    notifier.serviceMode = mode;
    Jix_ServiceModeHook(mode);
    return oldMode;
}

void Jix_SetMaxBlockTime(Jix_Time *timePtr) {
    NotifierRecord *tsdPtr = &notifier;
    if (!tsdPtr->blockTimeSet || jixev::Earlier(*timePtr, tsdPtr->blockTime)) {
        tsdPtr->blockTime = *timePtr;
        tsdPtr->blockTimeSet = 1;
    }
    if (!tsdPtr->inTraversal) {
        Jix_SetTimer(&tsdPtr->blockTime);
    }
}

int Jix_DoOneEvent(int flags) {
    if (RunAsyncHandlers()) {
        return 1;
    }
    flags = WithAllKinds(flags);
    NotifierRecord *tsdPtr = &notifier;
    int oldMode = tsdPtr->serviceMode;
    tsdPtr->serviceMode = JIX_SERVICE_NONE;
    int result = 0;
    for (;;) {
        if ((flags & JIX_ALL_EVENTS) == JIX_IDLE_EVENTS) {
            flags = JIX_IDLE_EVENTS | JIX_DONT_WAIT;
        } else {
            if (Jix_ServiceEvent(flags)) {
                result = 1;
                break;
            }
            if (flags & JIX_DONT_WAIT) {
                tsdPtr->blockTime = {0, 0};
                tsdPtr->blockTimeSet = 1;
            } else {
                tsdPtr->blockTimeSet = 0;
            }
            SetupSources(flags);
            bool limited = (flags & JIX_DONT_WAIT) || tsdPtr->blockTimeSet;
            Jix_Time waitTime = tsdPtr->blockTime;
            int waited = Jix_WaitForEvent(limited ? &waitTime : nullptr);
            if (waited < 0) {
                result = 0;
                break;
            }
            result = waited;
            CheckSources(flags);
            if (Jix_ServiceEvent(flags)) {
                result = 1;
                break;
            }
        }
        if ((flags & JIX_IDLE_EVENTS) && JixServiceIdle()) {
            result = 1;
            break;
        }
        if ((flags & JIX_DONT_WAIT) || result == 1) {
            break;
        }
    }
    tsdPtr->serviceMode = oldMode;
    return result;
}

int Jix_ServiceAll(void) {
    NotifierRecord *tsdPtr = &notifier;
    if (tsdPtr->serviceMode == JIX_SERVICE_NONE) {
        return 0;
    }
    tsdPtr->serviceMode = JIX_SERVICE_NONE;
    int result = 0;
    RunAsyncHandlers();
    tsdPtr->inTraversal = 1;
    tsdPtr->blockTimeSet = 0;
    CallSources(&EventSource::setupProc, JIX_ALL_EVENTS);
    CheckSources(JIX_ALL_EVENTS);
    while (Jix_ServiceEvent(0)) {
        result = 1;
    }
    if (JixServiceIdle()) {
        result = 1;
    }
    Jix_SetTimer(tsdPtr->blockTimeSet ? &tsdPtr->blockTime : nullptr);
    tsdPtr->inTraversal = 0;
    tsdPtr->serviceMode = JIX_SERVICE_ALL;
    return result;
}

void Jix_ThreadAlert(Jix_ThreadId threadId) {
    NotifierRecord *tsdPtr = FindNotifier(threadId);
    if (tsdPtr != nullptr) {
        Jix_AlertNotifier(tsdPtr->clientData);
    }
}

void Jix_SetNotifier(Jix_NotifierProcs *procsPtr) {
    notifierHooks.setTimerProc = procsPtr->setTimerProc;
    notifierHooks.waitForEventProc = procsPtr->waitForEventProc;
}

} // extern "C"
