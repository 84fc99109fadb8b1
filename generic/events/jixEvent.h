/*
 * jixEvent.h --
 *
 *	What the rest of the core sees of the event layer: what start-up and finalisation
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

#ifndef JIX_EVENT_H
#define JIX_EVENT_H

#include "jixInt.h"
#include "platform/jixPlatform.h"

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

#endif /* JIX_EVENT_H */
