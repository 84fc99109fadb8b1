/*
 * jixWinWorker.h --
 *
 *	Worker threads of the Windows channel drivers (pipes, consoles): a
 *	handle that cannot be waited on gets a thread per direction that makes
 *	the blocking call for the interpreter thread. The two threads hand the
 *	driver's record back and forth through two events:
 *	  - idle (manual reset, initially set): set while the worker has no
 *	    work, so the interpreter thread may look at what it left;
 *	  - start (auto reset): one piece of work to do, set after idle has
 *	    been cleared (Kick).
 *	After each piece the worker sets idle and wakes the interpreter
 *	thread's notifier.
 *
 *	A worker is never terminated while it might hold a lock (the loader's
 *	when it starts or ends, the notifier's while it alerts): Stop asks it
 *	to end, cancels the blocking call it is in, and waits for it. Only
 *	where the system cannot cancel a call is the thread terminated, and
 *	then only inside the call, which the worker marks with a Blocking
 *	guard.
 *
 *	JixWinWriter is the writing direction both drivers share: blocking
 *	writes go straight to the handle, a non-blocking write is copied and
 *	written by the worker while the channel goes on.
 */

#ifndef JIX_WIN_WORKER_H
#define JIX_WIN_WORKER_H

#include "jixWinInt.h"

/* Lives in a zero-filled record; Start makes it usable, Stop ends it. */
struct JixWinWorker {
    using Work = void (*)(void *clientData);

    /* The thread, at the given priority; false when it cannot start. */
    bool Start(Work work, void *clientData, int priority);
    /* Ends the thread, wherever it is; harmless when it never started. */
    void Stop();

    bool Started() const { return thread_ != nullptr; }
    /* Clears idle and hands over one piece of work. */
    void Kick();
    /* True once the worker is idle (timeout in ms, or INFINITE); always
     * true without a thread. */
    bool WaitIdle(DWORD timeout) const;
    bool IsIdle() const { return WaitIdle(0); }
    /* In the worker: whether Stop has asked it to end. */
    bool Stopping() const { return stop_ != 0; }

    /* Marks, inside the worker, the one blocking call of a piece of work. */
    class Blocking {
      public:
        explicit Blocking(JixWinWorker *workerPtr);
        ~Blocking();
        Blocking(const Blocking &) = delete;
        Blocking &operator=(const Blocking &) = delete;

      private:
        JixWinWorker *workerPtr_;
    };

  private:
    static DWORD WINAPI Main(LPVOID arg);
    void Terminate();

    HANDLE thread_;
    HANDLE start_;
    HANDLE idle_;
    DWORD alertThread_;
    volatile LONG stop_;
    volatile LONG blocked_;
    CRITICAL_SECTION lock_; /* guards blocked_ against Terminate */
    Work work_;
    void *clientData_;
};

/* The writing direction of a channel over a handle. Zero-filled too. */
struct JixWinWriter {
    bool Start(HANDLE handle);
    /* The channel's output procedure: a count, or -1 and *errorCodePtr. */
    int Output(const char *buf, int toWrite, bool blocking, int *errorCodePtr);
    /* Whether a non-blocking write may be handed over now. */
    bool IsIdle() const { return worker_.IsIdle(); }
    /* Waits until pending output is written, then ends the worker. */
    void Stop();

  private:
    static void Write(void *clientData);

    JixWinWorker worker_;
    HANDLE handle_;
    DWORD error_; /* of the worker's last write, reported by the next Output */
    char *buf_;
    int bufLen_;
    int toWrite_;
};

#endif /* JIX_WIN_WORKER_H */
