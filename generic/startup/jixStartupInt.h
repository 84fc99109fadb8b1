/*
 * jixStartupInt.h --
 *
 *	Process start-up and tear-down inside the core: bringing up the
 *	process-wide subsystems, the library path searched for init.jix, the
 *	platform's share of both (unix/jixUnixInit.cpp, win/jixWinInit.cpp),
 *	and the flags the channels consult during exit.
 */

#ifndef JIX_STARTUP_INT_H
#define JIX_STARTUP_INT_H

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
JIX_INTERNAL void JixInitSubsystems(const char *argv0);
JIX_INTERNAL void JixFindEncodings(const char *argv0);
JIX_INTERNAL void JixSetLibraryPath(Jix_Obj *pathPtr);
JIX_INTERNAL Jix_Obj *JixGetLibraryPath(void);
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
JIX_INTERNAL int JixInExit(void);

/*
 * The program's path (cached; NULL when argv0 is NULL or it cannot be
 * found) and the library path built from it (jixInit.cpp).
 */
JIX_INTERNAL const char *JixpFindExecutable(const char *argv0);
JIX_INTERNAL void JixpFreeExecutable(void);
JIX_INTERNAL void JixpInitLibraryPath(const char *path);

/*
 * The platform's part (unix/jixUnixInit.cpp, win/jixWinInit.cpp). The
 * three getters append UTF-8 text with forward slashes to an initialised
 * dynamic string and return 0 when there is nothing to report.
 */
JIX_INTERNAL void JixpInitPlatform(void);
JIX_INTERNAL int JixpGetExecutablePath(const char *argv0, Jix_DString *dsPtr);
JIX_INTERNAL int JixpGetCoreLibraryFile(Jix_DString *dsPtr);
JIX_INTERNAL int JixpGetLibraryVariable(Jix_DString *dsPtr);
JIX_INTERNAL void JixpSetInitialEncodings(void);
JIX_INTERNAL void JixpSetVariables(Jix_Interp *interp);

#ifdef _WIN32
JIX_INTERNAL void *JixWinGetJixInstance(void);
JIX_INTERNAL int JixWinGetPlatformId(void);
JIX_INTERNAL void JixWinSetInterfaces(int wide);
#endif

#ifdef __cplusplus
}
#endif

#endif /* JIX_STARTUP_INT_H */
