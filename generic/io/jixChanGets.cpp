/*
 * jixChanGets.cpp --
 *
 *	Reading a line from a channel (Jix_GetsObj, Jix_Gets). Raw input is
 *	converted in pieces of 30 bytes straight into the value, and the
 *	converted text is searched for the line end of the input translation,
 *	so a line is found without converting a whole buffer. Nothing about
 *	the channel changes until a whole line has been found: the buffers,
 *	the encoding state and the CR flags are then advanced to just after
 *	its line end; a line that cannot be completed leaves them as they
 *	were and the value as it was.
 */

#include "io/jixChanReadInt.h"

#include <string.h>

namespace {

using namespace jixio;

class LineReader {
  public:
    LineReader(Channel *chanPtr, Jix_Obj *objPtr)
        : chanPtr_(chanPtr), objPtr_(objPtr) {}
    int Run();

  private:
    enum Search { kFound, kMore, kCrAtEnd };

    Search SearchEol(int *eolStartPtr, int *eolEndPtr);
    bool ConvertNext();
    bool Lookahead();
    int Finish(int eolStart, int eolEnd, bool sawCR);
    int FinishAtEof();
    int Fail();
    char *Reserve(int need);
    void FindRawEnd(int eolEnd, ChannelBuffer **bufPtrPtr, int *posPtr,
                    Jix_EncodingState *statePtr);
    void ConsumeTo(ChannelBuffer *endBuf, int endPos);
    void Compact();

    Channel *chanPtr_;
    Jix_Obj *objPtr_;
    int oldLength_ = 0, cap_ = 0, dstEnd_ = 0, lineStart_ = 0;
    int searchPos_ = 0, skip_ = 0, crPos_ = 0;
    bool dropLF_ = false; /* auto mode after a CR: a leading LF goes */
    bool eofHit_ = false; /* the end-of-file character was reached */
    ChannelBuffer *bufPtr_ = nullptr; /* conversion cursor */
    int pos_ = 0;
    Jix_EncodingState state_ = 0;
    int encFlags_ = 0;
    int pieceLimit_ = kLinePiece;
    /* The last piece converted, to find where in it a line ends. */
    bool havePiece_ = false;
    bool pieceVerbatim_ = false; /* its text equals its raw bytes */
    ChannelBuffer *pieceBuf_ = nullptr;
    int piecePos_ = 0, pieceLen_ = 0, pieceFlags_ = 0, pieceDst_ = 0;
    Jix_EncodingState pieceState_ = 0;
};

char *LineReader::Reserve(int need) {
    if (dstEnd_ + static_cast<long long>(need) > cap_) {
        cap_ = GrownCapacity(dstEnd_, need);
        Jix_SetObjLength(objPtr_, cap_);
    }
    return objPtr_->bytes;
}

LineReader::Search LineReader::SearchEol(int *eolStartPtr, int *eolEndPtr) {
    const char *bytes = objPtr_->bytes;
    if (dropLF_) {
        if (dstEnd_ == lineStart_) {
            return kMore;
        }
        dropLF_ = false;
        skip_ = (bytes[lineStart_] == '\n') ? 1 : 0;
        searchPos_ = lineStart_ + skip_;
    }
    int mode = chanPtr_->inputTranslation;
    if (mode == JIX_TRANSLATE_LF || mode == JIX_TRANSLATE_CR) {
        const void *p = memchr(bytes + searchPos_,
                               mode == JIX_TRANSLATE_LF ? '\n' : '\r',
                               static_cast<size_t>(dstEnd_ - searchPos_));
        if (p != nullptr) {
            *eolStartPtr = static_cast<int>(static_cast<const char *>(p) - bytes);
            *eolEndPtr = *eolStartPtr + 1;
            return kFound;
        }
        searchPos_ = dstEnd_;
        return kMore;
    }
    /* crlf and auto: the first CR (and, for auto, LF) decides. */
    for (int i = searchPos_; i < dstEnd_;) {
        size_t span = static_cast<size_t>(dstEnd_ - i);
        const char *cr = static_cast<const char *>(memchr(bytes + i, '\r', span));
        if (mode == JIX_TRANSLATE_AUTO) {
            size_t before = cr != nullptr ? static_cast<size_t>(cr - (bytes + i)) : span;
            const void *lf = memchr(bytes + i, '\n', before);
            if (lf != nullptr) {
                *eolStartPtr = static_cast<int>(static_cast<const char *>(lf) - bytes);
                *eolEndPtr = *eolStartPtr + 1;
                return kFound;
            }
        }
        if (cr == nullptr) {
            break;
        }
        i = static_cast<int>(cr - bytes);
        if (i + 1 == dstEnd_) {
            searchPos_ = crPos_ = i;
            return mode == JIX_TRANSLATE_AUTO ? kCrAtEnd : kMore;
        }
        bool crlf = (bytes[i + 1] == '\n');
        if (crlf || mode == JIX_TRANSLATE_AUTO) {
            *eolStartPtr = i;
            *eolEndPtr = i + 1 + crlf;
            return kFound;
        }
        i++;
    }
    searchPos_ = dstEnd_;
    return kMore;
}

/* Converts the next piece; false when nothing buffered could be used. */
bool LineReader::ConvertNext() {
    for (;;) {
        if (bufPtr_ == nullptr) {
            bufPtr_ = chanPtr_->inQueueHead;
            if (bufPtr_ == nullptr) {
                return false;
            }
            pos_ = bufPtr_->nextRemoved;
        }
        if (pos_ < bufPtr_->nextAdded) {
            break;
        }
        if (bufPtr_->nextPtr == nullptr) {
            return false;
        }
        bufPtr_ = bufPtr_->nextPtr;
        pos_ = bufPtr_->nextRemoved;
    }
    if (eofHit_) {
        return false;
    }
    const char *src = bufPtr_->buf + pos_;
    int avail = bufPtr_->nextAdded - pos_;
    int srcLen = avail < pieceLimit_ ? avail : pieceLimit_;
    bool eofChar;
    srcLen = BytesBeforeEofChar(chanPtr_, src, srcLen, &eofChar);
    if (eofChar && srcLen == 0) {
        eofHit_ = true;
        MarkEofCharSeen(chanPtr_);
        return false;
    }
    /* The end flag only for a piece that ends all the input there is. */
    bool last = (srcLen == avail) && bufPtr_->nextPtr == nullptr;
    int flags = encFlags_;
    if (!last) {
        flags &= ~JIX_ENCODING_END;
    }
    if (eofChar) {
        flags |= JIX_ENCODING_END;
    }
    havePiece_ = true;
    pieceBuf_ = bufPtr_;
    piecePos_ = pos_;
    pieceLen_ = srcLen;
    pieceState_ = state_;
    pieceFlags_ = flags;
    pieceDst_ = dstEnd_;

    int need = srcLen * JIX_UTF_MAX + 1 + 4;
    char *dst = Reserve(need) + dstEnd_;
    int srcRead, wrote, dstChars;
    int result = ConvertInput(chanPtr_, src, srcLen, flags, &state_, dst, need,
                              &srcRead, &wrote, &dstChars);
    encFlags_ &= ~JIX_ENCODING_START;
    pieceVerbatim_ = (srcRead == wrote && srcRead == srcLen &&
                      memcmp(src, dst, static_cast<size_t>(wrote)) == 0);
    pos_ += srcRead;
    dstEnd_ += wrote;
    if (eofChar && srcRead == srcLen) {
        eofHit_ = true;
        MarkEofCharSeen(chanPtr_);
        encFlags_ |= JIX_ENCODING_END;
    }
    if (srcRead > 0 || wrote > 0) {
        pieceLimit_ = kLinePiece;
        return true;
    }
    if (result == JIX_CONVERT_MULTIBYTE && !eofChar) {
        if (srcLen < avail) {
            /* The character goes on in this buffer: take it all next. */
            pieceLimit_ = avail;
            return true;
        }
        if (bufPtr_->nextPtr != nullptr) {
            JoinPartial(chanPtr_, bufPtr_, pos_);
            bufPtr_ = bufPtr_->nextPtr;
            pos_ = bufPtr_->nextRemoved;
            return true;
        }
    }
    return false;
}

/*
 * A CR at the end of what has been read may be the start of CR LF. When
 * the last buffer is full more may be waiting: one read that does not
 * block decides. Returns whether more input came.
 */
bool LineReader::Lookahead() {
    ChannelBuffer *tailPtr = chanPtr_->inQueueTail;
    if (tailPtr == nullptr || CHANBUF_ROOM(tailPtr) > 0 ||
        (chanPtr_->flags & CHANNEL_EOF)) {
        return false;
    }
    Jix_DriverBlockModeProc *blockModeProc = chanPtr_->typePtr->blockModeProc;
    bool wasBlocking = !(chanPtr_->flags & CHANNEL_NONBLOCKING);
    if (wasBlocking) {
        if (blockModeProc == nullptr ||
            blockModeProc(chanPtr_->instanceData, JIX_MODE_NONBLOCKING) != 0) {
            return false;
        }
    }
    int before = JixBufferedInput(chanPtr_);
    int err = JixGetInput(chanPtr_);
    if (wasBlocking) {
        blockModeProc(chanPtr_->instanceData, JIX_MODE_BLOCKING);
    }
    encFlags_ |= chanPtr_->inputEncodingFlags & JIX_ENCODING_END;
    return err == 0 && JixBufferedInput(chanPtr_) > before;
}

/* Where the raw input of the text up to eolEnd ends, and the state there. */
void LineReader::FindRawEnd(int eolEnd, ChannelBuffer **bufPtrPtr,
                            int *posPtr, Jix_EncodingState *statePtr) {
    *bufPtrPtr = bufPtr_;
    *posPtr = pos_;
    *statePtr = state_;
    if (!havePiece_ || eolEnd >= dstEnd_) {
        return;
    }
    *bufPtrPtr = pieceBuf_;
    int target = eolEnd - pieceDst_;
    if (target <= 0) {
        *posPtr = piecePos_;
        *statePtr = pieceState_;
        return;
    }
    if (pieceVerbatim_) {
        *posPtr = piecePos_ + target;
        return;
    }
    /* Output grows with the input: search the shortest prefix that gives it. */
    const char *src = pieceBuf_->buf + piecePos_;
    int scratchLen = pieceLen_ * JIX_UTF_MAX + 1 + 4;
    char *scratch = Reserve(scratchLen) + dstEnd_;
    int lo = 1, hi = pieceLen_;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        Jix_EncodingState st = pieceState_;
        int r, w, c;
        ConvertInput(chanPtr_, src, mid, pieceFlags_ & ~JIX_ENCODING_END, &st,
                     scratch, scratchLen, &r, &w, &c);
        if (w >= target) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    Jix_EncodingState st = pieceState_;
    int r, w, c;
    int flags = (lo == pieceLen_) ? pieceFlags_ : (pieceFlags_ & ~JIX_ENCODING_END);
    ConvertInput(chanPtr_, src, lo, flags, &st, scratch, scratchLen, &r, &w, &c);
    *posPtr = piecePos_ + r;
    *statePtr = st;
}

void LineReader::ConsumeTo(ChannelBuffer *endBuf, int endPos) {
    if (endBuf == nullptr) {
        return;
    }
    while (chanPtr_->inQueueHead != nullptr && chanPtr_->inQueueHead != endBuf) {
        DequeueHead(chanPtr_);
    }
    if (chanPtr_->inQueueHead == nullptr) {
        return;
    }
    endBuf->nextRemoved = endPos;
    if (CHANBUF_BYTES(endBuf) == 0) {
        DequeueHead(chanPtr_);
    }
}

/* Unread bytes of later buffers move up behind the first buffer's. */
void LineReader::Compact() {
    ChannelBuffer *headPtr = chanPtr_->inQueueHead;
    while (headPtr != nullptr && headPtr->nextPtr != nullptr &&
           CHANBUF_ROOM(headPtr) >= CHANBUF_BYTES(headPtr->nextPtr)) {
        ChannelBuffer *nextPtr = headPtr->nextPtr;
        int n = CHANBUF_BYTES(nextPtr);
        memcpy(headPtr->buf + headPtr->nextAdded,
               nextPtr->buf + nextPtr->nextRemoved, static_cast<size_t>(n));
        headPtr->nextAdded += n;
        headPtr->nextPtr = nextPtr->nextPtr;
        if (chanPtr_->inQueueTail == nextPtr) {
            chanPtr_->inQueueTail = headPtr;
        }
        JixRecycleBuffer(chanPtr_, nextPtr, 0);
    }
}

int LineReader::Finish(int eolStart, int eolEnd, bool sawCR) {
    ChannelBuffer *endBuf;
    int endPos;
    Jix_EncodingState endState;
    FindRawEnd(eolEnd, &endBuf, &endPos, &endState);

    char *bytes = objPtr_->bytes;
    int textStart = lineStart_ + skip_;
    int lineLength = eolStart - textStart;
    if (skip_ > 0) {
        memmove(bytes + lineStart_, bytes + textStart,
                static_cast<size_t>(lineLength));
    }
    int chars = CountChars(bytes + lineStart_, lineLength);
    Jix_SetObjLength(objPtr_, lineStart_ + lineLength);

    ConsumeTo(endBuf, endPos);
    chanPtr_->inputEncodingState = endState;
    if (havePiece_) {
        chanPtr_->inputEncodingFlags &= ~JIX_ENCODING_START;
    }
    chanPtr_->flags &= ~(kHeldCR | CHANNEL_BLOCKED);
    if (sawCR) {
        chanPtr_->flags |= CHANNEL_INPUT_SAW_CR;
    }
    Compact();
    JixUpdateInterest(chanPtr_);
    return chars;
}

int LineReader::FinishAtEof() {
    if (dstEnd_ - lineStart_ - skip_ > 0) {
        return Finish(dstEnd_, dstEnd_, false);
    }
    /* No text at all: what was used up (a dropped LF) stays consumed. */
    Finish(dstEnd_, dstEnd_, false);
    Jix_SetObjLength(objPtr_, oldLength_);
    return -1;
}

int LineReader::Fail() {
    Jix_SetObjLength(objPtr_, oldLength_);
    chanPtr_->flags |= CHANNEL_NEED_MORE_DATA;
    JixUpdateInterest(chanPtr_);
    return -1;
}

int LineReader::Run() {
    Channel *chanPtr = chanPtr_;
    Jix_GetStringFromObj(objPtr_, &oldLength_);
    cap_ = dstEnd_ = lineStart_ = searchPos_ = oldLength_;
    if (chanPtr->inputTranslation == JIX_TRANSLATE_CRLF &&
        (chanPtr->flags & kHeldCR)) {
        /* A CR held back by an earlier read starts the text. */
        Reserve(1)[dstEnd_++] = '\r';
    }
    dropLF_ = chanPtr->inputTranslation == JIX_TRANSLATE_AUTO &&
              (chanPtr->flags & CHANNEL_INPUT_SAW_CR);
    state_ = chanPtr->inputEncodingState;
    encFlags_ = chanPtr->inputEncodingFlags;
    eofHit_ = (chanPtr->flags & CHANNEL_STICKY_EOF) != 0;
    for (;;) {
        int eolStart, eolEnd;
        Search search = SearchEol(&eolStart, &eolEnd);
        if (search == kFound) {
            return Finish(eolStart, eolEnd, false);
        }
        if (ConvertNext()) {
            continue;
        }
        if (eofHit_ || (chanPtr->flags & CHANNEL_EOF)) {
            if (search == kCrAtEnd) {
                return Finish(crPos_, crPos_ + 1, true);
            }
            return FinishAtEof();
        }
        if (search == kCrAtEnd) {
            if (!Lookahead()) {
                return Finish(crPos_, crPos_ + 1, true);
            }
            continue;
        }
        if (chanPtr->flags & CHANNEL_BLOCKED) {
            if (chanPtr->flags & CHANNEL_NONBLOCKING) {
                return Fail();
            }
            chanPtr->flags &= ~CHANNEL_BLOCKED;
        }
        if (JixGetInput(chanPtr) != 0) {
            return Fail();
        }
        encFlags_ |= chanPtr->inputEncodingFlags & JIX_ENCODING_END;
    }
}

} // namespace

extern "C" {

int Jix_GetsObj(Jix_Channel chan, Jix_Obj *objPtr) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_READABLE) != 0) {
        return -1;
    }
    LineReader reader(chanPtr, objPtr);
    return reader.Run();
}

int Jix_Gets(Jix_Channel chan, Jix_DString *dsPtr) {
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_IncrRefCount(objPtr);
    int charsStored = Jix_GetsObj(chan, objPtr);
    if (charsStored >= 0) {
        int length;
        const char *string = Jix_GetStringFromObj(objPtr, &length);
        Jix_DStringAppend(dsPtr, string, length);
    }
    Jix_DecrRefCount(objPtr);
    return charsStored;
}

} // extern "C"
