/*
 * jixStartupInt.h --
 *
 *	Private to the startup folder: the process-wide state that start-up
 *	(jixInit.cpp) and finalisation (jixExit.cpp) share, the library path
 *	searched for init.jix, thread data, and the allocator's own start and
 *	end. The rest of the core sees startup/jixStartup.h; the platform's
 *	share is in platform/jixPlatform.h.
 */

#ifndef JIX_STARTUP_INT_H
#define JIX_STARTUP_INT_H

#include "startup/jixStartup.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Process-wide state shared by start-up (jixInit.cpp) and finalisation
 * (jixExit.cpp). The flags change only under the initialisation lock.
 */
typedef struct JixProcessState {
    int subsystemsInitialized;
    int encodingsInitialized;
    int inFinalize;
    char *executableName;      /* UTF-8, forward slashes; NULL until known */
    Jix_Obj *libraryPath;      /* list of candidate directories, or NULL */
    const char *preInitScript; /* not copied */
} JixProcessState;

JIX_INTERNAL JixProcessState *JixProcess(void);
JIX_INTERNAL void JixLockInit(void);
JIX_INTERNAL void JixUnlockInit(void);

/* Start-up (jixInit.cpp). */
JIX_INTERNAL void JixFindEncodings(const char *argv0);
JIX_INTERNAL const char *JixSetPreInitScript(const char *string);

/*
 * The candidates every platform derives from the program's own path and
 * from a JIX_LIBRARY value, appended to listPtr. Candidates that would be
 * relative are anchored at the program's directory, never at the current
 * directory (whoever owns that could plant an init.jix).
 */
JIX_INTERNAL void JixAppendExeLibraryCandidates(Jix_Obj *listPtr,
                                                const char *exePath);
JIX_INTERNAL void JixAppendEnvLibraryCandidates(Jix_Obj *listPtr,
                                                const char *value);

/* Thread data and finalisation (jixExit.cpp). */
JIX_INTERNAL int JixHaveThreadData(void);
JIX_INTERNAL void JixCreateThreadData(void);
/* Frees every block of Jix_GetThreadData and resets its key (jixThread.cpp). */
JIX_INTERNAL void JixFinalizeThreadData(void);

/*
 * The program's path (cached; NULL when argv0 is NULL or it cannot be
 * found) and the library path built from it (jixInit.cpp).
 */
JIX_INTERNAL const char *JixpFindExecutable(const char *argv0);
JIX_INTERNAL void JixpFreeExecutable(void);
JIX_INTERNAL void JixpInitLibraryPath(const char *path);

/* The allocator (jixAlloc.cpp). */
JIX_INTERNAL void JixInitAlloc(void);
JIX_INTERNAL void JixFinalizeAllocSubsystem(void);
JIX_INTERNAL void JixFinalizeMemorySubsystem(void);
JIX_INTERNAL void JixDumpMemoryInfo(void *outFile);

#ifdef __cplusplus
}
#endif

#endif /* JIX_STARTUP_INT_H */
