/*
 * jixPosix.cpp --
 *
 *	The POSIX error vocabulary in which channel and file failures are
 *	reported: the symbolic name and message of an error number, the
 *	errorCode list "POSIX name message", and the names and messages of
 *	the signals that end child processes. The texts are this system's
 *	own, the same on every build; the C library's are never used. How
 *	the error number itself is kept is the platform layer's business
 *	(Jix_SetErrno, Jix_GetErrno).
 */

#include "io/jixIO.h"

#include <signal.h>

namespace {

struct SignalName {
    int sig;
    const char *id;
    const char *message;
};

/* Numbered as the platform numbers them; the texts are fixed. */
constexpr SignalName kSignals[] = {
    {SIGINT, "SIGINT", "interrupt"},
    {SIGILL, "SIGILL", "illegal instruction"},
    {SIGFPE, "SIGFPE", "floating-point exception"},
    {SIGSEGV, "SIGSEGV", "segmentation violation"},
    {SIGTERM, "SIGTERM", "software termination signal"},
    {SIGABRT, "SIGABRT", "SIGABRT"},
    /* Signals only POSIX systems deliver; a child there can die of them. */
#ifdef SIGPIPE
    {SIGHUP, "SIGHUP", "hangup"},
    {SIGQUIT, "SIGQUIT", "quit signal"},
    {SIGKILL, "SIGKILL", "kill signal"},
    {SIGPIPE, "SIGPIPE", "write on pipe with no readers"},
    {SIGALRM, "SIGALRM", "alarm clock"},
    {SIGBUS, "SIGBUS", "bus error"},
    {SIGUSR1, "SIGUSR1", "user-defined signal 1"},
    {SIGUSR2, "SIGUSR2", "user-defined signal 2"},
#endif
};

const SignalName *FindSignal(int sig) {
    for (const SignalName &s : kSignals) {
        if (s.sig == sig) {
            return &s;
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

const char *Jix_ErrnoMsg(int err) {
    switch (err) {
#define JIX_POSIX_ERROR_MSG(value, name, message)                              \
    case value:                                                                \
        return message;
        JIX_POSIX_ERROR_TABLE(JIX_POSIX_ERROR_MSG)
#undef JIX_POSIX_ERROR_MSG
    default:
        return "unknown error";
    }
}

const char *Jix_ErrnoId(void) {
    switch (Jix_GetErrno()) {
#define JIX_POSIX_ERROR_ID(value, name, message)                               \
    case value:                                                                \
        return #name;
        JIX_POSIX_ERROR_TABLE(JIX_POSIX_ERROR_ID)
#undef JIX_POSIX_ERROR_ID
    default:
        return "unknown error";
    }
}

const char *Jix_PosixError(Jix_Interp *interp) {
    const char *id = Jix_ErrnoId();
    const char *msg = Jix_ErrnoMsg(Jix_GetErrno());
    if (interp != nullptr) {
        Jix_SetErrorCode(interp, "POSIX", id, msg, nullptr);
    }
    return msg;
}

const char *Jix_SignalId(int sig) {
    const SignalName *s = FindSignal(sig);
    return s != nullptr ? s->id : "unknown signal";
}

const char *Jix_SignalMsg(int sig) {
    const SignalName *s = FindSignal(sig);
    return s != nullptr ? s->message : "unknown signal";
}

} // extern "C"
