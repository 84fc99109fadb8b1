/*
 * jixExit.cpp --
 *
 *	Ending the process: the exit handlers of the process and of the
 *	thread, the ordered tear-down of the process-wide subsystems
 *	(Jix_Finalize) and Jix_Exit, which the `exit` command calls. After
 *	Jix_Finalize the core may be started again by creating an
 *	interpreter. Output that could not be written during the tear-down
 *	makes Jix_Exit report failure even when it was asked for success.
 */

#include "compile/jixCompile.h"
#include "interp/jixInterp.h"
#include "io/jixIO.h"
#include "startup/jixStartup.h"
#include "startup/jixStartupInt.h"
#include "values/jixValues.h"
#include "jixInt.h"
#include "files/jixFile.h"
#include "interp/jixChild.h"
#include "events/jixEvent.h"

#include <stdlib.h>

namespace {

struct ExitHandler {
    Jix_ExitProc *proc;
    ClientData clientData;
    ExitHandler *nextPtr;
};

/* The core is single-threaded: one thread-data block. */
struct ThreadData {
    bool exists;
    int inExit;
    ExitHandler *firstExitPtr;
};

ExitHandler *firstExitPtr;
ThreadData threadData;

/*
 * Writable channels whose output was lost when they were finalised. Kept
 * for the life of the process: it turns a successful exit status into a
 * failure, since the process did not do all it was asked to.
 */
int channelsFailedAtExit;

void PushHandler(ExitHandler **listPtr, Jix_ExitProc *proc,
                 ClientData clientData) {
    ExitHandler *exitPtr =
        reinterpret_cast<ExitHandler *>(Jix_Alloc(sizeof(ExitHandler)));
    exitPtr->proc = proc;
    exitPtr->clientData = clientData;
    exitPtr->nextPtr = *listPtr;
    *listPtr = exitPtr;
}

void RemoveHandler(ExitHandler **listPtr, Jix_ExitProc *proc,
                   ClientData clientData) {
    for (ExitHandler **linkPtr = listPtr; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->nextPtr) {
        ExitHandler *exitPtr = *linkPtr;
        if (exitPtr->proc == proc && exitPtr->clientData == clientData) {
            *linkPtr = exitPtr->nextPtr;
            Jix_Free(reinterpret_cast<char *>(exitPtr));
            return;
        }
    }
}

/*
 * Each handler is unlinked before its call, so a handler may delete
 * others or add new ones (which then run too).
 */
void RunHandlers(ExitHandler **listPtr) {
    while (*listPtr != nullptr) {
        ExitHandler *exitPtr = *listPtr;
        *listPtr = exitPtr->nextPtr;
        exitPtr->proc(exitPtr->clientData);
        Jix_Free(reinterpret_cast<char *>(exitPtr));
    }
}

} // namespace

extern "C" {

int JixHaveThreadData(void) { return threadData.exists; }

void JixCreateThreadData(void) { threadData.exists = true; }

int JixInExit(void) {
    threadData.exists = true;
    return threadData.inExit;
}

void Jix_CreateExitHandler(Jix_ExitProc *proc, ClientData clientData) {
    PushHandler(&firstExitPtr, proc, clientData);
}

void Jix_DeleteExitHandler(Jix_ExitProc *proc, ClientData clientData) {
    RemoveHandler(&firstExitPtr, proc, clientData);
}

void Jix_CreateThreadExitHandler(Jix_ExitProc *proc, ClientData clientData) {
    threadData.exists = true;
    PushHandler(&threadData.firstExitPtr, proc, clientData);
}

void Jix_DeleteThreadExitHandler(Jix_ExitProc *proc, ClientData clientData) {
    RemoveHandler(&threadData.firstExitPtr, proc, clientData);
}

void Jix_FinalizeThread(void) {
    if (!threadData.exists) {
        /* Blocks asked for before anything started go all the same. */
        JixFinalizeThreadData();
        return;
    }
    threadData.inExit = 1;
    RunHandlers(&threadData.firstExitPtr);
    /* The thread's channels, then the notifier that served them. */
    channelsFailedAtExit += JixFinalizeIOSubsystem();
    JixFinalizeNotifier();
    /* Last: the handlers, channels and notifier may use thread data. */
    JixFinalizeThreadData();
    threadData = ThreadData{};
}

void Jix_Finalize(void) {
    JixProcessState *ps = JixProcess();
    JixLockInit();
    if (ps->subsystemsInitialized) {
        ps->subsystemsInitialized = 0;
        ps->encodingsInitialized = 0;
        ps->inFinalize = 1;
        RunHandlers(&firstExitPtr);
        Jix_FinalizeThread();
        /* Process-wide caches of values and preserved records go before
         * the value types and the allocator that holds them. */
        JixFinalizeEvaluation();
        JixFinalizePreserve();
        JixFinalizeCompExecEnv();
        JixFinalizeCompilation();
        JixFinalizeExecution();
        JixFinalizeEnvironment();
        JixFinalizeEncodingSubsystem();
        JixSetLibraryPath(nullptr);
        JixFinalizeLoad();
        Jix_Free(ps->executableName);
        ps->executableName = nullptr;
        JixpFreeExecutable();
        Jix_SetPanicProc(nullptr);
        /* Blocks the tear-down itself asked for go before the allocator. */
        JixFinalizeThreadData();
        JixForgetHashEntryCells();
        JixFinalizeMemorySubsystem();
        ps->inFinalize = 0;
    }
    JixUnlockInit();
}

void Jix_Exit(int status) {
    Jix_Finalize();
    if (status == 0 && channelsFailedAtExit > 0) {
        status = 1;
    }
    exit(status);
}

} // extern "C"
