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
 *
 *	The common line needs none of that: one that lies wholly in the head
 *	buffer and whose raw bytes are already its text (see TakePlainLine)
 *	is copied into the value in one piece.
 */

#include "io/jixChanReadInt.h"
#include "io/jixEncodingInt.h"
#include "io/jixIOInt.h"
#include "values/jixValues.h"

#include <string.h>

namespace {

using namespace jixio;

void CompactInput(Channel *chanPtr);

class LineReader {
  public:
    LineReader(Channel *chanPtr, Jix_Obj *objPtr)
        : chanPtr_(chanPtr), objPtr_(objPtr) {}
    int Run();

  private:
    enum Search { kFound, kMore, kCrAtEnd };
    /* What converting the next piece came to. */
    enum Step { kConverted, kNoInput, kTooLong };

    Search SearchEol(int *eolStartPtr, int *eolEndPtr);
    Step ConvertNext();
    bool Lookahead();
    int Finish(int eolStart, int eolEnd, bool sawCR);
    int FinishAtEof();
    int Fail(int errorCode);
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

/* The value's bytes with room for `need` more, or NULL (error number set). */
char *LineReader::Reserve(int need) {
    if (dstEnd_ + static_cast<long long>(need) > cap_) {
        int grown = GrownCapacity(dstEnd_, need);
        if (grown < 0) {
            return nullptr;
        }
        cap_ = grown;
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

/*
 * Converts the next piece: kNoInput when nothing buffered could be used,
 * kTooLong (error number set) when the line would not fit in a value.
 */
LineReader::Step LineReader::ConvertNext() {
    for (;;) {
        if (bufPtr_ == nullptr) {
            bufPtr_ = chanPtr_->inQueueHead;
            if (bufPtr_ == nullptr) {
                return kNoInput;
            }
            pos_ = bufPtr_->nextRemoved;
        }
        if (pos_ < bufPtr_->nextAdded) {
            break;
        }
        if (bufPtr_->nextPtr == nullptr) {
            return kNoInput;
        }
        bufPtr_ = bufPtr_->nextPtr;
        pos_ = bufPtr_->nextRemoved;
    }
    if (eofHit_) {
        return kNoInput;
    }
    const char *src = bufPtr_->buf + pos_;
    int avail = bufPtr_->nextAdded - pos_;
    int srcLen = avail < pieceLimit_ ? avail : pieceLimit_;
    /*
     * The piece's text (at most JIX_UTF_MAX bytes for a raw byte) and the
     * conversion's slack stay within a value: a line that would not fit
     * fails instead of growing its value past the limit.
     */
    constexpr int kSlack = 1 + 4;
    long long space = static_cast<long long>(ValueLimit()) - dstEnd_ - kSlack;
    bool cut = false;
    if (static_cast<long long>(srcLen) * JIX_UTF_MAX > space) {
        srcLen = space > 0 ? static_cast<int>(space / JIX_UTF_MAX) : 0;
        cut = true;
        if (srcLen == 0) {
            Jix_SetErrno(JIX_EFBIG);
            return kTooLong;
        }
    }
    bool eofChar;
    srcLen = BytesBeforeEofChar(chanPtr_, src, srcLen, &eofChar);
    if (eofChar && srcLen == 0) {
        eofHit_ = true;
        MarkEofCharSeen(chanPtr_);
        return kNoInput;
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

    int need = srcLen * JIX_UTF_MAX + kSlack;
    char *bytes = Reserve(need);
    if (bytes == nullptr) {
        return kTooLong;
    }
    char *dst = bytes + dstEnd_;
    int srcRead, wrote, dstChars;
    int result = ConvertInput(chanPtr_, src, srcLen, flags, &state_, dst, need,
                              &srcRead, &wrote, &dstChars);
    encFlags_ &= ~JIX_ENCODING_START;
    pieceVerbatim_ = (srcRead == wrote && srcRead == srcLen &&
                      memcmp(src, dst, static_cast<size_t>(wrote)) == 0);
    pos_ += srcRead;
    dstEnd_ += wrote;
    if (eofChar && srcRead == srcLen) {
        /* The channel learns of it once a line takes the text up to it. */
        eofHit_ = true;
        encFlags_ |= JIX_ENCODING_END;
    }
    if (srcRead > 0 || wrote > 0) {
        pieceLimit_ = kLinePiece;
        return kConverted;
    }
    if (result == JIX_CONVERT_MULTIBYTE && eofChar) {
        /*
         * The start of a character just before the end-of-file
         * character: input stops there, so the rest never comes.
         */
        pos_ += srcLen;
        eofHit_ = true;
        encFlags_ |= JIX_ENCODING_END;
        return kConverted;
    }
    if (result == JIX_CONVERT_MULTIBYTE) {
        if (cut) {
            Jix_SetErrno(JIX_EFBIG); /* no room left for the character */
            return kTooLong;
        }
        if (srcLen < avail) {
            /* The character goes on in this buffer: take it all next. */
            pieceLimit_ = avail;
            return kConverted;
        }
        if (bufPtr_->nextPtr != nullptr) {
            JoinPartial(chanPtr_, bufPtr_, pos_);
            bufPtr_ = bufPtr_->nextPtr;
            pos_ = bufPtr_->nextRemoved;
            return kConverted;
        }
        if (DropStrandedAtEnd(chanPtr_, bufPtr_, pos_, srcLen, flags)) {
            return kConverted;
        }
    }
    return kNoInput;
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
    /* The tail is full, so what comes goes into a buffer of its own. */
    int err = JixGetInput(chanPtr_);
    if (wasBlocking) {
        blockModeProc(chanPtr_->instanceData, JIX_MODE_BLOCKING);
    }
    encFlags_ |= chanPtr_->inputEncodingFlags & JIX_ENCODING_END;
    ChannelBuffer *newTailPtr = chanPtr_->inQueueTail;
    return err == 0 && newTailPtr != tailPtr && CHANBUF_BYTES(newTailPtr) > 0;
}

/*
 * Where the raw input of the text up to eolEnd ends, and the state there.
 * A piece whose text is not its bytes is converted again a character at
 * a time, with the rest of the piece in view and its flags, so that each
 * character is read as the whole piece read it: whether a byte stands
 * alone or starts a longer character can depend on the bytes after it,
 * so a conversion cut short could read it otherwise.
 */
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
    const char *src = pieceBuf_->buf + piecePos_;
    Jix_EncodingState state = pieceState_;
    int flags = pieceFlags_;
    int read = 0, wrote = 0;
    /* Room for one character and the NUL: each call converts one. */
    char one[JIX_UTF_MAX + 1];
    while (wrote < target && read < pieceLen_) {
        int r, w, c;
        ConvertInput(chanPtr_, src + read, pieceLen_ - read, flags, &state, one,
                     static_cast<int>(sizeof(one)), &r, &w, &c);
        flags &= ~JIX_ENCODING_START;
        if (r == 0 && w == 0) {
            break;
        }
        read += r;
        wrote += w;
    }
    *posPtr = piecePos_ + read;
    *statePtr = state;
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
void LineReader::Compact() { CompactInput(chanPtr_); }

void CompactInput(Channel *chanPtr) {
    ChannelBuffer *headPtr = chanPtr->inQueueHead;
    while (headPtr != nullptr && headPtr->nextPtr != nullptr &&
           CHANBUF_ROOM(headPtr) >= CHANBUF_BYTES(headPtr->nextPtr)) {
        ChannelBuffer *nextPtr = headPtr->nextPtr;
        int n = CHANBUF_BYTES(nextPtr);
        memcpy(headPtr->buf + headPtr->nextAdded,
               nextPtr->buf + nextPtr->nextRemoved, static_cast<size_t>(n));
        headPtr->nextAdded += n;
        headPtr->nextPtr = nextPtr->nextPtr;
        if (chanPtr->inQueueTail == nextPtr) {
            chanPtr->inQueueTail = headPtr;
        }
        JixRecycleBuffer(chanPtr, nextPtr, 0);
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
    if (eofHit_ && eolEnd >= dstEnd_) {
        MarkEofCharSeen(chanPtr_);
    }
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
    /*
     * No text at all: what was used up (a dropped LF) stays consumed.
     * Nothing failed, so no earlier error number may read as the cause.
     */
    Finish(dstEnd_, dstEnd_, false);
    Jix_SetObjLength(objPtr_, oldLength_);
    Jix_SetErrno(0);
    return -1;
}

/*
 * No line now: the value and the input stay as they were. The error
 * number is the failure's, or 0 when the input merely is not there yet.
 * A failure other than waiting for input leaves the channel not blocked,
 * so that callers see it as one whatever an earlier short read said; a
 * line too long for a value needs no more data to be read otherwise.
 */
int LineReader::Fail(int errorCode) {
    Jix_SetObjLength(objPtr_, oldLength_);
    if (errorCode != 0 && errorCode != JIX_EAGAIN) {
        chanPtr_->flags &= ~CHANNEL_BLOCKED;
    }
    if (errorCode != JIX_EFBIG) {
        chanPtr_->flags |= CHANNEL_NEED_MORE_DATA;
    }
    JixUpdateInterest(chanPtr_);
    Jix_SetErrno(errorCode);
    return -1;
}

int LineReader::Run() {
    Channel *chanPtr = chanPtr_;
    Jix_GetStringFromObj(objPtr_, &oldLength_);
    cap_ = dstEnd_ = lineStart_ = searchPos_ = oldLength_;
    if (chanPtr->inputTranslation == JIX_TRANSLATE_CRLF &&
        (chanPtr->flags & kHeldCR)) {
        /* A CR held back by an earlier read starts the text. */
        char *bytes = Reserve(1);
        if (bytes == nullptr) {
            return Fail(Jix_GetErrno());
        }
        bytes[dstEnd_++] = '\r';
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
        Step step = ConvertNext();
        if (step == kConverted) {
            continue;
        }
        if (step == kTooLong) {
            return Fail(Jix_GetErrno());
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
                return Fail(0);
            }
            chanPtr->flags &= ~CHANNEL_BLOCKED;
        }
        int err = JixGetInput(chanPtr);
        if (err != 0) {
            return Fail(err);
        }
        encFlags_ |= chanPtr->inputEncodingFlags & JIX_ENCODING_END;
    }
}

/* ------------------------------------------------------------------------
 * The common line, taken without the general reader: wholly inside the
 * head buffer, ending in LF (lf, auto) or CR LF (auto, crlf), without
 * NUL, the end-of-file character or (auto) another CR, and either plain
 * ASCII in an encoding that keeps ASCII or well-formed UTF-8 in utf-8.
 * Its bytes are then its text.
 */

constexpr int kNotPlain = -2;
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

/*
 * Bits 0x80 of the result are set in some byte when a byte of w is 0 or
 * above 0x7F, or equals a byte of one of the kStops patterns. The test
 * is exact for "some byte", so results of several words can be or-ed.
 */
template <int kStops>
inline uint64_t Flaws(uint64_t w, uint64_t pattern1, uint64_t pattern2) {
    uint64_t flaws = w | (w - kOnes);
    if (kStops >= 1) {
        uint64_t x1 = w ^ pattern1;
        flaws |= (x1 - kOnes) & ~x1;
    }
    if (kStops >= 2) {
        uint64_t x2 = w ^ pattern2;
        flaws |= (x2 - kOnes) & ~x2;
    }
    return flaws;
}

template <int kStops>
bool IsPlainAsciiWith(const char *p, int n, unsigned char stop1,
                      unsigned char stop2) {
    if (n < 8) {
        for (int i = 0; i < n; i++) {
            auto c = static_cast<unsigned char>(p[i]);
            if (c - 1u >= 0x7Fu || c == stop1 || c == stop2) {
                return false;
            }
        }
        return true;
    }
    const uint64_t pattern1 = kOnes * stop1, pattern2 = kOnes * stop2;
    uint64_t flaws = 0, w;
    for (int i = 0; i + 8 < n; i += 8) {
        memcpy(&w, p + i, sizeof(w));
        flaws |= Flaws<kStops>(w, pattern1, pattern2);
    }
    /* The last eight bytes, overlapping what was seen: no byte loop. */
    memcpy(&w, p + n - 8, sizeof(w));
    flaws |= Flaws<kStops>(w, pattern1, pattern2);
    return (flaws & kHighs) == 0;
}

/* Every byte in 0x01-0x7F and neither stop byte (0: none). */
inline bool IsPlainAscii(const char *p, int n, unsigned char stop1,
                         unsigned char stop2) {
    if (stop1 == 0) {
        stop1 = stop2;
        stop2 = 0;
    }
    if (stop1 == 0) {
        return IsPlainAsciiWith<0>(p, n, 0, 0);
    }
    return stop2 == 0 ? IsPlainAsciiWith<1>(p, n, stop1, 0)
                      : IsPlainAsciiWith<2>(p, n, stop1, stop2);
}

/*
 * The characters of text that is well-formed UTF-8 of the BMP in its
 * shortest form, with no NUL and neither stop byte: text the utf-8
 * converter gives back unchanged. -1 for any other text.
 */
int CountSameUtf8(const char *text, int n, unsigned char stop1,
                  unsigned char stop2) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + n;
    int chars = 0;
    auto trail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    for (; p < end; chars++) {
        unsigned char b = *p;
        if (b < 0x80) {
            if (b == 0 || b == stop1 || b == stop2) {
                return -1;
            }
            p++;
        } else if (b >= 0xC2 && b < 0xE0) {
            if (end - p < 2 || !trail(p[1])) {
                return -1;
            }
            p += 2;
        } else if (b >= 0xE0 && b < 0xF0) {
            if (end - p < 3 || !trail(p[1]) || !trail(p[2]) ||
                (b == 0xE0 && p[1] < 0xA0)) {
                return -1;
            }
            p += 3;
        } else {
            return -1;
        }
    }
    return chars;
}

/* Whether input bytes 0x01-0x7F are taken as they are. */
inline bool KeepsAsciiInput(const Channel *chanPtr) {
    if (chanPtr->encoding == nullptr) {
        return true; /* binary: a byte per character */
    }
    return reinterpret_cast<const Encoding *>(chanPtr->encoding)->keepsAscii &&
           chanPtr->inputEncodingState == 0;
}

/*
 * Text just made of one-byte characters: its count is its length, noted
 * the way the string value itself notes it (no character array).
 */
using jixobj::NoteOneByteChars;

/* The characters stored, or kNotPlain (nothing changed). */
int TakePlainLine(Channel *chanPtr, Jix_Obj *objPtr) {
    const int mode = chanPtr->inputTranslation;
    if (mode == JIX_TRANSLATE_CR ||
        (chanPtr->flags & (kHeldCR | CHANNEL_STICKY_EOF)) ||
        chanPtr->inEofChar == '\n' || chanPtr->inEofChar == '\r' ||
        !KeepsAsciiInput(chanPtr)) {
        return kNotPlain;
    }
    ChannelBuffer *bufPtr = chanPtr->inQueueHead;
    if (bufPtr == nullptr) {
        return kNotPlain;
    }
    const char *start = bufPtr->buf + bufPtr->nextRemoved;
    const void *eol = memchr(start, '\n', static_cast<size_t>(CHANBUF_BYTES(bufPtr)));
    if (eol == nullptr) {
        return kNotPlain;
    }
    const int lf = static_cast<int>(static_cast<const char *>(eol) - start);
    int n = lf;
    if (mode != JIX_TRANSLATE_LF && lf > 0 && start[lf - 1] == '\r') {
        n = lf - 1; /* CR LF ends the line in auto and crlf */
    } else if (mode == JIX_TRANSLATE_CRLF) {
        return kNotPlain; /* a lone LF is text there */
    }
    /* In auto mode a CR inside would end the line; elsewhere it is text. */
    const unsigned char cr = mode == JIX_TRANSLATE_AUTO ? '\r' : 0;
    const auto eofChar = static_cast<unsigned char>(chanPtr->inEofChar);
    int chars = n;
    if (!IsPlainAscii(start, n, cr, eofChar)) {
        /* An end-of-file byte above 0x7F could hide inside a sequence. */
        const auto *encodingPtr = reinterpret_cast<const Encoding *>(chanPtr->encoding);
        if (encodingPtr == nullptr || !encodingPtr->keepsUtf8 || eofChar >= 0x80 ||
            (chars = CountSameUtf8(start, n, cr, eofChar)) < 0) {
            return kNotPlain;
        }
    }
    int oldLength;
    Jix_GetStringFromObj(objPtr, &oldLength);
    if (n > ValueLimit() - oldLength) {
        return kNotPlain; /* the general reader reports it */
    }
    Jix_SetObjLength(objPtr, oldLength + n);
    memcpy(objPtr->bytes + oldLength, start, static_cast<size_t>(n));
    if (oldLength == 0 && chars == n) {
        NoteOneByteChars(objPtr);
    }
    bufPtr->nextRemoved += lf + 1;
    if (CHANBUF_BYTES(bufPtr) == 0) {
        DequeueHead(chanPtr);
    }
    chanPtr->inputEncodingFlags &= ~JIX_ENCODING_START;
    chanPtr->flags &= ~(kHeldCR | CHANNEL_BLOCKED);
    if (chanPtr->inQueueHead != nullptr && chanPtr->inQueueHead->nextPtr != nullptr) {
        CompactInput(chanPtr);
    }
    JixUpdateInterest(chanPtr);
    return chars;
}

} // namespace

extern "C" {

int Jix_GetsObj(Jix_Channel chan, Jix_Obj *objPtr) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_READABLE) != 0) {
        return -1;
    }
    int plain = TakePlainLine(chanPtr, objPtr);
    if (plain != kNotPlain) {
        return plain;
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
