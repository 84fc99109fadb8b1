/*
 * jixAsync.cpp --
 *
 *	Asynchronous handlers: a handler is marked ready from a context where
 *	no interpreter may run (a signal handler, another thread) and its
 *	procedure is called at the next safe point, which evaluation reaches
 *	after each command. All handlers form one process-wide list in
 *	creation order; earlier handlers take priority.
 *
 *	Marking only stores flags and wakes the event loop, so it is safe from
 *	any context; the two process-wide flags are atomics for that reason.
 *	Everything else runs on the interpreter thread.
 */

#include "jixInt.h"

#include <atomic>
#include <new>

namespace {

struct AsyncHandler {
    std::atomic<int> ready;
    AsyncHandler *nextPtr;
    Jix_AsyncProc *proc;
    ClientData clientData;
};

AsyncHandler *firstHandler = nullptr;
AsyncHandler *lastHandler = nullptr;

/* Some handler was marked since handlers last ran. */
std::atomic<int> asyncReady{0};
/* Handlers are being run right now. */
std::atomic<int> asyncActive{0};

AsyncHandler *FirstReadyHandler() {
    for (AsyncHandler *h = firstHandler; h != nullptr; h = h->nextPtr) {
        if (h->ready.load(std::memory_order_acquire)) {
            return h;
        }
    }
    return nullptr;
}

} // namespace

extern "C" {

Jix_AsyncHandler Jix_AsyncCreate(Jix_AsyncProc *proc, ClientData clientData) {
    AsyncHandler *asyncPtr =
        reinterpret_cast<AsyncHandler *>(ckalloc(sizeof(AsyncHandler)));
    new (asyncPtr) AsyncHandler{};
    asyncPtr->proc = proc;
    asyncPtr->clientData = clientData;
    if (firstHandler == nullptr) {
        firstHandler = asyncPtr;
    } else {
        lastHandler->nextPtr = asyncPtr;
    }
    lastHandler = asyncPtr;
    return reinterpret_cast<Jix_AsyncHandler>(asyncPtr);
}

void Jix_AsyncMark(Jix_AsyncHandler async) {
    AsyncHandler *asyncPtr = reinterpret_cast<AsyncHandler *>(async);
    asyncPtr->ready.store(1, std::memory_order_release);
    /* While handlers run, the rescan after each one finds this mark. */
    if (!asyncActive.load(std::memory_order_acquire)) {
        asyncReady.store(1, std::memory_order_release);
        JixpAsyncMark(async);
    }
}

int Jix_AsyncInvoke(Jix_Interp *interp, int code) {
    if (!asyncReady.load(std::memory_order_acquire)) {
        return code;
    }
    asyncReady.store(0, std::memory_order_release);
    asyncActive.store(1, std::memory_order_release);
    if (interp == nullptr) {
        code = JIX_OK;
    }
    /*
     * Rescanning from the head after every call finds handlers marked
     * meanwhile, keeps list order as priority, and never visits a handler
     * that a procedure deleted.
     */
    AsyncHandler *asyncPtr;
    while ((asyncPtr = FirstReadyHandler()) != nullptr) {
        asyncPtr->ready.store(0, std::memory_order_release);
        code = asyncPtr->proc(asyncPtr->clientData, interp, code);
    }
    asyncActive.store(0, std::memory_order_release);
    return code;
}

int Jix_AsyncReady(void) {
    return asyncReady.load(std::memory_order_acquire);
}

void Jix_AsyncDelete(Jix_AsyncHandler async) {
    AsyncHandler *asyncPtr = reinterpret_cast<AsyncHandler *>(async);
    AsyncHandler *prevPtr = nullptr;
    AsyncHandler *h = firstHandler;
    while (h != nullptr && h != asyncPtr) {
        prevPtr = h;
        h = h->nextPtr;
    }
    if (h == nullptr) {
        return; /* not a handler of the list: nothing to unlink */
    }
    if (prevPtr == nullptr) {
        firstHandler = h->nextPtr;
    } else {
        prevPtr->nextPtr = h->nextPtr;
    }
    if (lastHandler == h) {
        lastHandler = prevPtr;
    }
    h->~AsyncHandler();
    ckfree(reinterpret_cast<char *>(h));
}

} // extern "C"
