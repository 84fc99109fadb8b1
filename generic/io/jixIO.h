/*
 * jixIO.h --
 *
 *	What the channel layer offers the rest of the core and the platform
 *	layers: the POSIX error vocabulary as one table (the numbers are those
 *	of the Windows C runtime, extended for sockets; both builds use them,
 *	and the POSIX layer maps native errno values onto them), the open
 *	modes, the hook lists of stat, access and file opening, the bringing
 *	up and down of channels and encodings, the helpers that every
 *	platform's file driver shares (jixFileChan.cpp), and what the pipe and
 *	socket drivers share with the pipeline and socket code. The channel
 *	record and its buffers are private to the folder (jixIOInt.h).
 */

#ifndef JIX_IO_H
#define JIX_IO_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * POSIX error numbers: value, name, message. Jix_ErrnoId and Jix_ErrnoMsg
 * read this table; the JIX_E* constants come from it.
 */

#define JIX_POSIX_ERROR_TABLE(X)                                               \
    X(1, EPERM, "not owner")                                                   \
    X(2, ENOENT, "no such file or directory")                                  \
    X(3, ESRCH, "no such process")                                             \
    X(4, EINTR, "interrupted system call")                                     \
    X(5, EIO, "I/O error")                                                     \
    X(6, ENXIO, "no such device or address")                                   \
    X(7, E2BIG, "argument list too long")                                      \
    X(8, ENOEXEC, "exec format error")                                         \
    X(9, EBADF, "bad file number")                                             \
    X(10, ECHILD, "no children")                                               \
    X(11, EAGAIN, "resource temporarily unavailable")                          \
    X(12, ENOMEM, "not enough memory")                                         \
    X(13, EACCES, "permission denied")                                         \
    X(14, EFAULT, "bad address in system call argument")                       \
    X(16, EBUSY, "file busy")                                                  \
    X(17, EEXIST, "file already exists")                                       \
    X(18, EXDEV, "cross-domain link")                                          \
    X(19, ENODEV, "no such device")                                            \
    X(20, ENOTDIR, "not a directory")                                          \
    X(21, EISDIR, "illegal operation on a directory")                          \
    X(22, EINVAL, "invalid argument")                                          \
    X(23, ENFILE, "file table overflow")                                       \
    X(24, EMFILE, "too many open files")                                       \
    X(25, ENOTTY, "inappropriate device for ioctl")                            \
    X(27, EFBIG, "file too large")                                             \
    X(28, ENOSPC, "no space left on device")                                   \
    X(29, ESPIPE, "invalid seek")                                              \
    X(30, EROFS, "read-only file system")                                      \
    X(31, EMLINK, "too many links")                                            \
    X(32, EPIPE, "broken pipe")                                                \
    X(33, EDOM, "math argument out of range")                                  \
    X(34, ERANGE, "math result unrepresentable")                               \
    X(36, EDEADLK, "resource deadlock avoided")                                \
    X(38, ENAMETOOLONG, "file name too long")                                  \
    X(39, ENOLCK, "no locks available")                                        \
    X(40, ENOSYS, "function not implemented")                                  \
    X(41, ENOTEMPTY, "directory not empty")                                    \
    X(49, EDQUOT, "disk quota exceeded")                                       \
    X(66, EREMOTE, "pathname hit remote file system")                          \
    X(90, ELOOP, "too many levels of symbolic links")                          \
    X(94, EUSERS, "too many users")                                            \
    X(95, ENOTSOCK, "socket operation on non-socket")                          \
    X(96, EDESTADDRREQ, "destination address required")                        \
    X(97, EMSGSIZE, "message too long")                                        \
    X(98, EPROTOTYPE, "protocol wrong type for socket")                        \
    X(99, ENOPROTOOPT, "bad proocol option")                                   \
    X(120, EPROTONOSUPPORT, "protocol not suppored")                           \
    X(121, ESOCKTNOSUPPORT, "socket type not supported")                       \
    X(122, EOPNOTSUPP, "operation not supported on socket")                    \
    X(123, EPFNOSUPPORT, "protocol family not supported")                      \
    X(124, EAFNOSUPPORT, "address family not supported by protocol family")    \
    X(125, EADDRINUSE, "address already in use")                               \
    X(126, EADDRNOTAVAIL, "can't assign requested address")                    \
    X(127, ENETDOWN, "network is down")                                        \
    X(128, ENETUNREACH, "network is unreachable")                              \
    X(129, ENETRESET, "network dropped connection on reset")                   \
    X(130, ECONNABORTED, "software caused connection abort")                   \
    X(131, ECONNRESET, "connection reset by peer")                             \
    X(132, ENOBUFS, "no buffer space available")                               \
    X(133, EISCONN, "socket is already connected")                             \
    X(134, ENOTCONN, "socket is not connected")                                \
    X(143, ESHUTDOWN, "can't send afer socket shutdown")                       \
    X(144, ETOOMANYREFS, "too many references: can't splice")                  \
    X(145, ETIMEDOUT, "connection timed out")                                  \
    X(146, ECONNREFUSED, "connection refused")                                 \
    X(147, EHOSTDOWN, "host is down")                                          \
    X(148, EHOSTUNREACH, "host is unreachable")                                \
    X(149, EALREADY, "operation already in progress")                          \
    X(151, ESTALE, "stale remote file handle")                                 \
    X(10036, EINPROGRESS, "operation now in progress")                         \
    X(-1030507, ENOTSUP, "operation not supported")

enum {
#define JIX_POSIX_ERROR_ENUM(value, name, message) JIX_##name = (value),
    JIX_POSIX_ERROR_TABLE(JIX_POSIX_ERROR_ENUM)
#undef JIX_POSIX_ERROR_ENUM
};

/* ------------------------------------------------------------------------
 * Opening files, hook lists, access modes.
 */

typedef int(Jix_StatProc)(const char *path, Jix_StatBuf *buf);
typedef int(Jix_AccessProc)(const char *path, int mode);
typedef Jix_Channel(Jix_OpenFileChannelProc)(Jix_Interp *interp,
                                             const char *fileName,
                                             const char *modeString,
                                             int permissions);

/* Open flags of JixGetOpenMode: the C runtime's values. */
#define JIX_O_RDONLY 0
#define JIX_O_WRONLY 1
#define JIX_O_RDWR 2
#define JIX_O_ACCMODE 3
#define JIX_O_APPEND 0x8
#define JIX_O_CREAT 0x100
#define JIX_O_TRUNC 0x200
#define JIX_O_EXCL 0x400

JIX_INTERNAL int JixGetOpenMode(Jix_Interp *interp, const char *string,
                                int *seekFlagPtr);
JIX_INTERNAL int JixStat(const char *path, Jix_StatBuf *buf);
JIX_INTERNAL int JixAccess(const char *path, int mode);
[[nodiscard]]
JIX_INTERNAL int JixStatInsertProc(Jix_StatProc *proc);
[[nodiscard]]
JIX_INTERNAL int JixAccessInsertProc(Jix_AccessProc *proc);
[[nodiscard]]
JIX_INTERNAL int JixOpenFileChannelInsertProc(Jix_OpenFileChannelProc *proc);
[[nodiscard]]
JIX_INTERNAL int JixStatDeleteProc(Jix_StatProc *proc);
[[nodiscard]]
JIX_INTERNAL int JixAccessDeleteProc(Jix_AccessProc *proc);
[[nodiscard]]
JIX_INTERNAL int JixOpenFileChannelDeleteProc(Jix_OpenFileChannelProc *proc);

/* The direction bits of a channel's mode. */
#define CHANNEL_MODE_MASK (JIX_READABLE | JIX_WRITABLE)

/* Process-wide start and end of the channels and the encodings. */
JIX_INTERNAL void JixInitIOSubsystem(void);
/*
 * Flushes and closes every channel at thread exit. Output that cannot be
 * written then is reported on the process's standard error; the result is
 * the number of writable channels that failed.
 */
JIX_INTERNAL int JixFinalizeIOSubsystem(void);
JIX_INTERNAL void JixInitEncodingSubsystem(void);
JIX_INTERNAL void JixFinalizeEncodingSubsystem(void);

/* Wakes the interpreter thread from a driver's worker thread. */
JIX_INTERNAL void JixChannelAlertThread(unsigned long threadId);

/* ------------------------------------------------------------------------
 * What every platform's file driver shares (jixFileChan.cpp).
 *
 * A file record is the instance data of a channel over a native handle
 * (a descriptor, on POSIX systems). The records form one list, so that
 * the same handle gives the same channel: asked with the same directions
 * it answers that channel, asked with others none.
 */

typedef struct JixFileRecord {
    Jix_Channel channel;
    int validMask;    /* the channel's directions */
    int watchMask;    /* the events asked for */
    int flags;        /* the driver's own bits, JIX_FILE_NONBLOCKING ... */
    ClientData handle; /* the native handle */
    struct JixFileRecord *nextPtr;
} JixFileRecord;

/* Bits of JixFileRecord.flags the shared code sets. */
#define JIX_FILE_NONBLOCKING 0x2
#define JIX_FILE_APPEND 0x4

/*
 * The channel over `handle`: its existing one when the directions agree,
 * NULL when they differ, else a new record and channel of `typePtr`
 * named into channelName (at least 32 bytes), which reads text with the
 * platform's end-of-file character.
 */
JIX_INTERNAL Jix_Channel JixOpenFileRecord(Jix_ChannelType *typePtr,
                                           ClientData handle,
                                           char *channelName,
                                           int permissions, int flags);
/* The newest record (the list follows nextPtr), for event sources. */
JIX_INTERNAL JixFileRecord *JixFirstFileRecord(void);
/* Unlinks and frees a record (the driver's close). */
JIX_INTERNAL void JixFreeFileRecord(JixFileRecord *recPtr);
/* The driver procedures that are alike on every platform. */
JIX_INTERNAL void JixFileWatchProc(ClientData instanceData, int mask);
JIX_INTERNAL int JixFileGetHandleProc(ClientData instanceData, int direction,
                                      ClientData *handlePtr);
/* Notes the blocking mode in the record's flags. */
JIX_INTERNAL void JixFileNoteBlockMode(JixFileRecord *recPtr, int mode);

/*
 * The end of opening a file by name: with seekFlag (append mode) the
 * channel moves to the end of the file; when that fails the channel is
 * closed, the message left in interp, and NULL returned.
 */
JIX_INTERNAL Jix_Channel JixSeekToEndAfterOpen(Jix_Interp *interp,
                                               Jix_Channel chan, int seekFlag,
                                               const char *channelName);

/* "couldn't open "name": why" in interp, when it is not NULL. */
JIX_INTERNAL void JixFileOpenFailed(Jix_Interp *interp, const char *fileName,
                                    const char *why);

/* ------------------------------------------------------------------------
 * The options every serial driver has (jixSerialOptions.cpp): -mode
 * through the driver's own procedures, -pollinterval in the driver's
 * record. Option names may be abbreviated down to two characters.
 */

typedef struct JixSerialModeProcs {
    /* The line's settings as "baud,parity,data,stop"; "" if unreadable. */
    void (*getMode)(ClientData instanceData, char *buf, size_t size);
    /* Sets them from that text; a message in interp (if any) on failure. */
    int (*setMode)(ClientData instanceData, Jix_Interp *interp,
                   const char *value);
} JixSerialModeProcs;

JIX_INTERNAL const char jixSerialBadMode[];

JIX_INTERNAL int JixSerialSetOption(const JixSerialModeProcs *procs,
                                    ClientData instanceData,
                                    int *pollIntervalPtr, Jix_Interp *interp,
                                    const char *optionName, const char *value);
JIX_INTERNAL int JixSerialGetOption(const JixSerialModeProcs *procs,
                                    ClientData instanceData, int pollInterval,
                                    Jix_Interp *interp, const char *optionName,
                                    Jix_DString *dsPtr);

/* A stat record from the C runtime's (the platforms' JixpStat). */
struct stat;
JIX_INTERNAL void JixStatBufFromRuntime(const struct stat *statPtr,
                                        Jix_StatBuf *buf);

/*
 * The default standard channel `type` over the platform's handle for it
 * (JixpGetStdHandle), with the settings of a standard channel; NULL when
 * the process has none.
 */
JIX_INTERNAL Jix_Channel JixpGetDefaultStdChannel(int type);

/* The copier behind `fcopy`; with a cmdPtr the copy runs in the background. */
JIX_INTERNAL int JixCopyChannel(Jix_Interp *interp, Jix_Channel inChan,
                                Jix_Channel outChan, int toRead,
                                Jix_Obj *cmdPtr);

/*
 * The channel layer's test commands (jixTestChannel.cpp): `testchannel`
 * and `testchannelevent`, which only test harnesses register.
 */
JIX_INTERNAL int JixTestChannelCmd(ClientData clientData, Jix_Interp *interp,
                                   int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int JixTestChannelEventCmd(ClientData clientData,
                                        Jix_Interp *interp, int objc,
                                        Jix_Obj *const objv[]);

/* ------------------------------------------------------------------------
 * What the pipe and socket drivers of the platform layers share with the
 * pipeline and socket code here (jixPipeline.cpp, jixSocketCmd.cpp).
 */

/* One end of a child's standard stream (platform/jixPlatform.h). */
typedef struct JixpFile_ *JixpFile;

/*
 * Parses the words of a command pipeline with its redirections and starts
 * its processes: the number of processes, with their pids in a new array
 * and the pipes to the pipeline's ends that were asked for; -1 with the
 * message in interp.
 */
JIX_INTERNAL int JixCreatePipeline(Jix_Interp *interp, int argc,
                                   const char **argv, Jix_Pid **pidArrayPtr,
                                   JixpFile *inPipePtr, JixpFile *outPipePtr,
                                   JixpFile *errFilePtr);
/* Waits for the children; takes over and closes errorChan. */
JIX_INTERNAL int JixCleanupChildren(Jix_Interp *interp, int numPids,
                                    Jix_Pid *pidPtr, Jix_Channel errorChan);
/* Appends the pids of a pipeline channel's children to the result and
 * detaches them. */
JIX_INTERNAL void JixGetAndDetachPids(Jix_Interp *interp, Jix_Channel chan);

/* A port text: a number below 65536 or a service name of the protocol. */
JIX_INTERNAL int JixSockGetPort(Jix_Interp *interp, const char *text,
                                const char *protocol, int *portPtr);

/* Buffers of every new socket hold at least this many bytes each way. */
#define JIX_SOCK_MIN_BUFFER 4096

/*
 * The driver options "-error", "-peername" and "-sockname", shared by the
 * drivers. nameProc fills the dotted address (64 bytes), the host name
 * (JIX_SOCK_HOST_MAX bytes; the address when no name is found) and the
 * port of the local (peer 0) or remote end, and returns 0 or a POSIX
 * code; errorProc returns the socket's pending POSIX error or 0.
 */
#define JIX_SOCK_HOST_MAX 1025
typedef int(JixSockNameProc)(ClientData instanceData, int peer, char *address,
                             char *hostName, int *portPtr);
typedef int(JixSockErrorProc)(ClientData instanceData);
/*
 * Creates a socket channel and gives it the line ends and end-of-file
 * character of the network; the channel is stored in *slotPtr first, as
 * the driver's record needs it. Null (the channel closed) if that fails.
 */
JIX_INTERNAL Jix_Channel JixSockCreateChannel(const Jix_ChannelType *typePtr,
                                              const char *name,
                                              ClientData instanceData,
                                              int mode, Jix_Channel *slotPtr);
JIX_INTERNAL int JixSockGetOption(ClientData instanceData, Jix_Interp *interp,
                                  const char *optionName, Jix_DString *dsPtr,
                                  JixSockNameProc *nameProc,
                                  JixSockErrorProc *errorProc);

#ifdef __cplusplus
}
#endif

#endif /* JIX_IO_H */
