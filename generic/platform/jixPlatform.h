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

/* Whether the descriptor of the C runtime (0 for stdin) is a terminal. */
JIX_INTERNAL int JixpIsTerminal(int fd);

/* ------------------------------------------------------------------------
 * Files and channels.
 */

/* The line end "auto" and "platform" write: a JIX_TRANSLATE_ value. */
JIX_INTERNAL int JixpPlatformTranslation(void);
/* The end-of-file character of files read as text, or 0 for none. */
JIX_INTERNAL int JixpInputEofChar(void);
/* The file-name suffix of the platform's shared libraries, with its dot. */
JIX_INTERNAL const char *JixpSharedLibExtension(void);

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
 * Calls proc with the name of each entry of the directory dir (a native
 * name), in no particular order; a directory that cannot be read has no
 * entries. Names come and go in UTF-8, converted at the system boundary
 * as every name is.
 */
typedef void(JixpDirEntryProc)(ClientData clientData, const char *name);
JIX_INTERNAL void JixpListDirectory(const char *dir, JixpDirEntryProc *proc,
                                    ClientData clientData);

/* ------------------------------------------------------------------------
 * Time.
 *
 *	Time as the core sees it: the current time, a millisecond counter,
 *	the local time zone, the calendar fields of a time and the format
 *	routine behind `clock format`.
 *
 *	unix/jixUnixTime.cpp and win/jixWinTime.cpp supply only what the
 *	operating system knows: JixpGetSeconds, JixpGetClicks and
 *	JixpGetSystemZone (the system's own zone, asked about one time at a
 *	time, in 64-bit arithmetic). Everything else is computed by our own
 *	code, once for both builds (generic/commands/jixClockZone.cpp and
 *	jixClockFormat.cpp), so that neither C runtime's locale, 32-bit
 *	time_t or zone rules show in script results: a TZ value written as
 *	"std offset [dst [offset] [,start[/time],end[/time]]]" is read by us
 *	on both builds; any other local zone comes from JixpGetSystemZone.
 */

/* Calendar fields of a time, in the layout of the C library's struct tm. */
typedef struct JixDateFields {
    int sec;   /* 0-59 */
    int min;   /* 0-59 */
    int hour;  /* 0-23 */
    int mday;  /* 1-31 */
    int mon;   /* 0-11 */
    int year;  /* years since 1900 */
    int wday;  /* 0 = Sunday */
    int yday;  /* 0-365 */
    int isdst; /* 1 in daylight-saving time */
} JixDateFields;

/* Room for a zone name in UTF-8, terminator included. */
#define JIXP_ZONE_NAME_SIZE 100

/* The system's local zone at one time. Offsets are seconds west of GMT. */
typedef struct JixpSystemZone {
    int offsetWest;   /* at that time, daylight saving included */
    int standardWest; /* of the zone's standard time */
    int isDst;
    char names[2][JIXP_ZONE_NAME_SIZE]; /* standard, daylight; "" unknown */
} JixpSystemZone;

/* ---- From the platform layer. */

/* Seconds since 1970-01-01 00:00:00 GMT. */
JIX_INTERNAL long long JixpGetSeconds(void);
/* The system zone (the environment's TZ on POSIX, the registry's zone on
 * Windows) at `time`. */
JIX_INTERNAL void JixpGetSystemZone(long long time, JixpSystemZone *zonePtr);

/* ---- Shared by both builds. */

/* The local zone's standard offset in minutes west of GMT, after
 * re-reading TZ from the environment. */
JIX_INTERNAL int JixpGetTimeZone(long long currentTime);
/* The calendar fields of `time`, in GMT or in the local zone. */
JIX_INTERNAL void JixpGetDate(long long time, int useGMT,
                              JixDateFields *fieldsPtr);
/* The name of the local zone in standard or daylight time, UTF-8; "" when
 * no name is known. */
JIX_INTERNAL void JixpGetTZName(int isDst, char name[JIXP_ZONE_NAME_SIZE]);

/*
 * The format routine: appends `format` with its "%" fields replaced to
 * `dsPtr`, writing at most `room` bytes. `seconds` is the time the fields
 * came from (for %s) and `zoneName` the name %Z writes. Returns the number
 * of bytes written, or 0 (and appends nothing) when the room ran out.
 */
JIX_INTERNAL long long JixpStrftime(Jix_DString *dsPtr, long long room,
                                    const char *format, int formatLength,
                                    const JixDateFields *fieldsPtr,
                                    long long seconds, const char *zoneName);

/*
 * Free-form date text read as `clock scan` reads it, relative to `base`,
 * in the local zone (or GMT): JIX_OK and the time in *timePtr, or
 * JIX_ERROR when the text is not a date (generic/commands/jixDateScan.cpp).
 */
JIX_INTERNAL int JixGetDate(const char *text, long long base, int useGMT,
                            long long *timePtr);

/* The current time of day: seconds and microseconds (the event loop). */
JIX_INTERNAL void JixpGetTime(Jix_Time *timePtr);

/* ------------------------------------------------------------------------
 * Loading libraries (unix/jixUnixLoad.cpp, win/jixWinLoad.cpp).
 * JixpLoadFile loads the library, looks up the two procedures (each also
 * in its decorated form with a leading underscore) and leaves a message
 * in interp on failure: "couldn't load file ..." when the library does not
 * load; a library without its initialisation procedure is unloaded again
 * and reported by the caller.
 */

[[nodiscard]]
JIX_INTERNAL int JixpLoadFile(Jix_Interp *interp, const char *fileName,
                              const char *initName, const char *safeInitName,
                              Jix_PackageInitProc **initProcPtr,
                              Jix_PackageInitProc **safeInitProcPtr,
                              ClientData *handlePtr);
JIX_INTERNAL void JixpUnloadFile(ClientData handle);

/* ------------------------------------------------------------------------
 * Files, names and the environment.
 *
 *	What the files subsystem needs from a platform layer (unix/, win/):
 *	its name rules, home directories, directory listing for glob, the
 *	file operations beneath the file command, the working directory, the
 *	volumes, the attribute table of `file attributes`, and the process
 *	environment. Names arrive in UTF-8 in native form (after
 *	Jix_TranslateFileName); each layer converts them to the system's
 *	character form through one function of its own, which also refuses
 *	names the system cannot hold (an embedded NUL: EINVAL; too long:
 *	ENAMETOOLONG). Failures are POSIX error numbers set with Jix_SetErrno.
 *	JixpStat and JixpAccess are above: the hook lists of the channel
 *	layer end in them.
 */

/* JIX_PATH_RULES_POSIX or JIX_PATH_RULES_WINDOWS (files/jixFile.h). */
JIX_INTERNAL int JixpPathRules(void);

/* Home directory of a named user in UTF-8, held in dsPtr, or NULL. */
JIX_INTERNAL const char *JixpGetUserHome(const char *name,
                                         Jix_DString *dsPtr);

/* Matches one pattern element in the directory dirPtr names (glob). */
[[nodiscard]]
JIX_INTERNAL int JixpMatchFiles(Jix_Interp *interp, const char *separators,
                                Jix_DString *dirPtr, const char *pattern,
                                const char *tail);

/* Like JixpStat, but a symbolic link is described itself. */
JIX_INTERNAL int JixpLstat(const char *path, Jix_StatBuf *buf);
/* Whether the current user owns an existing file (Windows: always). */
JIX_INTERNAL int JixpIsOwned(const char *path);
/* A symbolic link's contents in UTF-8, held in dsPtr, or NULL. */
JIX_INTERNAL const char *JixpReadLink(const char *path, Jix_DString *dsPtr);

/* JIX_OK, or JIX_ERROR with the error number set. */
[[nodiscard]]
JIX_INTERNAL int JixpRenameFile(const char *src, const char *dst);
[[nodiscard]]
JIX_INTERNAL int JixpCopyFile(const char *src, const char *dst);
[[nodiscard]]
JIX_INTERNAL int JixpDeleteFile(const char *path);
[[nodiscard]]
JIX_INTERNAL int JixpCreateDirectory(const char *path);
/*
 * Tree operations: on failure errorPtr (initialised; it may be NULL for
 * removal) receives the native path at which they stopped. Symbolic
 * links are copied and removed as links, never followed.
 */
[[nodiscard]]
JIX_INTERNAL int JixpCopyDirectory(const char *src, const char *dst,
                                   Jix_DString *errorPtr);
[[nodiscard]]
JIX_INTERNAL int JixpRemoveDirectory(const char *path, int recursive,
                                     Jix_DString *errorPtr);

[[nodiscard]]
JIX_INTERNAL int JixpChdir(const char *path);
/* The working directory in script form, held in dsPtr, or NULL. */
JIX_INTERNAL const char *JixpGetCwd(Jix_Interp *interp, Jix_DString *dsPtr);
[[nodiscard]]
JIX_INTERNAL int JixpListVolumes(Jix_Interp *interp);

/*
 * One option of `file attributes`. getProc leaves the value in
 * *valuePtr (a new value); setProc is NULL for a read-only attribute.
 * Both leave a message on failure. The table ends with a NULL name.
 */
typedef struct JixFileAttribute {
    const char *name;
    int (*getProc)(Jix_Interp *interp, int index, const char *nativeName,
                   Jix_Obj **valuePtr);
    int (*setProc)(Jix_Interp *interp, int index, const char *nativeName,
                   Jix_Obj *valuePtr);
} JixFileAttribute;

JIX_INTERNAL const JixFileAttribute *JixpFileAttributes(void);

/*
 * The process environment: the C library's entry strings (name=value)
 * in the system encoding. JixpPutEnv hands a string to the C library,
 * which may keep it; JixpUnsetEnv removes a variable (native name).
 * JixpFindVariable matches names by the platform's case rule.
 */
JIX_INTERNAL char **JixpGetEnviron(void);
JIX_INTERNAL void JixpPutEnv(char *entry);
JIX_INTERNAL void JixpUnsetEnv(const char *nativeName);
JIX_INTERNAL int JixpFindVariable(const char *name, int *lengthPtr);

/* ------------------------------------------------------------------------
 * Entry points of the Windows layer that the internal platform stub table
 * publishes; the POSIX layer has none of them and those slots stay null.
 * The module the core runs in, the platform's id, whether the wide
 * (UTF-16) system interfaces are used (jixWinInit.cpp), and the error
 * number set from a Windows or WinSock error code.
 */

JIX_INTERNAL void *JixWinGetJixInstance(void);
JIX_INTERNAL int JixWinGetPlatformId(void);
JIX_INTERNAL void JixWinSetInterfaces(int wide);
JIX_INTERNAL void JixWinConvertError(unsigned long errCode);
JIX_INTERNAL void JixWinConvertWSAError(unsigned long errCode);

/* The kind of platform JixWinGetPlatform reports. */
#define JIX_PLATFORM_WINDOWS 2
JIX_INTERNAL int JixWinGetPlatform(void);
/* Turns the backslashes of a name into forward slashes, in place. */
JIX_INTERNAL char *JixWinNoBackslash(char *path);

/*
 * WinSock calls through the library the socket driver loaded
 * (jixWinSock.cpp); before it is loaded, or when it could not be, they
 * fail with -1, 0xFFFF or NULL.
 */
struct servent;
JIX_INTERNAL struct servent *JixWinGetServByName(const char *name,
                                                 const char *proto);
JIX_INTERNAL int JixWinGetSockOpt(uintptr_t s, int level, int optName,
                                  char *optVal, int *optLenPtr);
JIX_INTERNAL int JixWinSetSockOpt(uintptr_t s, int level, int optName,
                                  const char *optVal, int optLen);
JIX_INTERNAL unsigned short JixWinNToHS(unsigned short netShort);

/*
 * The process list of jixWinProcess.cpp: a child's process handle (its
 * Jix_Pid) and id, for Jix_WaitPid and JixpGetPid. JixWinSynchSpawn runs
 * a command line (UTF-8) to its end while this thread's window messages
 * are served, and enters the child in the list: 1 and its pid, or 0 with
 * the error number set.
 */
JIX_INTERNAL void JixWinAddProcess(void *handle, unsigned long id);
JIX_INTERNAL int JixWinSynchSpawn(const char *commandLine, Jix_Pid *pidPtr);

/* ------------------------------------------------------------------------
 * Child processes and pipes (unix/jixUnixPipe.cpp and jixUnixProcess.cpp,
 * win/jixWinPipe.cpp and jixWinProcess.cpp), beneath the pipeline code of
 * io/jixPipeline.cpp. A JixpFile is one end of a child's standard stream:
 * a file, a pipe end, a temporary file or the handle of an open channel.
 * Only JixpGetPid turns a Jix_Pid (jix.h) into the number scripts see.
 */

typedef struct JixpFile_ *JixpFile;

/* The processes of a command channel, kept in the driver's record. */
typedef struct JixPipePids {
    int numPids;
    Jix_Pid *pidPtr;
} JixPipePids;

/* Mode is a JIX_O_* combination; NULL with the error number set. */
JIX_INTERNAL JixpFile JixpOpenFile(const char *path, int mode);
/* A read-write file that goes when closed, holding contents (may be NULL). */
JIX_INTERNAL JixpFile JixpCreateTempFile(const char *contents);
JIX_INTERNAL int JixpCreatePipe(JixpFile *readPtr, JixpFile *writePtr);
/* Closes a file this layer made; 0 or -1 with the error number set. */
JIX_INTERNAL int JixpCloseFile(JixpFile file);
/* The channel's handle for a direction, borrowed: never closed through it. */
JIX_INTERNAL JixpFile JixpMakeFile(Jix_Channel chan, int direction);
/* Drops a borrowed wrapper without closing the handle. */
JIX_INTERNAL void JixpReleaseFile(JixpFile file);
/* A readable channel over a file, which it takes over. */
JIX_INTERNAL Jix_Channel JixpFileChannel(JixpFile file);
JIX_INTERNAL int JixpCreateProcess(Jix_Interp *interp, int argc,
                                   const char **argv, JixpFile inputFile,
                                   JixpFile outputFile, JixpFile errorFile,
                                   Jix_Pid *pidPtr);
JIX_INTERNAL Jix_Channel JixpCreateCommandChannel(JixpFile readFile,
                                                  JixpFile writeFile,
                                                  JixpFile errorFile,
                                                  int numPids, Jix_Pid *pidPtr);
/* The processes of a command channel, or NULL for other channels. */
JIX_INTERNAL JixPipePids *JixpPipeChannelPids(Jix_Channel chan);
JIX_INTERNAL unsigned long JixpGetPid(Jix_Pid pid);
JIX_INTERNAL unsigned long JixpCurrentPid(void);

/* ------------------------------------------------------------------------
 * TCP sockets (unix/jixUnixSock.cpp, win/jixWinSock.cpp): the drivers own
 * the OS sockets, name resolution and the "tcp" channel type behind
 * Jix_OpenTcpClient and Jix_OpenTcpServer (jix.h); the socket command
 * (io/jixSocketCmd.cpp) owns argument parsing, port texts and the accept
 * callbacks of script servers.
 */

/* JIX_OK, or JIX_ERROR with the message when the system has no sockets. */
JIX_INTERNAL int JixpHasSockets(Jix_Interp *interp);

/* The port of a named service for a protocol, or -1 if there is none. */
JIX_INTERNAL int JixpGetServicePort(const char *name, const char *protocol);

/* Raises the send and receive buffers of an OS socket to at least size. */
JIX_INTERNAL void JixSockMinimumBuffers(ClientData sock, int size);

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
