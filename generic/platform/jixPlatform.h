/*
 * jixPlatform.h --
 *
 *	The platform interface: every function that a platform layer (unix/
 *	for POSIX systems, win/ for Windows) implements for the portable core,
 *	and the only way the portable core reaches the operating system where
 *	the C runtime does not serve both alike. Code in generic/ never names
 *	a platform; what differs by nature (line ends, the end-of-file
 *	character, native names) is asked for here.
 *
 *	Each layer implements every function below. What the layers share
 *	lives once in generic/io/jixFileChan.cpp (file channel records, the
 *	standard channels, the seek of append mode, stat records).
 */

#ifndef JIX_PLATFORM_H
#define JIX_PLATFORM_H

#include "jixInt.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Process start-up (startup/jixInit.cpp calls these under the
 * initialisation lock). The three getters append UTF-8 text with forward
 * slashes to an initialised dynamic string and return 0 when there is
 * nothing to report.
 */

JIX_INTERNAL void JixpInitPlatform(void);
JIX_INTERNAL int JixpGetExecutablePath(const char *argv0, Jix_DString *dsPtr);
JIX_INTERNAL int JixpGetCoreLibraryFile(Jix_DString *dsPtr);
JIX_INTERNAL int JixpGetLibraryVariable(Jix_DString *dsPtr);
JIX_INTERNAL void JixpSetInitialEncodings(void);
/* The platform's keys of jix_platform and its other variables. */
JIX_INTERNAL void JixpSetVariables(Jix_Interp *interp);

/* ------------------------------------------------------------------------
 * Threads, time and the C runtime.
 */

/*
 * 1 while at least a safe margin of native stack remains below the
 * caller: evaluations and compilers refuse to nest deeper otherwise.
 */
JIX_INTERNAL int JixpCheckStackSpace(void);

/* Wakes the thread that waits for events after a handler was marked. */
JIX_INTERNAL void JixpAsyncMark(Jix_AsyncHandler async);

/* Milliseconds of a tick counter that runs while the process does. */
JIX_INTERNAL unsigned long JixpGetClicks(void);

/*
 * While *activePtr is nonzero, a math error that the C runtime reports
 * through a hook of its own becomes errno (EDOM or ERANGE) and prints
 * nothing; math functions then judge errno as everywhere. Installed once.
 */
JIX_INTERNAL void JixpQuietMathErrors(const int *activePtr);

/* The host's name, NUL-terminated; 0 when it cannot be had. */
JIX_INTERNAL int JixpGetHostName(char *buf, int size);

/* Whether the descriptor of the C runtime (0 for stdin) is a terminal. */
JIX_INTERNAL int JixpIsTerminal(int fd);

/* ------------------------------------------------------------------------
 * Files and channels.
 */

/* The line end "auto" and "platform" write: a JIX_TRANSLATE_ value. */
JIX_INTERNAL int JixpPlatformTranslation(void);
/* The end-of-file character of files read as text, or 0 for none. */
JIX_INTERNAL int JixpInputEofChar(void);

/* Replaces the forward slashes of a native name by the platform's own
 * separator, in place. */
JIX_INTERNAL void JixpToNativeSeparators(char *name);

/* The file channel of a native name (the built-in open hook). */
JIX_INTERNAL Jix_Channel JixpOpenFileChannel(Jix_Interp *interp,
                                             const char *fileName,
                                             const char *modeString,
                                             int permissions);

/*
 * The native handle of standard channel `type` (JIX_STDIN, JIX_STDOUT or
 * JIX_STDERR) in *handlePtr, as Jix_MakeFileChannel takes it; 0 when the
 * process has none.
 */
JIX_INTERNAL int JixpGetStdHandle(int type, ClientData *handlePtr);

/* Stat and access of a native name: 0, or -1 with the error number set. */
JIX_INTERNAL int JixpStat(const char *path, Jix_StatBuf *buf);
JIX_INTERNAL int JixpAccess(const char *path, int mode);

/*
 * Calls proc with each name in the directory that ends in `suffix`, in
 * no particular order; nothing when the directory cannot be read.
 */
typedef void(JixpFileNameProc)(ClientData clientData, const char *name);
JIX_INTERNAL void JixpListDirectory(const char *dir, const char *suffix,
                                    JixpFileNameProc *proc,
                                    ClientData clientData);

#ifdef __cplusplus
}

/*
 * The stack check of both layers: each finds the lowest usable address of
 * the calling thread's stack (NULL: unknown, then the check passes), and
 * the probe asks for 8192 bytes beyond the current frame. Sanitized
 * builds have frames several times larger, so they ask for more.
 */
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kJixStackProbeBytes = 4 * 8192;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kJixStackProbeBytes = 4 * 8192;
#else
constexpr size_t kJixStackProbeBytes = 8192;
#endif
#else
constexpr size_t kJixStackProbeBytes = 8192;
#endif

JIX_ALWAYS_INLINE int JixStackRoomAbove(const char *low) {
    if (low == nullptr) {
        return 1;
    }
    const char *here = static_cast<const char *>(__builtin_frame_address(0));
    return here > low && (size_t)(here - low) >= kJixStackProbeBytes;
}
#endif

#endif /* JIX_PLATFORM_H */
