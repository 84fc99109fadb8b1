/*
 * jixThread.cpp --
 *
 *	Thread support in a build without threads. The core runs every
 *	interpreter, the event loop and every channel on one thread (worker
 *	threads of the Windows drivers share only their driver's record, under
 *	locks of their own), so the thread interface of jix.h reduces to:
 *
 *	  - mutexes and conditions: accepted and ignored, since no second
 *	    thread can contend for them or signal them;
 *	  - thread data: one zero-filled block per key for the whole process,
 *	    allocated on first use and remembered, so that Jix_FinalizeThread
 *	    frees every block and resets its key (a later start-up gets fresh,
 *	    zeroed blocks again);
 *	  - ending the thread: it is the process's only one, so the process
 *	    ends, after the same tear-down as Jix_Exit.
 */

#include "startup/jixStartup.h"
#include "startup/jixStartupInt.h"
#include "jixInt.h"

namespace {

/* The keys that hold a block, in the order their blocks were made. */
struct KeyList {
    Jix_ThreadDataKey **keys;
    int count;
    int room;
};

KeyList keyList;

/* The allocator's lock: handed out, never contended. */
Jix_Mutex allocMutex;

void RememberKey(Jix_ThreadDataKey *keyPtr) {
    if (keyList.count == keyList.room) {
        int room = keyList.room == 0 ? 8 : 2 * keyList.room;
        keyList.keys = reinterpret_cast<Jix_ThreadDataKey **>(Jix_Realloc(
            reinterpret_cast<char *>(keyList.keys),
            static_cast<unsigned int>(room * sizeof(*keyList.keys))));
        keyList.room = room;
    }
    keyList.keys[keyList.count++] = keyPtr;
}

} // namespace

extern "C" {

/*
 * The block of a key, made zero-filled on first use. A later call with
 * another size gets the same block: the first size holds.
 */
void *Jix_GetThreadData(Jix_ThreadDataKey *keyPtr, int size) {
    if (keyPtr == nullptr) {
        return nullptr;
    }
    if (*keyPtr == nullptr) {
        unsigned int bytes = size > 0 ? static_cast<unsigned int>(size) : 1u;
        char *blockPtr = Jix_Alloc(bytes);
        memset(blockPtr, 0, bytes);
        RememberKey(keyPtr);
        *keyPtr = blockPtr;
    }
    return *keyPtr;
}

/* Newest first, as a block made later may point into an older one. */
void JixFinalizeThreadData(void) {
    for (int i = keyList.count - 1; i >= 0; i--) {
        Jix_ThreadDataKey *keyPtr = keyList.keys[i];
        Jix_Free(static_cast<char *>(*keyPtr));
        *keyPtr = nullptr;
    }
    Jix_Free(reinterpret_cast<char *>(keyList.keys));
    keyList = KeyList{};
}

void Jix_MutexLock(Jix_Mutex *) {}

void Jix_MutexUnlock(Jix_Mutex *) {}

void Jix_ConditionNotify(Jix_Condition *) {}

/*
 * Nobody else could notify: the wait returns at once, as a wake-up the
 * caller's loop around the condition must expect anyway.
 */
void Jix_ConditionWait(Jix_Condition *, Jix_Mutex *, Jix_Time *) {}

Jix_Mutex *Jix_GetAllocMutex(void) { return &allocMutex; }

void Jix_ExitThread(int status) { Jix_Exit(status); }

} // extern "C"
