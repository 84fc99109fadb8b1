/*
 * jixChanOutput.cpp --
 *
 *	The output side of channels: end-of-line translation into output
 *	buffers, conversion to the channel's encoding through the output
 *	stage, the flush decision of each buffering mode, flushing in the
 *	foreground and in the background, and seeking and telling, which
 *	must account for buffered data in either direction.
 *
 *	A current output buffer is filled until it is full or the buffering
 *	mode says it must go (CHANNEL_BUFFER_READY); it then joins the output
 *	queue, which the flush hands to the driver. A driver that would
 *	block turns the rest into a background flush, driven later by the
 *	channel's writable events.
 */

#include "jixInt.h"
#include "io/jixEncodingInt.h"
#include "io/jixIO.h"
#include "io/jixIOInt.h"

#include <string.h>

namespace {

struct OutPiece {
    int consumed;   /* source bytes used */
    int written;    /* bytes put into the destination */
    // Set when a source newline was translated in this piece; in line buffering it is what
    // triggers the flush.
    bool sawNewline;
};

/*
 * Translates line ends into dst. With `exact` the destination room is
 * a hard limit and a CR LF pair may be split (*lfPendingPtr: the LF
 * goes first into the next buffer); without it the destination has one
 * byte of slack for the pair.
 */
OutPiece TranslateOutput(Channel *chanPtr, char *dst, int dstLen,
                         const char *src, int srcLen, bool exact,
                         bool *lfPendingPtr) {
    OutPiece piece = {0, 0, false};
    switch (chanPtr->outputTranslation) {
    case JIX_TRANSLATE_LF:
    case JIX_TRANSLATE_CR: {
        // One byte in gives one byte out for both modes, so a single count serves as consumed and
        // written.
        int n = srcLen < dstLen ? srcLen : dstLen;
        memcpy(dst, src, static_cast<size_t>(n));
        if (memchr(dst, '\n', static_cast<size_t>(n)) != nullptr) {
            piece.sawNewline = true;
            // The copy in dst is edited, never the caller's text, and only after memchr has found
            // a newline, which spares text without one the second pass.
            if (chanPtr->outputTranslation == JIX_TRANSLATE_CR) {
                for (int k = 0; k < n; k++) {
                    if (dst[k] == '\n') {
                        dst[k] = '\r';
                    }
                }
            }
        }
        piece.consumed = piece.written = n;
        return piece;
    }
    case JIX_TRANSLATE_CRLF: {
        int i = 0, o = 0;
        while (i < srcLen && o < dstLen) {
            char c = src[i++];
            if (c != '\n') {
                dst[o++] = c;
                continue;
            }
            // Worked case: "ab\nc" with room for 3 writes "ab\r" and consumes 3 bytes. With exact
            // the LF is left pending; without it the LF goes into the slack byte, so written
            // becomes 4, one more than dstLen.
            piece.sawNewline = true;
            dst[o++] = '\r';
            if (o < dstLen || !exact) {
                dst[o++] = '\n';
            } else {
                *lfPendingPtr = true;
            }
        }
        piece.consumed = i;
        piece.written = o;
        return piece;
    }
    case JIX_TRANSLATE_AUTO:
        // SetOutputTranslation never stores auto, so arriving here means the mode was set by some
        // other way.
        Jix_Panic("Jix_Write: AUTO output translation mode not supported");
        return piece;
    default:
        Jix_Panic("Jix_Write: unknown output translation mode");
        return piece;
    }
}

/* After each piece: does the current buffer have to go now? */
int DecideFlush(Channel *chanPtr, bool sawNewline) {
    if (!(chanPtr->flags & CHANNEL_BUFFER_READY)) {
        if (CHANBUF_ROOM(chanPtr->curOutPtr) <= 0 ||
            ((chanPtr->flags & CHANNEL_LINEBUFFERED) && sawNewline) ||
            (chanPtr->flags & CHANNEL_UNBUFFERED)) {
            chanPtr->flags |= CHANNEL_BUFFER_READY;
        }
    }
    if (chanPtr->flags & CHANNEL_BUFFER_READY) {
        if (JixFlushChannel(nullptr, chanPtr, 0) != 0) {
            return -1;
        }
    }
    return 0;
}

// Buffers are made on demand, at the size in force at that moment. Since JixFlushChannel takes a
// full buffer away even while a background flush is running, the buffer returned after a
// successful DecideFlush has room.
ChannelBuffer *CurrentOutputBuffer(Channel *chanPtr) {
    if (chanPtr->curOutPtr == nullptr) {
        chanPtr->curOutPtr = JixAllocChannelBuffer(chanPtr->bufSize);
    }
    return chanPtr->curOutPtr;
}

int WriteBytes(Channel *chanPtr, const char *src, int srcLen) {
    int total = srcLen;
    bool lfPending = false;
    // A newline that ends the text can leave its LF pending with no source left, so the loop needs
    // the second condition or that LF would be lost.
    while (srcLen > 0 || lfPending) {
        ChannelBuffer *bufPtr = CurrentOutputBuffer(chanPtr);
        // The previous buffer was filled by the CR and has been taken by the flush, so this LF is
        // the first byte of a new one.
        if (lfPending) {
            bufPtr->buf[bufPtr->nextAdded++] = '\n';
            lfPending = false;
        }
        OutPiece piece = TranslateOutput(chanPtr, bufPtr->buf + bufPtr->nextAdded,
                                         CHANBUF_ROOM(bufPtr), src, srcLen, true,
                                         &lfPending);
        bufPtr->nextAdded += piece.written;
        src += piece.consumed;
        srcLen -= piece.consumed;
        if (DecideFlush(chanPtr, piece.sawNewline) != 0) {
            return -1;
        }
    }
    // Counts source bytes, not the bytes produced: with crlf translation more may have gone out.
    return total;
}

/*
 * Text that lf translation and an encoding writing ASCII as itself leave
 * unchanged goes straight into the current buffer, as far as its plain
 * ASCII start fits. Returns the bytes taken, or -1 when a flush failed.
 */
int WritePlainText(Channel *chanPtr, const char *src, int srcLen) {
    // Requires a non-null encoding; the public writers send channels without one down the byte
    // path first.
    if (chanPtr->outputTranslation != JIX_TRANSLATE_LF ||
        !reinterpret_cast<const Encoding *>(chanPtr->encoding)->keepsAsciiOut) {
        return 0;
    }
    ChannelBuffer *bufPtr = CurrentOutputBuffer(chanPtr);
    // The prefix is limited to the room left, so this may take only part of the text. WriteText
    // converts whatever remains.
    int room = CHANBUF_ROOM(bufPtr);
    int n = JixPlainAsciiPrefix(src, srcLen < room ? srcLen : room);
    if (n == 0) {
        return 0;
    }
    memcpy(bufPtr->buf + bufPtr->nextAdded, src, static_cast<size_t>(n));
    bufPtr->nextAdded += n;
    // Text has now been written, so a later conversion must not believe it stands at the start of
    // the output.
    chanPtr->outputEncodingFlags &= ~JIX_ENCODING_START;
    bool sawNewline = memchr(src, '\n', static_cast<size_t>(n)) != nullptr;
    return DecideFlush(chanPtr, sawNewline) != 0 ? -1 : n;
}

/*
 * Text through the channel's encoding: line ends are translated into
 * the output stage, which is then converted into output buffers. The
 * conversion may run into a buffer's back padding; what lies beyond
 * the buffer is carried to the start of the next one.
 */
int WriteText(Channel *chanPtr, const char *src, int srcLen) {
    int total = srcLen;
    int plain = WritePlainText(chanPtr, src, srcLen);
    if (plain < 0) {
        return -1;
    }
    src += plain;
    srcLen -= plain;
    // The stage may have been freed by an option change, so it is made sure of before each use.
    JixAllocOutputStage(chanPtr);
    char *stage = chanPtr->outputStage;
    bool unused = false;
    while (srcLen > 0) {
        // Translation is not exact here, which means the stage needs one byte beyond bufSize for a
        // line end at its edge. No LF can be left pending, hence the ignored last argument.
        OutPiece piece = TranslateOutput(chanPtr, stage, chanPtr->bufSize, src,
                                         srcLen, false, &unused);
        src += piece.consumed;
        srcLen -= piece.consumed;
        const char *stagePtr = stage;
        int stageLen = piece.written;
        while (stageLen > 0) {
            ChannelBuffer *bufPtr = CurrentOutputBuffer(chanPtr);
            int flags = chanPtr->outputEncodingFlags;
            // The end flag is given only with the last stretch of this write; earlier ones may
            // stop in the middle of a character.
            if (srcLen == 0) {
                flags |= JIX_ENCODING_END;
            }
            int srcRead, wrote;
            int result = Jix_UtfToExternal(
                nullptr, chanPtr->encoding, stagePtr, stageLen, flags,
                &chanPtr->outputEncodingState, bufPtr->buf + bufPtr->nextAdded,
                CHANBUF_ROOM(bufPtr) + CHANBUF_PADDING, &srcRead, &wrote, nullptr);
            chanPtr->outputEncodingFlags &= ~JIX_ENCODING_START;
            if (srcRead == 0 && wrote == 0) {
                // The leftover bytes are the start of one character and contain no line end, so
                // they equal the last source bytes and src can be moved back by their count. If 2
                // bytes of a 3-byte character closed the stage, the next pass begins with those 2
                // and finds the third behind them.
                if (result == JIX_CONVERT_MULTIBYTE) {
                    /* A character cut off at the stage's end: next pass. */
                    src -= stageLen;
                    srcLen += stageLen;
                    break;
                }
                if (CHANBUF_BYTES(bufPtr) == 0) {
                    /* Not even an empty buffer helps: give up on the rest. */
                    break;
                }
                chanPtr->flags |= CHANNEL_BUFFER_READY;
                if (JixFlushChannel(nullptr, chanPtr, 0) != 0) {
                    return -1;
                }
                continue;
            }
            stagePtr += srcRead;
            stageLen -= srcRead;
            bufPtr->nextAdded += wrote;
            char carry[2 * CHANBUF_PADDING];
            // Example: with bufLength 4096 and 4094 bytes filled, a 3-byte character ends at 4097.
            // One byte is carried and the buffer is cut to 4096. At most CHANBUF_PADDING bytes can
            // be carried, because the conversion was given no more than that beyond the room.
            int carried = bufPtr->nextAdded - bufPtr->bufLength;
            if (carried > 0) {
                // Saved before DecideFlush, since the flush may write and recycle this buffer.
                memcpy(carry, bufPtr->buf + bufPtr->bufLength,
                       static_cast<size_t>(carried));
                bufPtr->nextAdded = bufPtr->bufLength;
            }
            // The newline mark covers the whole stage, so in line buffering every converted part
            // of a stage containing one is flushed.
            if (DecideFlush(chanPtr, piece.sawNewline) != 0) {
                return -1;
            }
            // Anything carried means the old buffer was exactly full and has left, so this is a
            // fresh buffer.
            if (carried > 0) {
                ChannelBuffer *nextPtr = CurrentOutputBuffer(chanPtr);
                memcpy(nextPtr->buf + nextPtr->nextAdded, carry,
                       static_cast<size_t>(carried));
                nextPtr->nextAdded += carried;
            }
        }
    }
    return total;
}

// For channels without an encoding: the text is turned into bytes by way of a temporary object,
// which is held until WriteBytes has copied them. The byte count may differ from the text's
// length, so success is reported as srcLen, the amount the caller handed in.
int WriteCharsAsBytes(Channel *chanPtr, const char *src, int srcLen) {
    Jix_Obj *objPtr = Jix_NewStringObj(src, srcLen);
    Jix_IncrRefCount(objPtr);
    int length;
    unsigned char *bytes = Jix_GetByteArrayFromObj(objPtr, &length);
    int result = WriteBytes(chanPtr, reinterpret_cast<char *>(bytes), length);
    Jix_DecrRefCount(objPtr);
    return result < 0 ? -1 : srcLen;
}

void AppendToOutputQueue(Channel *chanPtr, ChannelBuffer *bufPtr) {
    bufPtr->nextPtr = nullptr;
    if (chanPtr->outQueueHead == nullptr) {
        chanPtr->outQueueHead = bufPtr;
    } else {
        chanPtr->outQueueTail->nextPtr = bufPtr;
    }
    chanPtr->outQueueTail = bufPtr;
}

// The queue must not be empty. The tail is cleared with the last buffer, or the next append would
// leave a stale pointer behind.
void DequeueOutput(Channel *chanPtr) {
    ChannelBuffer *bufPtr = chanPtr->outQueueHead;
    chanPtr->outQueueHead = bufPtr->nextPtr;
    if (chanPtr->outQueueHead == nullptr) {
        chanPtr->outQueueTail = nullptr;
    }
    JixRecycleBuffer(chanPtr, bufPtr, 0);
}

/* The driver position, with an offset made to fit the driver's range. */
bool OffsetFits(long long offset) {
    return offset >= INT32_MIN && offset <= INT32_MAX;
}

} // namespace

extern "C" {

int JixFlushChannel(Jix_Interp *interp, Channel *chanPtr,
                    int calledFromAsyncFlush) {
    if (JixCheckForDeadChannel(interp, chanPtr)) {
        return -1;
    }
    int errorCode = 0;
    bool wroteSome = false;
    for (;;) {
        ChannelBuffer *curPtr = chanPtr->curOutPtr;
        if (curPtr != nullptr &&
            (CHANBUF_ROOM(curPtr) <= 0 ||
             ((chanPtr->flags & CHANNEL_BUFFER_READY) &&
              chanPtr->outQueueHead == nullptr))) {
            chanPtr->flags &= ~CHANNEL_BUFFER_READY;
            chanPtr->curOutPtr = nullptr;
            AppendToOutputQueue(chanPtr, curPtr);
        }
        if (!calledFromAsyncFlush && (chanPtr->flags & CHANNEL_BG_FLUSH)) {
            return 0;
        }
        ChannelBuffer *bufPtr = chanPtr->outQueueHead;
        if (bufPtr == nullptr) {
            break;
        }
        int toWrite = CHANBUF_BYTES(bufPtr);
        if (toWrite <= 0) {
            DequeueOutput(chanPtr);
            continue;
        }
        int driverError = 0;
        int written = chanPtr->typePtr->outputProc(
            chanPtr->instanceData, bufPtr->buf + bufPtr->nextRemoved, toWrite,
            &driverError);
        if (written >= 0) {
            wroteSome = true;
            bufPtr->nextRemoved += written < toWrite ? written : toWrite;
            if (CHANBUF_BYTES(bufPtr) == 0) {
                DequeueOutput(chanPtr);
            }
            continue;
        }
        if (driverError == JIX_EINTR) {
            continue;
        }
        if (driverError == JIX_EAGAIN) {
            if (!(chanPtr->flags & CHANNEL_NONBLOCKING)) {
                Jix_Panic("Blocking channel driver did not block on output");
            }
            if (!(chanPtr->flags & CHANNEL_BG_FLUSH)) {
                chanPtr->flags |= CHANNEL_BG_FLUSH;
                JixUpdateInterest(chanPtr);
            }
            break;
        }
        errorCode = driverError != 0 ? driverError : JIX_EINVAL;
        if (calledFromAsyncFlush) {
            if (chanPtr->unreportedError == 0) {
                chanPtr->unreportedError = errorCode;
            }
        } else {
            Jix_SetErrno(errorCode);
            if (interp != nullptr) {
                Jix_SetObjResult(interp,
                                 Jix_NewStringObj(Jix_PosixError(interp), -1));
            }
        }
        JixIoThreadData()->outputDiscarded +=
            static_cast<unsigned int>(JixDiscardOutputQueued(chanPtr));
    }
    if (chanPtr->flags & CHANNEL_BG_FLUSH) {
        if (wroteSome) {
            return errorCode;
        }
        if (chanPtr->outQueueHead == nullptr) {
            chanPtr->flags &= ~CHANNEL_BG_FLUSH;
            if (chanPtr->typePtr->watchProc != nullptr) {
                chanPtr->typePtr->watchProc(chanPtr->instanceData,
                                            chanPtr->interestMask);
            }
        }
    }
    if ((chanPtr->flags & CHANNEL_CLOSED) && chanPtr->refCount <= 0 &&
        chanPtr->outQueueHead == nullptr &&
        (chanPtr->curOutPtr == nullptr || CHANBUF_BYTES(chanPtr->curOutPtr) == 0)) {
        return JixCloseChannel(interp, chanPtr, errorCode);
    }
    return errorCode;
}

int Jix_Write(Jix_Channel chan, const char *s, int slen) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_WRITABLE) != 0) {
        return -1;
    }
    if (slen < 0) {
        slen = static_cast<int>(strlen(s));
    }
    // The bytes skip the encoding but still get end-of-line translation. A negative length means
    // the text ends at its null byte.
    return WriteBytes(chanPtr, s, slen);
}

int Jix_WriteChars(Jix_Channel chan, const char *src, int srcLen) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_WRITABLE) != 0) {
        return -1;
    }
    if (srcLen < 0) {
        srcLen = static_cast<int>(strlen(src));
    }
    if (chanPtr->encoding == nullptr) {
        return WriteCharsAsBytes(chanPtr, src, srcLen);
    }
    return WriteText(chanPtr, src, srcLen);
}

int Jix_WriteObj(Jix_Channel chan, Jix_Obj *objPtr) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_WRITABLE) != 0) {
        return -1;
    }
    int length;
    // Without an encoding the object's bytes are written as they are and the result is the byte
    // count; with one, the result counts the bytes of its string form.
    if (chanPtr->encoding == nullptr) {
        unsigned char *bytes = Jix_GetByteArrayFromObj(objPtr, &length);
        return WriteBytes(chanPtr, reinterpret_cast<char *>(bytes), length);
    }
    const char *src = Jix_GetStringFromObj(objPtr, &length);
    return WriteText(chanPtr, src, length);
}

int Jix_Flush(Jix_Channel chan) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_WRITABLE) != 0) {
        return -1;
    }
    // The mark makes a partly filled buffer go out. It is not set without a buffer, because it
    // would linger and force out the next small write. Success may also mean that a background
    // flush has taken over the rest.
    if (chanPtr->curOutPtr != nullptr) {
        chanPtr->flags |= CHANNEL_BUFFER_READY;
    }
    return JixFlushChannel(nullptr, chanPtr, 0) != 0 ? JIX_ERROR : JIX_OK;
}

int Jix_Seek(Jix_Channel chan, int offset, int mode) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_READABLE | JIX_WRITABLE) != 0 ||
        JixCheckForDeadChannel(nullptr, chanPtr)) {
        return -1;
    }
    if (chanPtr->typePtr->seekProc == nullptr) {
        Jix_SetErrno(JIX_EINVAL);
        return -1;
    }
    int inputBuffered = JixBufferedInput(chanPtr);
    int outputBuffered = JixBufferedOutput(chanPtr);
    // With unread input and unsent output together there is no single position to seek from.
    if (inputBuffered != 0 && outputBuffered != 0) {
        Jix_SetErrno(JIX_EFAULT);
        return -1;
    }
    long long target = offset;
    // The driver stands ahead of the reader by the unread bytes. If it is at 4096 with 96 unread,
    // the reader is at 4000, and a relative seek of 10 becomes -86, which lands on 4010.
    if (mode == 1) {
        target -= inputBuffered;
    }
    // Tested before any input is discarded, so a refused offset leaves the channel as it was.
    if (!OffsetFits(target)) {
        Jix_SetErrno(JIX_EINVAL);
        return -1;
    }
    JixDiscardInputQueued(chanPtr, 0);
    // End of file and half-seen line ends belonged to the old position.
    chanPtr->flags &= ~(CHANNEL_EOF | CHANNEL_STICKY_EOF | CHANNEL_BLOCKED |
                        CHANNEL_INPUT_SAW_CR | CHANNEL_INPUT_NEED_NL);
    chanPtr->inputEncodingFlags &= ~JIX_ENCODING_END;

    bool wasAsync = (chanPtr->flags & CHANNEL_NONBLOCKING) != 0;
    if (wasAsync) {
        if (JixSetBlockMode(nullptr, chanPtr, JIX_MODE_BLOCKING) != JIX_OK) {
            return -1;
        }
        // With this flag set a foreground flush returns before writing the queue.
        chanPtr->flags &= ~CHANNEL_BG_FLUSH;
    }
    int curPos;
    if (JixFlushChannel(nullptr, chanPtr, 0) != 0) {
        curPos = -1;
    } else {
        int result = 0;
        curPos = chanPtr->typePtr->seekProc(chanPtr->instanceData,
                                            static_cast<long>(target), mode,
                                            &result);
        if (curPos == -1) {
            Jix_SetErrno(result);
        }
    }
    // Reached after a failed flush or seek as well, so the caller's nonblocking mode comes back
    // whatever the outcome.
    if (wasAsync) {
        if (JixSetBlockMode(nullptr, chanPtr, JIX_MODE_NONBLOCKING) != JIX_OK) {
            return -1;
        }
    }
    return curPos;
}

int Jix_Tell(Jix_Channel chan) {
    Channel *chanPtr = JixChannelPtr(chan);
    /* Telling is no read: the end-of-file and blocked state stay. */
    constexpr int kReadState =
        CHANNEL_EOF | CHANNEL_BLOCKED | CHANNEL_NEED_MORE_DATA;
    int readState = chanPtr->flags & kReadState;
    int checked = JixCheckChannelErrors(chanPtr, JIX_READABLE | JIX_WRITABLE);
    chanPtr->flags |= readState;
    if (checked != 0 || JixCheckForDeadChannel(nullptr, chanPtr)) {
        return -1;
    }
    if (chanPtr->typePtr->seekProc == nullptr) {
        Jix_SetErrno(JIX_EINVAL);
        return -1;
    }
    int inputBuffered = JixBufferedInput(chanPtr);
    int outputBuffered = 0;
    for (ChannelBuffer *bufPtr = chanPtr->outQueueHead; bufPtr != nullptr;
         bufPtr = bufPtr->nextPtr) {
        outputBuffered += CHANBUF_BYTES(bufPtr);
    }
    if (chanPtr->curOutPtr != nullptr) {
        outputBuffered += CHANBUF_BYTES(chanPtr->curOutPtr);
    }
    if (inputBuffered != 0 && outputBuffered != 0) {
        Jix_SetErrno(JIX_EFAULT);
        return -1;
    }
    int result = 0;
    int curPos = chanPtr->typePtr->seekProc(chanPtr->instanceData, 0, 1, &result);
    if (curPos == -1) {
        Jix_SetErrno(result);
        return -1;
    }
    /* Unwritten output can take the position past what an integer holds. */
    long long position =
        static_cast<long long>(curPos) - inputBuffered + outputBuffered;
    if (!OffsetFits(position)) {
        Jix_SetErrno(JIX_EFBIG);
        return -1;
    }
    return static_cast<int>(position);
}

} // extern "C"
