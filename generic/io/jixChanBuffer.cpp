/*
 * jixChanBuffer.cpp --
 *
 *	Channel buffers (allocation, recycling, discarding, counting) and the
 *	checks every channel operation makes first: a stored background
 *	error, the direction, a copy in progress, a dead channel. Also the
 *	output stage and switching the blocking mode, which options,
 *	copying and seeking share.
 *
 *	Buffers are recycled rather than freed: a readable channel keeps one
 *	as its (empty) input queue, one as its saved input buffer, and a
 *	writable one as its current output buffer. Buffers of another size
 *	(pushed-back input, or made before a -buffersize change) are freed.
 */

#include "io/jixIO.h"
#include "io/jixIOInt.h"

#include <stddef.h>

namespace {

/* A buffer for `length` bytes: the record, the data and both paddings. */
unsigned ChannelBufferSize(int length) {
    size_t size = offsetof(ChannelBuffer, buf) +
                  static_cast<size_t>(length < 0 ? 0 : length) +
                  2 * CHANBUF_PADDING;
    return static_cast<unsigned>(size);
}

ChannelBuffer *InitChannelBuffer(char *block, int length) {
    auto *bufPtr = reinterpret_cast<ChannelBuffer *>(block);
    bufPtr->nextAdded = CHANBUF_PADDING;
    bufPtr->nextRemoved = CHANBUF_PADDING;
    bufPtr->bufLength = (length < 0 ? 0 : length) + CHANBUF_PADDING;
    bufPtr->nextPtr = nullptr;
    return bufPtr;
}

} // namespace

extern "C" {

ChannelBuffer *JixAllocChannelBuffer(int length) {
    return InitChannelBuffer(Jix_Alloc(ChannelBufferSize(length)), length);
}

ChannelBuffer *JixTryAllocChannelBuffer(int length) {
    char *block = JixpAlloc(ChannelBufferSize(length));
    return block != nullptr ? InitChannelBuffer(block, length) : nullptr;
}

void JixRecycleBuffer(Channel *chanPtr, ChannelBuffer *bufPtr,
                      int mustDiscard) {
    /* The data lies within the buffer and its two padding rooms. */
    JIX_ASSERT(0 <= bufPtr->nextRemoved &&
               bufPtr->nextRemoved <= bufPtr->nextAdded &&
               bufPtr->nextAdded <= bufPtr->bufLength + CHANBUF_PADDING);
    if (mustDiscard ||
        bufPtr->bufLength - CHANBUF_PADDING != chanPtr->bufSize) {
        Jix_Free(reinterpret_cast<char *>(bufPtr));
        return;
    }
    if ((chanPtr->flags & JIX_READABLE) && chanPtr->inQueueHead == nullptr) {
        chanPtr->inQueueHead = chanPtr->inQueueTail = bufPtr;
    } else if (chanPtr->saveInBufPtr == nullptr) {
        chanPtr->saveInBufPtr = bufPtr;
    } else if ((chanPtr->flags & JIX_WRITABLE) &&
               chanPtr->curOutPtr == nullptr) {
        chanPtr->curOutPtr = bufPtr;
    } else {
        Jix_Free(reinterpret_cast<char *>(bufPtr));
        return;
    }
    bufPtr->nextPtr = nullptr;
    bufPtr->nextAdded = bufPtr->nextRemoved = CHANBUF_PADDING;
}

void JixDiscardInputQueued(Channel *chanPtr, int discardSavedBuffers) {
    ChannelBuffer *bufPtr = chanPtr->inQueueHead;
    chanPtr->inQueueHead = chanPtr->inQueueTail = nullptr;
    while (bufPtr != nullptr) {
        ChannelBuffer *nextPtr = bufPtr->nextPtr;
        JixRecycleBuffer(chanPtr, bufPtr, discardSavedBuffers);
        bufPtr = nextPtr;
    }
    if (discardSavedBuffers && chanPtr->saveInBufPtr != nullptr) {
        Jix_Free(reinterpret_cast<char *>(chanPtr->saveInBufPtr));
        chanPtr->saveInBufPtr = nullptr;
    }
}

int JixDiscardOutputQueued(Channel *chanPtr) {
    int bytes = 0;
    ChannelBuffer *bufPtr = chanPtr->outQueueHead;
    chanPtr->outQueueHead = chanPtr->outQueueTail = nullptr;
    while (bufPtr != nullptr) {
        ChannelBuffer *nextPtr = bufPtr->nextPtr;
        bytes += CHANBUF_BYTES(bufPtr);
        JixRecycleBuffer(chanPtr, bufPtr, 0);
        bufPtr = nextPtr;
    }
    return bytes;
}

/*
 * A line that is being looked for keeps all its input queued, which may
 * be more than a count holds: the sum stops at INT_MAX.
 */
int JixBufferedInput(const Channel *chanPtr) {
    long long bytes = 0;
    for (const ChannelBuffer *bufPtr = chanPtr->inQueueHead;
         bufPtr != nullptr && bytes < INT_MAX; bufPtr = bufPtr->nextPtr) {
        bytes += CHANBUF_BYTES(bufPtr);
    }
    return bytes < INT_MAX ? static_cast<int>(bytes) : INT_MAX;
}

/* Unwritten output; a current buffer holding some is marked ready. */
int JixBufferedOutput(Channel *chanPtr) {
    int bytes = 0;
    for (ChannelBuffer *bufPtr = chanPtr->outQueueHead; bufPtr != nullptr;
         bufPtr = bufPtr->nextPtr) {
        bytes += CHANBUF_BYTES(bufPtr);
    }
    // The current buffer is not in the queue, so it is added separately.
    if (chanPtr->curOutPtr != nullptr && CHANBUF_BYTES(chanPtr->curOutPtr) > 0) {
        chanPtr->flags |= CHANNEL_BUFFER_READY;
        bytes += CHANBUF_BYTES(chanPtr->curOutPtr);
    }
    return bytes;
}

int JixCheckChannelErrors(Channel *chanPtr, int direction) {
    // Reported once, then cleared, and ahead of the other checks: even a call in the wrong
    // direction uses it up.
    if (chanPtr->unreportedError != 0) {
        Jix_SetErrno(chanPtr->unreportedError);
        chanPtr->unreportedError = 0;
        return -1;
    }
    if ((chanPtr->flags & direction) == 0) {
        Jix_SetErrno(JIX_EACCES);
        return -1;
    }
    if (chanPtr->csPtr != nullptr) {
        Jix_SetErrno(JIX_EBUSY);
        return -1;
    }
    // Each read starts afresh, so the driver is asked again after an earlier end of file or block.
    // A sticky end of file survives, and output calls leave the input flags alone.
    if (direction & JIX_READABLE) {
        if (!(chanPtr->flags & CHANNEL_STICKY_EOF)) {
            chanPtr->flags &= ~CHANNEL_EOF;
        }
        chanPtr->flags &= ~(CHANNEL_BLOCKED | CHANNEL_NEED_MORE_DATA);
    }
    return 0;
}

// Returns 1 for a dead channel; with a null interp only errno tells why.
int JixCheckForDeadChannel(Jix_Interp *interp, Channel *chanPtr) {
    if (!(chanPtr->flags & CHANNEL_DEAD)) {
        return 0;
    }
    Jix_SetErrno(JIX_EINVAL);
    if (interp != nullptr) {
        Jix_AppendResult(interp, "unable to access channel: invalid channel",
                         nullptr);
    }
    return 1;
}

int JixSetBlockMode(Jix_Interp *interp, Channel *chanPtr, int mode) {
    Jix_DriverBlockModeProc *blockModeProc = chanPtr->typePtr->blockModeProc;
    if (blockModeProc != nullptr) {
        int result = blockModeProc(chanPtr->instanceData, mode);
        // The driver returns the error code itself. Leaving here keeps the flag in step with the
        // mode the driver still has; without a blockModeProc only the flag changes.
        if (result != 0) {
            Jix_SetErrno(result);
            if (interp != nullptr) {
                Jix_AppendResult(interp, "error setting blocking mode: ",
                                 Jix_PosixError(interp), nullptr);
            }
            return JIX_ERROR;
        }
    }
    if (mode == JIX_MODE_BLOCKING) {
        chanPtr->flags &= ~CHANNEL_NONBLOCKING;
    } else {
        chanPtr->flags |= CHANNEL_NONBLOCKING;
    }
    return JIX_OK;
}

void JixFreeOutputStage(Channel *chanPtr) {
    if (chanPtr->outputStage != nullptr) {
        Jix_Free(chanPtr->outputStage);
        chanPtr->outputStage = nullptr;
    }
}

void JixAllocOutputStage(Channel *chanPtr) {
    if ((chanPtr->flags & JIX_WRITABLE) && chanPtr->encoding != nullptr &&
        chanPtr->outputStage == nullptr) {
        chanPtr->outputStage =
            Jix_Alloc(static_cast<unsigned>(chanPtr->bufSize + 2));
    }
}

} // extern "C"
