/*
 * jixEventInt.h --
 *
 *	The event layer's internal interface: what start-up and finalisation
 *	call, what the timer code gives the loop, the notifier hooks a host
 *	may replace, time arithmetic, and what the platform layers (unix/,
 *	win/) supply beside the public notifier functions of jix.h.
 *
 *	How the pieces fit: jixNotify.cpp owns the queue, the sources and
 *	the loop; jixTimer.cpp timers and idle callbacks; jixAfterCmd.cpp,
 *	jixEventCmds.cpp and jixBgError.cpp the script side. Channel events
 *	are in io/jixFileEvent.cpp and io/jixFcopy.cpp. The notifiers are
 *	unix/jixUnixNotify.cpp (poll and a self-pipe) and win/jixWinNotify.cpp
 *	(a message wait and a hidden window).
 */

#ifndef JIX_EVENT_INT_H
#define JIX_EVENT_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up and thread finalisation (generic/startup). */
JIX_INTERNAL void JixInitNotifier(void);
JIX_INTERNAL void JixFinalizeNotifier(void);

/* One generation of idle callbacks: 0 if none was queued (jixTimer.cpp). */
JIX_INTERNAL int JixServiceIdle(void);

/*
 * The two replaceable ways of sleeping. They start out as the platform's
 * own Jix_SetTimer and Jix_WaitForEvent, which call whatever else a host
 * stored here through Jix_SetNotifier.
 */
typedef struct JixNotifierHooks {
    Jix_SetTimerProc *setTimerProc;
    Jix_WaitForEventProc *waitForEventProc;
} JixNotifierHooks;

JIX_INTERNAL JixNotifierHooks *JixGetNotifierHooks(void);

/* ------------------------------------------------------------------------
 * Platform services of both layers.
 */

/* The current time of day: seconds and microseconds. */
JIX_INTERNAL void JixpGetTime(Jix_Time *timePtr);

/* ------------------------------------------------------------------------
 * Channel events (io/jixFileEvent.cpp, io/jixFcopy.cpp, io/jixChanEvents.cpp).
 */

/* The union of the channel's handler masks becomes its interest mask. */
JIX_INTERNAL void JixRecomputeInterest(Channel *chanPtr);
/* Starts the 0 ms timer that reports buffered input as readable. */
JIX_INTERNAL void JixStartChannelTimer(Channel *chanPtr);
JIX_INTERNAL int JixCopyChannel(Jix_Interp *interp, Jix_Channel inChan,
                                Jix_Channel outChan, int toRead,
                                Jix_Obj *cmdPtr);

/* ------------------------------------------------------------------------
 * The POSIX notifier watches descriptors for its drivers (files, terminals,
 * serial lines, and the pipes and sockets that plug in the same way): the
 * procedure runs from the event loop with the events that occurred. A
 * second registration of a descriptor replaces the first.
 */

typedef void(JixUnixFileProc)(ClientData clientData, int mask);

JIX_INTERNAL void JixUnixCreateFileHandler(int fd, int mask,
                                           JixUnixFileProc *proc,
                                           ClientData clientData);
JIX_INTERNAL void JixUnixDeleteFileHandler(int fd);

/* Serial line drivers: a channel over an open line. */
JIX_INTERNAL Jix_Channel JixUnixOpenSerialChannel(int fd, char *channelName,
                                                  int permissions);
JIX_INTERNAL Jix_Channel JixWinOpenSerialChannel(void *handle,
                                                 char *channelName,
                                                 int permissions);

#ifdef __cplusplus
}

/* ------------------------------------------------------------------------
 * Time arithmetic (C++ only).
 */

namespace jixev {

constexpr int kMicro = 1000000;

inline bool Earlier(const Jix_Time &a, const Jix_Time &b) {
    return a.sec < b.sec || (a.sec == b.sec && a.usec < b.usec);
}

/* a - b, or {0, 0} when b is later than a. */
inline Jix_Time Remaining(const Jix_Time &a, const Jix_Time &b) {
    Jix_Time d = {a.sec - b.sec, a.usec - b.usec};
    if (d.usec < 0) {
        d.usec += kMicro;
        d.sec--;
    }
    if (d.sec < 0) {
        d = {0, 0};
    }
    return d;
}

inline Jix_Time Now() {
    Jix_Time t;
    JixpGetTime(&t);
    return t;
}

/* Keeps an interpreter alive across a callback (preserve/release). */
class PreserveGuard {
  public:
    explicit PreserveGuard(ClientData data) : data_(data) { Jix_Preserve(data_); }
    ~PreserveGuard() { Jix_Release(data_); }
    PreserveGuard(const PreserveGuard &) = delete;
    PreserveGuard &operator=(const PreserveGuard &) = delete;

  private:
    ClientData data_;
};

/* Holds one reference to a value for a scope. */
class ObjRef {
  public:
    explicit ObjRef(Jix_Obj *objPtr) : objPtr_(objPtr) {
        Jix_IncrRefCount(objPtr_);
    }
    ~ObjRef() { Jix_DecrRefCount(objPtr_); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    Jix_Obj *get() const { return objPtr_; }

  private:
    Jix_Obj *objPtr_;
};

} // namespace jixev

#endif

#endif /* JIX_EVENT_INT_H */
