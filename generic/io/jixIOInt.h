/*
 * jixIOInt.h --
 *
 *	Private to the io folder: the channel record behind a Jix_Channel, its
 *	buffers and state bits, the per-thread I/O record, and the functions
 *	the channel files share. The rest of the core and the platform layers
 *	see io/jixIO.h.
 *
 *	How the pieces fit: jixChannel.cpp owns channel records, naming,
 *	registration, closing and stacking; jixChanOptions.cpp the generic
 *	options; jixChanInput.cpp and jixChanOutput.cpp move the bytes;
 *	jixChanEvents.cpp holds the event hooks; jixIOCmds.cpp the script
 *	commands. The drivers live in win/ and unix/; what they share is in
 *	jixFileChan.cpp.
 */

#ifndef JIX_IO_INT_H
#define JIX_IO_INT_H

#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* The line end a platform writes for "auto" and "platform". */
#define JIX_PLATFORM_TRANSLATION (JixpPlatformTranslation())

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
[[nodiscard]]
JIX_INTERNAL int JixCheckChannelErrors(Channel *chanPtr, int direction);
[[nodiscard]]
JIX_INTERNAL int JixCheckForDeadChannel(Jix_Interp *interp, Channel *chanPtr);
[[nodiscard]]
JIX_INTERNAL int JixSetBlockMode(Jix_Interp *interp, Channel *chanPtr,
                                 int mode);
JIX_INTERNAL void JixFreeOutputStage(Channel *chanPtr);
JIX_INTERNAL void JixAllocOutputStage(Channel *chanPtr);

/* One driver read into the input queue: 0 or the POSIX error code. */
[[nodiscard]]
JIX_INTERNAL int JixGetInput(Channel *chanPtr);

/*
 * The longest value a read builds, the limit of a value. A read that
 * would pass it fails with EFBIG, which the commands report as the value
 * limit. Tests lower it (0 restores it) to reach it with little data.
 */
JIX_INTERNAL int JixChannelValueLimit(void);
JIX_INTERNAL void JixSetChannelValueLimit(int limit);

/* Writes queued output; finishes a requested close. 0 or a POSIX code. */
[[nodiscard]]
JIX_INTERNAL int JixFlushChannel(Jix_Interp *interp, Channel *chanPtr,
                                 int calledFromAsyncFlush);
[[nodiscard]]
JIX_INTERNAL int JixCloseChannel(Jix_Interp *interp, Channel *chanPtr,
                                 int errorCode);
[[nodiscard]]
JIX_INTERNAL int JixCloseDriver(Jix_Interp *interp, Channel *chanPtr,
                                int flags);

/* ------------------------------------------------------------------------
 * Channel events (io/jixFileEvent.cpp, io/jixFcopy.cpp, io/jixChanEvents.cpp).
 */

/* The union of the channel's handler masks becomes its interest mask. */
JIX_INTERNAL void JixRecomputeInterest(Channel *chanPtr);
/* Starts the 0 ms timer that reports buffered input as readable. */
JIX_INTERNAL void JixStartChannelTimer(Channel *chanPtr);

/* ------------------------------------------------------------------------
 * Channel events. The event loop drives these; until it exists they keep
 * the driver told nothing and have no handlers to run.
 */

JIX_INTERNAL void JixUpdateInterest(Channel *chanPtr);
JIX_INTERNAL void JixCleanupChannelEvents(Channel *chanPtr);
JIX_INTERNAL void JixDeleteEventScripts(Channel *chanPtr, Jix_Interp *interp);
JIX_INTERNAL void JixStopCopy(CopyState *csPtr);
JIX_INTERNAL void JixDeleteChannelTimer(Channel *chanPtr);

#ifdef __cplusplus
}
#endif

#endif /* JIX_IO_INT_H */
