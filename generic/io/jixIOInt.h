/*
 * jixIOInt.h --
 *
 *	Private records of the channel layer: the channel record behind a
 *	Jix_Channel, its buffers and state bits, the per-thread I/O record,
 *	and the functions the channel files and the platform drivers share.
 *	Also the POSIX error vocabulary as one table: the numbers are those
 *	of the Windows C runtime, extended for sockets, and both builds use
 *	them (the POSIX layer maps native errno values onto them).
 *
 *	How the pieces fit: jixChannel.cpp owns channel records, naming,
 *	registration, closing and stacking; jixChanOptions.cpp the generic
 *	options; jixChanInput.cpp and jixChanOutput.cpp move the bytes;
 *	jixChanEvents.cpp holds the event hooks; jixIOCmds.cpp the script
 *	commands. The drivers live in win/ and unix/.
 */

#ifndef JIX_IO_INT_H
#define JIX_IO_INT_H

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
 * Buffers.
 *
 * A buffer for N bytes has CHANBUF_PADDING bytes of room in front of its
 * data and behind it. Input conversion moves the start of a character
 * that straddles two buffers into the front room of the second; output
 * conversion may run into the back room by part of a character, which
 * is carried into the next buffer. Both indexes start at CHANBUF_PADDING
 * and bufLength is N + CHANBUF_PADDING.
 */

#define CHANBUF_PADDING 16
#define CHANNELBUFFER_DEFAULT_SIZE 4096
#define CHANNELBUFFER_MIN_SIZE 10
#define CHANNELBUFFER_MAX_SIZE 0x100000

typedef struct ChannelBuffer {
    int nextAdded;   /* where the next byte goes */
    int nextRemoved; /* the next byte to take */
    int bufLength;   /* end of the data area */
    struct ChannelBuffer *nextPtr;
    char buf[1]; /* padding, data, padding */
} ChannelBuffer;

#define CHANBUF_BYTES(bufPtr) ((bufPtr)->nextAdded - (bufPtr)->nextRemoved)
#define CHANBUF_ROOM(bufPtr) ((bufPtr)->bufLength - (bufPtr)->nextAdded)

/* ------------------------------------------------------------------------
 * Records hanging off a channel.
 */

typedef struct CloseCallback {
    Jix_CloseProc *proc;
    ClientData clientData;
    struct CloseCallback *nextPtr;
} CloseCallback;

typedef struct Channel Channel;

/* Procedure of a channel handler: called with the events that occurred. */
typedef void(Jix_ChannelProc)(ClientData clientData, int mask);

typedef struct ChannelHandler {
    Channel *chanPtr;
    int mask;
    Jix_ChannelProc *proc;
    ClientData clientData;
    struct ChannelHandler *nextPtr;
} ChannelHandler;

/* An iteration over a channel's handlers in progress (on the C stack). */
typedef struct NextChannelHandler {
    ChannelHandler *nextHandlerPtr;
    struct NextChannelHandler *nestedHandlerPtr;
} NextChannelHandler;

typedef struct EventScriptRecord {
    Channel *chanPtr;
    Jix_Obj *scriptPtr;
    Jix_Interp *interp;
    int mask;
    struct EventScriptRecord *nextPtr;
} EventScriptRecord;

/* State of a copy between two channels; the buffer follows the record. */
typedef struct CopyState {
    Channel *readPtr;
    Channel *writePtr;
    int readFlags;  /* the input's flags when the copy began */
    int writeFlags; /* the output's flags when the copy began */
    int toRead;     /* -1: until end of file */
    int total;
    Jix_Interp *interp;
    Jix_Obj *cmdPtr;
    int bufSize;
    char buffer[1];
} CopyState;

/* ------------------------------------------------------------------------
 * The channel record. Jix_Channel points to one.
 */

struct Channel {
    char *channelName;
    int flags;
    Jix_Encoding encoding; /* NULL: binary, bytes pass unchanged */
    Jix_EncodingState inputEncodingState;
    int inputEncodingFlags;
    Jix_EncodingState outputEncodingState;
    int outputEncodingFlags;
    int inputTranslation;
    int outputTranslation;
    int inEofChar; /* 0: none */
    int outEofChar;
    int unreportedError; /* from a background flush, for the next call */
    ClientData instanceData;
    Jix_ChannelType *typePtr; /* NULL once the channel is closed */
    int refCount;             /* registrations */
    CloseCallback *closeCbPtr;
    char *outputStage; /* bufSize + 2 bytes; writable with an encoding */
    ChannelBuffer *curOutPtr;
    ChannelBuffer *outQueueHead;
    ChannelBuffer *outQueueTail;
    ChannelBuffer *saveInBufPtr;
    ChannelBuffer *inQueueHead;
    ChannelBuffer *inQueueTail;
    ChannelHandler *chPtr;
    int interestMask;
    Channel *nextChanPtr; /* the process-wide list of open channels */
    EventScriptRecord *scriptRecordPtr;
    int bufSize;
    ClientData timer; /* timer token of simulated readable events */
    CopyState *csPtr;
    Channel *supercedes; /* the channel beneath a stacked one */
};

/* State bits beside JIX_READABLE and JIX_WRITABLE in the flags word. */
#define CHANNEL_NONBLOCKING 0x8
#define CHANNEL_LINEBUFFERED 0x10
#define CHANNEL_UNBUFFERED 0x20
#define CHANNEL_BUFFER_READY 0x40 /* the current output buffer must go */
#define CHANNEL_BG_FLUSH 0x80     /* a background flush is scheduled */
#define CHANNEL_CLOSED 0x100
#define CHANNEL_EOF 0x200
#define CHANNEL_STICKY_EOF 0x400 /* the end-of-file character was seen */
#define CHANNEL_BLOCKED 0x800
#define CHANNEL_INPUT_SAW_CR 0x1000
#define CHANNEL_DEAD 0x2000
#define CHANNEL_NEED_MORE_DATA 0x4000
#define CHANNEL_INPUT_NEED_NL 0x8000

#define CHANNEL_MODE_MASK (JIX_READABLE | JIX_WRITABLE)

/* The line end a platform writes for "auto" and "platform". */
#ifdef _WIN32
#define JIX_PLATFORM_TRANSLATION JIX_TRANSLATE_CRLF
#define JIX_PLATFORM_INPUT_EOF_CHAR 0x1A
#else
#define JIX_PLATFORM_TRANSLATION JIX_TRANSLATE_LF
#define JIX_PLATFORM_INPUT_EOF_CHAR 0
#endif

static inline Channel *JixChannelPtr(Jix_Channel chan) {
    return (Channel *)chan;
}

/* ------------------------------------------------------------------------
 * The per-thread I/O record.
 */

typedef struct IoThreadData {
    NextChannelHandler *nestedHandlerPtr;
    Channel *firstChanPtr;
    Jix_Channel stdinChannel;
    int stdinInitialized;
    Jix_Channel stdoutChannel;
    int stdoutInitialized;
    Jix_Channel stderrChannel;
    int stderrInitialized;
    /* Bytes of output dropped after failed writes, in all (wraps). */
    unsigned int outputDiscarded;
} IoThreadData;

JIX_INTERNAL IoThreadData *JixIoThreadData(void);
JIX_INTERNAL void JixInitIOSubsystem(void);
/*
 * Flushes and closes every channel at thread exit. Output that cannot be
 * written then is reported on the process's standard error; the result is
 * the number of writable channels that failed.
 */
JIX_INTERNAL int JixFinalizeIOSubsystem(void);

/* ------------------------------------------------------------------------
 * Shared by the channel files.
 */

JIX_INTERNAL ChannelBuffer *JixAllocChannelBuffer(int length);
/* The same, or NULL when the memory is not there. */
JIX_INTERNAL ChannelBuffer *JixTryAllocChannelBuffer(int length);
JIX_INTERNAL void JixRecycleBuffer(Channel *chanPtr, ChannelBuffer *bufPtr,
                                   int mustDiscard);
JIX_INTERNAL void JixDiscardInputQueued(Channel *chanPtr,
                                        int discardSavedBuffers);
/* Drops all queued output; the number of bytes dropped. */
JIX_INTERNAL int JixDiscardOutputQueued(Channel *chanPtr);
JIX_INTERNAL int JixBufferedInput(const Channel *chanPtr);
JIX_INTERNAL int JixBufferedOutput(Channel *chanPtr);

/*
 * Jix_GetChannel for a name held in a value, which keeps the channel
 * found until channel names change anywhere.
 */
JIX_INTERNAL Jix_Channel JixGetChannelFromObj(Jix_Interp *interp,
                                              Jix_Obj *nameObj, int *modePtr);

/* 0, or -1 with the error number set; reads also reset the read state. */
JIX_INTERNAL int JixCheckChannelErrors(Channel *chanPtr, int direction);
JIX_INTERNAL int JixCheckForDeadChannel(Jix_Interp *interp, Channel *chanPtr);
JIX_INTERNAL int JixSetBlockMode(Jix_Interp *interp, Channel *chanPtr,
                                 int mode);
JIX_INTERNAL void JixFreeOutputStage(Channel *chanPtr);
JIX_INTERNAL void JixAllocOutputStage(Channel *chanPtr);

/* One driver read into the input queue: 0 or the POSIX error code. */
JIX_INTERNAL int JixGetInput(Channel *chanPtr);

/*
 * The longest value a read builds, the limit of a value. A read that
 * would pass it fails with EFBIG, which the commands report as the value
 * limit. Tests lower it (0 restores it) to reach it with little data.
 */
JIX_INTERNAL int JixChannelValueLimit(void);
JIX_INTERNAL void JixSetChannelValueLimit(int limit);

/* Writes queued output; finishes a requested close. 0 or a POSIX code. */
JIX_INTERNAL int JixFlushChannel(Jix_Interp *interp, Channel *chanPtr,
                                 int calledFromAsyncFlush);
JIX_INTERNAL int JixCloseChannel(Jix_Interp *interp, Channel *chanPtr,
                                 int errorCode);
JIX_INTERNAL int JixCloseDriver(Jix_Interp *interp, Channel *chanPtr,
                                int flags);

/* ------------------------------------------------------------------------
 * Channel events. The event loop drives these; until it exists they keep
 * the driver told nothing and have no handlers to run.
 */

JIX_INTERNAL void JixUpdateInterest(Channel *chanPtr);
JIX_INTERNAL void JixCleanupChannelEvents(Channel *chanPtr);
JIX_INTERNAL void JixDeleteEventScripts(Channel *chanPtr, Jix_Interp *interp);
JIX_INTERNAL void JixStopCopy(CopyState *csPtr);
JIX_INTERNAL void JixDeleteChannelTimer(Channel *chanPtr);
/* Wakes the interpreter thread from a driver's worker thread. */
JIX_INTERNAL void JixChannelAlertThread(unsigned long threadId);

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
JIX_INTERNAL int JixStatInsertProc(Jix_StatProc *proc);
JIX_INTERNAL int JixAccessInsertProc(Jix_AccessProc *proc);
JIX_INTERNAL int JixOpenFileChannelInsertProc(Jix_OpenFileChannelProc *proc);
JIX_INTERNAL int JixStatDeleteProc(Jix_StatProc *proc);
JIX_INTERNAL int JixAccessDeleteProc(Jix_AccessProc *proc);
JIX_INTERNAL int JixOpenFileChannelDeleteProc(Jix_OpenFileChannelProc *proc);

/* ------------------------------------------------------------------------
 * The platform layer (win/, unix/).
 */

JIX_INTERNAL Jix_Channel JixpOpenFileChannel(Jix_Interp *interp,
                                             const char *fileName,
                                             const char *modeString,
                                             int permissions);
JIX_INTERNAL Jix_Channel JixpGetDefaultStdChannel(int type);
JIX_INTERNAL int JixpStat(const char *path, Jix_StatBuf *buf);
JIX_INTERNAL int JixpAccess(const char *path, int mode);

/*
 * Calls proc with the name of each entry of the directory dir (a native
 * name); a directory that cannot be read has no entries. Names come and
 * go in UTF-8, converted at the system boundary as every name is.
 */
typedef void(JixpDirEntryProc)(ClientData clientData, const char *name);
JIX_INTERNAL void JixpListDirectory(const char *dir, JixpDirEntryProc *proc,
                                    ClientData clientData);

/*
 * Command pipelines: the redirection flags beside JIX_STDIN, JIX_STDOUT
 * and JIX_STDERR, and the channel over a pipeline's pipes.
 */
#define JIX_ENFORCE_MODE 16
JIX_EXTERN Jix_Channel Jix_OpenCommandChannel(Jix_Interp *interp, int argc,
                                              const char **argv, int flags);

/* Native file names (home directory expansion, native separators). */
JIX_EXTERN char *Jix_TranslateFileName(Jix_Interp *interp, const char *name,
                                       Jix_DString *bufferPtr);

#ifdef _WIN32
JIX_INTERNAL void JixWinConvertError(unsigned long errCode);
JIX_INTERNAL void JixWinConvertWSAError(unsigned long errCode);
JIX_INTERNAL Jix_Channel JixWinOpenFileChannel(void *handle, char *channelName,
                                               int permissions,
                                               int appendMode);
JIX_INTERNAL Jix_Channel JixWinOpenConsoleChannel(void *handle,
                                                  char *channelName,
                                                  int permissions);
/*
 * Names for the system and back, in the interface form: 16-bit units for
 * the wide-character calls, the system encoding for the ANSI ones. Both
 * initialise dsPtr. Inside the core every name handed to Windows goes
 * through JixWinNativeName (win/jixWinInt.h), which uses the first.
 */
JIX_EXTERN char *Jix_WinUtfToTChar(const char *string, int len,
                                   Jix_DString *dsPtr);
JIX_EXTERN char *Jix_WinTCharToUtf(const char *string, int len,
                                   Jix_DString *dsPtr);
#else
/* Maps a native errno value onto the numbers of the error table. */
JIX_INTERNAL int JixUnixErrnoToPosix(int nativeErr);
JIX_INTERNAL Jix_Channel JixUnixOpenFileChannel(int fd, char *channelName,
                                                int permissions);
/*
 * Names for the system and back, in the system encoding. Every name handed
 * to the system goes through JixUnixNativeName, which gives NULL with
 * EINVAL for a name holding U+0000 (no system call could take it whole);
 * dsPtr is initialised either way.
 */
JIX_INTERNAL const char *JixUnixNativeName(const char *name,
                                           Jix_DString *dsPtr);
JIX_INTERNAL const char *JixUnixNativeToUtf(const char *native,
                                            Jix_DString *dsPtr);
#endif

#ifdef __cplusplus
}
#endif

#endif /* JIX_IO_INT_H */
