/*
 * jixChanInput.cpp --
 *
 *	The input side of channels: filling the input queue from the driver,
 *	end-of-line translation and the end-of-file character, conversion
 *	from the channel's encoding, and the readers built on them: raw bytes
 *	(Jix_Read), characters (Jix_ReadChars) and pushed-back input
 *	(Jix_Ungets). Lines are read in jixChanGets.cpp with the helpers
 *	shared here.
 *
 *	Invariants worth knowing:
 *	- Bytes are consumed from the head buffer of the input queue; a
 *	  consumed buffer is recycled at once. A character whose bytes
 *	  straddle two buffers has its first bytes moved into the front
 *	  padding of the second before it is converted.
 *	- A CR whose meaning depends on the next byte is consumed into a flag:
 *	  in auto mode it becomes LF at once and a following LF is dropped
 *	  (input saw CR); in crlf mode it is held back (input saw CR on the
 *	  byte path, input need NL on the text path) until the next byte or
 *	  the end of file decides.
 *	- Character reading sizes each conversion for the characters still
 *	  wanted, at the bytes per character seen so far, and converts again
 *	  from the saved state only when a piece gave too many.
 *	- No read makes a value longer than ValueLimit(): one that would
 *	  fails with EFBIG. Room for a large value is tried before it is
 *	  taken, so that a want of memory fails the read (ENOMEM) instead of
 *	  stopping the process.
 */

#include "io/jixChanReadInt.h"
#include "io/jixIO.h"
#include "io/jixIOInt.h"
#include "values/jixValueSize.h"
#include "values/jixValues.h"

#include <string.h>

namespace jixio {

void DequeueHead(Channel *chanPtr) {
    ChannelBuffer *bufPtr = chanPtr->inQueueHead;
    chanPtr->inQueueHead = bufPtr->nextPtr;
    if (chanPtr->inQueueHead == nullptr) {
        chanPtr->inQueueTail = nullptr;
    }
    JixRecycleBuffer(chanPtr, bufPtr, 0);
}

void MarkEofCharSeen(Channel *chanPtr) {
    chanPtr->flags |= CHANNEL_EOF | CHANNEL_STICKY_EOF;
    chanPtr->inputEncodingFlags |= JIX_ENCODING_END;
}

/* How many of `avail` bytes lie before the end-of-file character. */
int BytesBeforeEofChar(const Channel *chanPtr, const char *src, int avail,
                       bool *foundPtr) {
    *foundPtr = false;
    if (chanPtr->inEofChar != 0 && avail > 0) {
        const void *p = memchr(src, chanPtr->inEofChar, static_cast<size_t>(avail));
        if (p != nullptr) {
            *foundPtr = true;
            return static_cast<int>(static_cast<const char *>(p) - src);
        }
    }
    return avail;
}

namespace {

/* The longest value a read builds: a value's limit, lower in tests. */
int valueLimit = JIX_MAX_VALUE_LENGTH;

/*
 * Room beyond this much is tried before a value is grown to it: the
 * memory may not have it, and a read that cannot have its room fails
 * instead of stopping the process.
 */
constexpr long long kProbeFrom = 1 << 24;

/* Headers of a value's block and of the allocator, beside the bytes. */
constexpr unsigned kBlockSlack = 64;

/*
 * The most room a value's block may have: a request for more than an
 * int of bytes is refused by the allocator, headers included.
 */
constexpr long long kMaxRoom = INT_MAX - kBlockSlack;

} // namespace

int ValueLimit() { return valueLimit; }

int GrownCapacity(int used, int need) {
    long long want = static_cast<long long>(used) + need;
    long long limit = valueLimit < kMaxRoom ? valueLimit : kMaxRoom;
    if (want > limit) {
        Jix_SetErrno(JIX_EFBIG);
        return -1;
    }
    long long doubled = 2LL * used;
    long long target = (want > doubled ? want : doubled) + 4;
    if (target > limit) {
        target = limit;
    }
    /* Short of memory, settle for less, down to what is needed. */
    while (target > kProbeFrom) {
        char *probe = JixpAlloc(static_cast<unsigned>(target) + kBlockSlack);
        if (probe != nullptr) {
            JixpFree(probe);
            break;
        }
        if (target <= want) {
            Jix_SetErrno(JIX_ENOMEM);
            return -1;
        }
        target = want + (target - want) / 2;
    }
    return static_cast<int>(target);
}

/* Binary channels read lines as if in iso8859-1: a byte is a character. */
int Latin1ToUtf(const char *src, int srcLen, char *dst, int dstLen,
                int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    int room = dstLen - 1, i = 0, o = 0, result = JIX_OK;
    for (; i < srcLen; i++) {
        if (room - o < JIX_UTF_MAX) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        o += Jix_UniCharToUtf(static_cast<unsigned char>(src[i]), dst + o);
    }
    if (dstLen > 0) {
        dst[o] = '\0';
    }
    *srcReadPtr = i;
    *dstWrotePtr = o;
    *dstCharsPtr = i;
    return result;
}

int ConvertInput(Channel *chanPtr, const char *src, int srcLen, int flags,
                 Jix_EncodingState *statePtr, char *dst, int dstLen,
                 int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    if (chanPtr->encoding == nullptr) {
        return Latin1ToUtf(src, srcLen, dst, dstLen, srcReadPtr, dstWrotePtr,
                           dstCharsPtr);
    }
    return Jix_ExternalToUtf(nullptr, chanPtr->encoding, src, srcLen, flags,
                             statePtr, dst, dstLen, srcReadPtr, dstWrotePtr,
                             dstCharsPtr);
}

int NoteDriverRead(Channel *chanPtr, int nread, int want, int errorCode,
                   int *gotPtr) {
    *gotPtr = 0;
    if (nread > 0) {
        *gotPtr = nread > want ? want : nread;
        if (nread < want) {
            chanPtr->flags |= CHANNEL_BLOCKED;
        }
        return 0;
    }
    if (nread == 0) {
        chanPtr->flags |= CHANNEL_EOF;
        chanPtr->inputEncodingFlags |= JIX_ENCODING_END;
        return 0;
    }
    if (errorCode == 0) {
        errorCode = JIX_EINVAL;
    }
    if (errorCode == JIX_EAGAIN) {
        chanPtr->flags |= CHANNEL_BLOCKED;
    }
    Jix_SetErrno(errorCode);
    return errorCode;
}

bool DropStrandedAtEnd(Channel *chanPtr, ChannelBuffer *bufPtr, int pos,
                       int srcLen, int flags) {
    if (!(chanPtr->flags & CHANNEL_EOF) || !(flags & JIX_ENCODING_END) ||
        bufPtr->nextPtr != nullptr || pos + srcLen != bufPtr->nextAdded) {
        return false;
    }
    bufPtr->nextAdded = pos;
    return true;
}

/*
 * The first bytes of a character cut off at the end of a buffer go in
 * front of the next buffer's data, so the character converts whole.
 */
void JoinPartial(Channel *chanPtr, ChannelBuffer *bufPtr, int pos) {
    ChannelBuffer *nextPtr = bufPtr->nextPtr;
    int k = bufPtr->nextAdded - pos;
    if (k <= nextPtr->nextRemoved) {
        nextPtr->nextRemoved -= k;
        memcpy(nextPtr->buf + nextPtr->nextRemoved, bufPtr->buf + pos,
               static_cast<size_t>(k));
    } else {
        int n = CHANBUF_BYTES(nextPtr);
        ChannelBuffer *mergedPtr = JixAllocChannelBuffer(k + n);
        memcpy(mergedPtr->buf + mergedPtr->nextAdded, bufPtr->buf + pos,
               static_cast<size_t>(k));
        memcpy(mergedPtr->buf + mergedPtr->nextAdded + k,
               nextPtr->buf + nextPtr->nextRemoved, static_cast<size_t>(n));
        mergedPtr->nextAdded += k + n;
        mergedPtr->nextPtr = nextPtr->nextPtr;
        bufPtr->nextPtr = mergedPtr;
        if (chanPtr->inQueueTail == nextPtr) {
            chanPtr->inQueueTail = mergedPtr;
        }
        Jix_Free(reinterpret_cast<char *>(nextPtr));
    }
    bufPtr->nextAdded = pos;
}

/* Characters in text, as the string values count them; ASCII is quick. */
int CountChars(const char *p, int n) {
    uint64_t high = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, sizeof(w));
        high |= w;
    }
    for (; i < n; i++) {
        high |= static_cast<unsigned char>(p[i]);
    }
    if ((high & 0x8080808080808080ULL) == 0) {
        return n;
    }
    return Jix_NumUtfChars(p, n);
}

} // namespace jixio

namespace {

using namespace jixio;

/* The head buffer if it holds unread bytes; empty heads are dropped. */
ChannelBuffer *FirstInputBuffer(Channel *chanPtr) {
    ChannelBuffer *bufPtr;
    while ((bufPtr = chanPtr->inQueueHead) != nullptr &&
           CHANBUF_BYTES(bufPtr) == 0 && bufPtr->nextPtr != nullptr) {
        DequeueHead(chanPtr);
    }
    return (bufPtr != nullptr && CHANBUF_BYTES(bufPtr) > 0) ? bufPtr : nullptr;
}

/*
 * Translates raw bytes into dst. Returns the bytes written; *usedPtr
 * gets the bytes consumed (a held CR or a dropped LF is consumed
 * without output).
 */
int TranslateBytes(Channel *chanPtr, char *dst, int dstLen, const char *src,
                   int srcLen, int *usedPtr) {
    int i = 0, o = 0;
    int &flags = chanPtr->flags;
    switch (chanPtr->inputTranslation) {
    case JIX_TRANSLATE_LF:
    case JIX_TRANSLATE_CR: {
        int n = srcLen < dstLen ? srcLen : dstLen;
        memcpy(dst, src, static_cast<size_t>(n));
        if (chanPtr->inputTranslation == JIX_TRANSLATE_CR) {
            for (int k = 0; k < n; k++) {
                if (dst[k] == '\r') {
                    dst[k] = '\n';
                }
            }
        }
        i = o = n;
        break;
    }
    case JIX_TRANSLATE_CRLF:
        if ((flags & kHeldCR) && srcLen > 0 && dstLen > 0) {
            flags &= ~kHeldCR;
            if (src[0] == '\n') {
                i = 1;
            }
            dst[o++] = (i == 1) ? '\n' : '\r';
        }
        while (i < srcLen && o < dstLen) {
            char c = src[i];
            if (c != '\r') {
                dst[o++] = c;
                i++;
            } else if (i + 1 == srcLen) {
                flags |= CHANNEL_INPUT_SAW_CR;
                i++;
                break;
            } else if (src[i + 1] == '\n') {
                dst[o++] = '\n';
                i += 2;
            } else {
                dst[o++] = '\r';
                i++;
            }
        }
        break;
    default: /* auto */
        while (i < srcLen && o < dstLen) {
            char c = src[i++];
            if (c == '\r') {
                dst[o++] = '\n';
                flags |= CHANNEL_INPUT_SAW_CR;
            } else if (c == '\n' && (flags & CHANNEL_INPUT_SAW_CR)) {
                flags &= ~CHANNEL_INPUT_SAW_CR;
            } else {
                flags &= ~CHANNEL_INPUT_SAW_CR;
                dst[o++] = c;
            }
        }
        break;
    }
    *usedPtr = i;
    return o;
}

/* A CR held back in crlf mode is delivered as CR at the end of file. */
bool TakeHeldCR(Channel *chanPtr) {
    if (chanPtr->inputTranslation == JIX_TRANSLATE_CRLF &&
        (chanPtr->flags & kHeldCR)) {
        chanPtr->flags &= ~kHeldCR;
        return true;
    }
    return false;
}

/* Moves translated bytes of the head buffer into dst; returns the count. */
int TakeBytes(Channel *chanPtr, ChannelBuffer *bufPtr, char *dst, int space) {
    const char *src = bufPtr->buf + bufPtr->nextRemoved;
    bool eofChar;
    int avail = BytesBeforeEofChar(chanPtr, src, CHANBUF_BYTES(bufPtr), &eofChar);
    int used;
    int written = TranslateBytes(chanPtr, dst, space, src, avail, &used);
    bufPtr->nextRemoved += used;
    if (eofChar && used == avail) {
        MarkEofCharSeen(chanPtr);
    }
    if (CHANBUF_BYTES(bufPtr) == 0) {
        DequeueHead(chanPtr);
    }
    return written;
}

/* Whether raw input can go from the driver to the reader unchanged. */
inline bool PassesUnchanged(const Channel *chanPtr) {
    return chanPtr->inputTranslation == JIX_TRANSLATE_LF &&
           chanPtr->inEofChar == 0 && !(chanPtr->flags & kHeldCR);
}

/*
 * One driver read straight into dst, with the channel's flags set as
 * JixGetInput sets them: 0 or the POSIX error code.
 */
int ReadDirect(Channel *chanPtr, char *dst, int want, int *gotPtr) {
    *gotPtr = 0;
    if (JixCheckForDeadChannel(nullptr, chanPtr)) {
        return JIX_EINVAL;
    }
    int errorCode = 0;
    int nread = chanPtr->typePtr->inputProc(chanPtr->instanceData, dst, want,
                                            &errorCode);
    return NoteDriverRead(chanPtr, nread, want, errorCode, gotPtr);
}

/*
 * The raw read loop: translated bytes until toRead are delivered, the
 * end of file, or (non-blocking) no more input. -1 on a driver error.
 * With nothing buffered, a request of a whole buffer or more that needs
 * no translation is read by the driver straight into dst.
 */
int DoReadBytes(Channel *chanPtr, char *dst, int toRead) {
    int copied = 0;
    while (copied < toRead) {
        bool eof = (chanPtr->flags & CHANNEL_STICKY_EOF) != 0;
        ChannelBuffer *bufPtr = eof ? nullptr : FirstInputBuffer(chanPtr);
        if (bufPtr != nullptr) {
            copied += TakeBytes(chanPtr, bufPtr, dst + copied, toRead - copied);
            continue;
        }
        if (eof || (chanPtr->flags & CHANNEL_EOF)) {
            if (TakeHeldCR(chanPtr)) {
                dst[copied++] = '\r';
            }
            break;
        }
        if (chanPtr->flags & CHANNEL_BLOCKED) {
            if (chanPtr->flags & CHANNEL_NONBLOCKING) {
                break;
            }
            chanPtr->flags &= ~CHANNEL_BLOCKED;
        }
        int err;
        if (toRead - copied >= chanPtr->bufSize && PassesUnchanged(chanPtr)) {
            int got;
            err = ReadDirect(chanPtr, dst + copied, toRead - copied, &got);
            copied += got;
        } else {
            err = JixGetInput(chanPtr);
        }
        if (err != 0) {
            if (err == JIX_EAGAIN) {
                break;
            }
            return -1;
        }
    }
    if (copied == toRead) {
        chanPtr->flags &= ~CHANNEL_BLOCKED;
    }
    return copied;
}

/* A count asked for up to this much is given room at once. */
constexpr int kEagerChunk = 1 << 20;
/* Unused room beyond this much is given back after a short read. */
constexpr int kGiveBack = 1 << 16;
/* Passes of a long read grow with what was read, up to this much. */
constexpr int kMaxChunk = 1 << 24;

/*
 * How much to reserve for one pass: what is buffered, at least a buffer,
 * and as much again as this read has taken so far, so that a long read
 * needs few passes; a modest count asked for is reserved whole.
 */
int ChunkSize(const Channel *chanPtr, int want, int copied) {
    int chunk = JixBufferedInput(chanPtr);
    if (chunk < chanPtr->bufSize) {
        chunk = chanPtr->bufSize;
    }
    int grown = copied < kMaxChunk ? copied : kMaxChunk;
    if (chunk < grown) {
        chunk = grown;
    }
    if (want >= 0 && want <= kEagerChunk && chunk < want) {
        chunk = want;
    }
    return (want >= 0 && want < chunk) ? want : chunk;
}

/*
 * A value that is full may take no more: the read fails if one more byte
 * is there (EFBIG), and is complete at the end of the data or when a
 * channel that does not block has nothing more now.
 */
int CheckFullValue(Channel *chanPtr) {
    char extra;
    int n = DoReadBytes(chanPtr, &extra, 1);
    if (n > 0) {
        Jix_SetErrno(JIX_EFBIG);
        return -1;
    }
    return n;
}

int ReadBinaryChars(Channel *chanPtr, Jix_Obj *objPtr, int toRead,
                    int appendFlag) {
    int used = 0;
    if (appendFlag) {
        Jix_GetByteArrayFromObj(objPtr, &used);
    }
    int cap = used;
    unsigned char *bytes = Jix_SetByteArrayLength(objPtr, used);
    int copied = 0;
    for (;;) {
        int want = (toRead < 0) ? -1 : toRead - copied;
        if (want == 0) {
            break;
        }
        int chunk = ChunkSize(chanPtr, want, copied);
        int space = ValueLimit() - used;
        if (chunk > space) {
            chunk = space;
        }
        if (chunk <= 0) {
            if (CheckFullValue(chanPtr) < 0) {
                Jix_SetByteArrayLength(objPtr, used);
                return -1;
            }
            break;
        }
        if (used + chunk > cap) {
            int grown = GrownCapacity(used, chunk);
            if (grown < 0) {
                Jix_SetByteArrayLength(objPtr, used);
                return -1;
            }
            cap = grown;
            bytes = Jix_SetByteArrayLength(objPtr, cap);
        }
        int n = DoReadBytes(chanPtr, reinterpret_cast<char *>(bytes) + used, chunk);
        if (n < 0) {
            Jix_SetByteArrayLength(objPtr, used);
            return -1;
        }
        used += n;
        copied += n;
        if (n < chunk) {
            break;
        }
    }
    bytes = Jix_SetByteArrayLength(objPtr, used);
    if (cap - used > kGiveBack && used < cap / 2) {
        /* A short read into a large reservation gives the room back. */
        Jix_SetByteArrayObj(objPtr, bytes, used);
    }
    return copied;
}

/* ------------------------------------------------------------------------
 * Reading characters.
 */

struct TextPiece {
    int outLen;   /* bytes of translated text */
    int consumed; /* bytes of converted text used */
    int chars;    /* characters in the translated text */
};

/* The length of the longest prefix with at most maxChars characters. */
int PrefixOfChars(const char *src, int srcLen, int maxChars) {
    if (maxChars < 0 || srcLen <= maxChars) {
        return srcLen; /* every character takes at least one byte */
    }
    for (int i = 0; i < srcLen; i++) {
        if (IsCharStart(src[i]) && maxChars-- == 0) {
            return i;
        }
    }
    return srcLen;
}

/*
 * Translates converted text in place: dst lies one byte in front of src,
 * so that a held CR can be put before the text. Takes at most maxChars
 * characters (-1: no limit). Runs without CRs are moved whole.
 */
TextPiece TranslateText(Channel *chanPtr, char *dst, const char *src,
                        int srcLen, int maxChars) {
    int i = 0, o = 0;
    int &flags = chanPtr->flags;
    int mode = chanPtr->inputTranslation;
    if (srcLen > 0 && mode == JIX_TRANSLATE_CRLF && (flags & kHeldCR)) {
        flags &= ~kHeldCR;
        if (src[0] == '\n') {
            i = 1;
        }
        dst[o++] = (i == 1) ? '\n' : '\r';
        if (maxChars > 0) {
            maxChars--;
        }
    } else if (srcLen > 0 && mode == JIX_TRANSLATE_AUTO &&
               (flags & CHANNEL_INPUT_SAW_CR)) {
        flags &= ~CHANNEL_INPUT_SAW_CR;
        if (src[0] == '\n') {
            i = 1;
        }
    }
    int n = i + PrefixOfChars(src + i, srcLen - i, maxChars);
    if (mode == JIX_TRANSLATE_LF || mode == JIX_TRANSLATE_CR) {
        memmove(dst + o, src + i, static_cast<size_t>(n - i));
        if (mode == JIX_TRANSLATE_CR) {
            for (char *p = dst + o, *end = dst + o + (n - i); p < end; p++) {
                if (*p == '\r') {
                    *p = '\n';
                }
            }
        }
        o += n - i;
        i = n;
    }
    while (i < n) {
        const void *cr = memchr(src + i, '\r', static_cast<size_t>(n - i));
        int end = cr != nullptr ? static_cast<int>(static_cast<const char *>(cr) - src) : n;
        memmove(dst + o, src + i, static_cast<size_t>(end - i));
        o += end - i;
        i = end;
        if (cr == nullptr) {
            break;
        }
        i++; /* the CR */
        if (mode == JIX_TRANSLATE_AUTO) {
            dst[o++] = '\n';
            if (i == n) {
                flags |= CHANNEL_INPUT_SAW_CR;
            } else if (src[i] == '\n') {
                i++;
            }
        } else if (i == n) {
            flags |= CHANNEL_INPUT_NEED_NL; /* crlf: the next byte decides */
        } else if (src[i] == '\n') {
            dst[o++] = '\n';
            i++;
        } else {
            dst[o++] = '\r';
        }
    }
    return {o, i, CountChars(dst, o)};
}

class TextReader {
  public:
    TextReader(Channel *chanPtr, Jix_Obj *objPtr)
        : chanPtr_(chanPtr), objPtr_(objPtr) {}
    int Read(int toRead, int appendFlag);

  private:
    char *Reserve(int need);
    int ConvertPiece(ChannelBuffer *bufPtr, int want, bool *progressPtr,
                     bool *stalledPtr);

    Channel *chanPtr_;
    Jix_Obj *objPtr_;
    int used_ = 0;
    int cap_ = 0;
    int factor_ = 1024; /* UTF-8 bytes per raw byte, in 1/1024 */
};

/* The text's bytes with room for `need` more, or NULL (error number set). */
char *TextReader::Reserve(int need) {
    if (used_ + static_cast<long long>(need) > cap_) {
        int grown = GrownCapacity(used_, need);
        if (grown < 0) {
            return nullptr;
        }
        cap_ = grown;
        Jix_SetObjLength(objPtr_, cap_);
    }
    return objPtr_->bytes;
}

/*
 * Converts and translates what the head buffer holds, at most `want`
 * characters (-1: all). Returns the characters added, or -1 (error
 * number set) when the text would not fit in a value; *progressPtr says
 * whether anything was used up, *stalledPtr that only the start of a
 * character is left in the buffer.
 */
int TextReader::ConvertPiece(ChannelBuffer *bufPtr, int want,
                             bool *progressPtr, bool *stalledPtr) {
    *stalledPtr = false;
    *progressPtr = true;
    const char *src = bufPtr->buf + bufPtr->nextRemoved;
    bool eofChar;
    int srcLen =
        BytesBeforeEofChar(chanPtr_, src, CHANBUF_BYTES(bufPtr), &eofChar);
    if (srcLen == 0) {
        /* Only the end-of-file character can leave nothing to convert. */
        MarkEofCharSeen(chanPtr_);
        return 0;
    }
    /*
     * Room for the whole piece; with a character limit, room for about
     * that many characters at the bytes per character seen so far, so
     * that text of steady width needs no second conversion.
     */
    long long estimate = static_cast<long long>(srcLen) * factor_ / 1024 +
                         2 * JIX_UTF_MAX + 1;
    if (want >= 0) {
        long long limit = static_cast<long long>(want) * factor_ / 1024 + 1;
        if (limit < JIX_UTF_MAX + 1) {
            limit = JIX_UTF_MAX + 1;
        }
        if (estimate > limit) {
            estimate = limit;
        }
    }
    if (estimate > INT_MAX / 2) {
        estimate = INT_MAX / 2;
    }
    /* The text, one byte in front of it and the NUL stay within a value. */
    long long space = static_cast<long long>(ValueLimit()) - used_ - 1;
    if (estimate > space) {
        estimate = space;
    }
    if (estimate < JIX_UTF_MAX + 1) {
        Jix_SetErrno(JIX_EFBIG); /* not even one more character fits */
        return -1;
    }
    int room = static_cast<int>(estimate);
    char *bytes = Reserve(room + 1);
    if (bytes == nullptr) {
        return -1;
    }
    char *base = bytes + used_;

    Jix_EncodingState savedState = chanPtr_->inputEncodingState;
    int savedEncFlags = chanPtr_->inputEncodingFlags;
    /* Input stops at the end-of-file character: the text before it ends. */
    int convertFlags = savedEncFlags | (eofChar ? JIX_ENCODING_END : 0);
    int savedHeld = chanPtr_->flags & kHeldCR;
    int srcRead, wrote, dstChars;
    int result = ConvertInput(chanPtr_, src, srcLen, convertFlags,
                              &chanPtr_->inputEncodingState, base + 1, room,
                              &srcRead, &wrote, &dstChars);
    chanPtr_->inputEncodingFlags &= ~JIX_ENCODING_START;
    if (srcRead == 0 && wrote == 0) {
        if (result == JIX_CONVERT_MULTIBYTE && eofChar) {
            /*
             * The start of a character just before the end-of-file
             * character: input stops there, so the rest never comes.
             */
            bufPtr->nextRemoved += srcLen;
            MarkEofCharSeen(chanPtr_);
            return 0;
        }
        if (result == JIX_CONVERT_MULTIBYTE &&
            DropStrandedAtEnd(chanPtr_, bufPtr, bufPtr->nextRemoved, srcLen,
                              savedEncFlags)) {
            return 0;
        }
        *progressPtr = false;
        *stalledPtr = (result == JIX_CONVERT_MULTIBYTE);
        return 0;
    }
    if (wrote > srcRead + 1 && srcRead > 0) {
        factor_ = static_cast<int>(static_cast<long long>(wrote) * 1024 / srcRead);
    }
    TextPiece piece = TranslateText(chanPtr_, base, base + 1, wrote, want);
    if (piece.consumed == 0 && wrote > 0) {
        /* Only a held CR fitted: no raw byte is used up. */
        chanPtr_->inputEncodingState = savedState;
        chanPtr_->inputEncodingFlags = savedEncFlags;
        srcRead = 0;
        wrote = 0;
    }
    /*
     * Too many characters: convert again from the saved state into less
     * room, so that the raw bytes consumed match the characters kept.
     */
    for (int tries = 0; piece.consumed < wrote && tries < 8; tries++) {
        chanPtr_->inputEncodingState = savedState;
        chanPtr_->inputEncodingFlags = savedEncFlags;
        chanPtr_->flags = (chanPtr_->flags & ~kHeldCR) | savedHeld;
        int limit = piece.consumed > JIX_UTF_MAX ? piece.consumed : JIX_UTF_MAX;
        ConvertInput(chanPtr_, src, srcLen, convertFlags,
                     &chanPtr_->inputEncodingState, base + 1, limit + 1,
                     &srcRead, &wrote, &dstChars);
        chanPtr_->inputEncodingFlags &= ~JIX_ENCODING_START;
        piece = TranslateText(chanPtr_, base, base + 1, wrote, want);
    }
    if (piece.consumed < wrote) {
        /* A converter that will not stop short: keep all it gave. */
        chanPtr_->inputEncodingState = savedState;
        chanPtr_->inputEncodingFlags = savedEncFlags;
        chanPtr_->flags = (chanPtr_->flags & ~kHeldCR) | savedHeld;
        ConvertInput(chanPtr_, src, srcLen, convertFlags,
                     &chanPtr_->inputEncodingState, base + 1, room, &srcRead,
                     &wrote, &dstChars);
        chanPtr_->inputEncodingFlags &= ~JIX_ENCODING_START;
        piece = TranslateText(chanPtr_, base, base + 1, wrote, -1);
    }
    bufPtr->nextRemoved += srcRead;
    used_ += piece.outLen;
    if (eofChar && srcRead == srcLen) {
        MarkEofCharSeen(chanPtr_);
    }
    if (CHANBUF_BYTES(bufPtr) == 0) {
        DequeueHead(chanPtr_);
    }
    return piece.chars;
}

int TextReader::Read(int toRead, int appendFlag) {
    if (appendFlag) {
        Jix_GetStringFromObj(objPtr_, &used_);
    }
    cap_ = used_;
    Jix_SetObjLength(objPtr_, used_);
    Channel *chanPtr = chanPtr_;
    int chars = 0;
    for (;;) {
        if (toRead >= 0 && chars >= toRead) {
            break;
        }
        bool eof = (chanPtr->flags & CHANNEL_STICKY_EOF) != 0;
        ChannelBuffer *bufPtr = eof ? nullptr : FirstInputBuffer(chanPtr);
        if (bufPtr != nullptr) {
            bool progress, stalled;
            int added = ConvertPiece(bufPtr, toRead < 0 ? -1 : toRead - chars,
                                     &progress, &stalled);
            if (added < 0) {
                Jix_SetObjLength(objPtr_, used_);
                return -1;
            }
            chars += added;
            if (progress) {
                continue;
            }
            if (stalled && bufPtr->nextPtr != nullptr) {
                JoinPartial(chanPtr, bufPtr, bufPtr->nextRemoved);
                continue;
            }
            chanPtr->flags |= CHANNEL_NEED_MORE_DATA;
        }
        if (eof || (chanPtr->flags & CHANNEL_EOF)) {
            if (TakeHeldCR(chanPtr)) {
                char *bytes = Reserve(1);
                if (bytes == nullptr) {
                    Jix_SetObjLength(objPtr_, used_);
                    return -1;
                }
                bytes[used_++] = '\r';
                chars++;
            }
            break;
        }
        if (chanPtr->flags & CHANNEL_BLOCKED) {
            if (chanPtr->flags & CHANNEL_NONBLOCKING) {
                break;
            }
            chanPtr->flags &= ~CHANNEL_BLOCKED;
        }
        int err = JixGetInput(chanPtr);
        if (err != 0) {
            if (err == JIX_EAGAIN) {
                break;
            }
            Jix_SetObjLength(objPtr_, used_);
            return -1;
        }
    }
    Jix_SetObjLength(objPtr_, used_);
    if (toRead >= 0 && chars >= toRead) {
        chanPtr->flags &= ~CHANNEL_BLOCKED;
    }
    return chars;
}

} // namespace

extern "C" {

int JixChannelValueLimit(void) { return ValueLimit(); }

void JixSetChannelValueLimit(int limit) {
    jixio::valueLimit = (limit > 0 && limit < JIX_MAX_VALUE_LENGTH)
                            ? limit
                            : JIX_MAX_VALUE_LENGTH;
}

int JixGetInput(Channel *chanPtr) {
    if (JixCheckForDeadChannel(nullptr, chanPtr)) {
        return JIX_EINVAL;
    }
    ChannelBuffer *bufPtr = chanPtr->inQueueTail;
    if (bufPtr == nullptr || CHANBUF_ROOM(bufPtr) <= 0) {
        bufPtr = chanPtr->saveInBufPtr;
        chanPtr->saveInBufPtr = nullptr;
        if (bufPtr == nullptr) {
            /* A line being looked for keeps its input: memory may run out. */
            bufPtr = JixTryAllocChannelBuffer(chanPtr->bufSize);
            if (bufPtr == nullptr) {
                Jix_SetErrno(JIX_ENOMEM);
                return JIX_ENOMEM;
            }
        }
        bufPtr->nextPtr = nullptr;
        if (chanPtr->inQueueTail == nullptr) {
            chanPtr->inQueueHead = bufPtr;
        } else {
            chanPtr->inQueueTail->nextPtr = bufPtr;
        }
        chanPtr->inQueueTail = bufPtr;
    }
    if (chanPtr->flags & CHANNEL_EOF) {
        return 0;
    }
    int toRead = CHANBUF_ROOM(bufPtr);
    int errorCode = 0;
    int nread = chanPtr->typePtr->inputProc(
        chanPtr->instanceData, bufPtr->buf + bufPtr->nextAdded, toRead,
        &errorCode);
    int got;
    int result = NoteDriverRead(chanPtr, nread, toRead, errorCode, &got);
    bufPtr->nextAdded += got;
    return result;
}

int Jix_Read(Jix_Channel chan, char *bufPtr, int toRead) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_READABLE) != 0) {
        return -1;
    }
    int n = DoReadBytes(chanPtr, bufPtr, toRead < 0 ? 0 : toRead);
    JixUpdateInterest(chanPtr);
    return n;
}

int Jix_ReadChars(Jix_Channel chan, Jix_Obj *objPtr, int toRead,
                  int appendFlag) {
    Channel *chanPtr = JixChannelPtr(chan);
    if (JixCheckChannelErrors(chanPtr, JIX_READABLE) != 0) {
        return -1;
    }
    int n;
    if (chanPtr->encoding == nullptr) {
        n = ReadBinaryChars(chanPtr, objPtr, toRead, appendFlag);
    } else {
        TextReader reader(chanPtr, objPtr);
        n = reader.Read(toRead, appendFlag);
    }
    JixUpdateInterest(chanPtr);
    return n;
}

int Jix_Ungets(Jix_Channel chan, const char *str, int len, int atEnd) {
    Channel *chanPtr = JixChannelPtr(chan);
    int flags = chanPtr->flags;
    if (JixCheckChannelErrors(chanPtr, JIX_READABLE) != 0) {
        return -1;
    }
    chanPtr->flags = flags;
    if (len < 0) {
        len = static_cast<int>(strlen(str));
    }
    if (!(chanPtr->flags & CHANNEL_STICKY_EOF)) {
        chanPtr->flags &= ~(CHANNEL_BLOCKED | CHANNEL_EOF);
        ChannelBuffer *bufPtr = JixAllocChannelBuffer(len);
        memcpy(bufPtr->buf + bufPtr->nextAdded, str, static_cast<size_t>(len));
        bufPtr->nextAdded += len;
        if (chanPtr->inQueueHead == nullptr) {
            chanPtr->inQueueHead = chanPtr->inQueueTail = bufPtr;
        } else if (atEnd) {
            chanPtr->inQueueTail->nextPtr = bufPtr;
            chanPtr->inQueueTail = bufPtr;
        } else {
            bufPtr->nextPtr = chanPtr->inQueueHead;
            chanPtr->inQueueHead = bufPtr;
        }
    }
    JixUpdateInterest(chanPtr);
    return len;
}

} // extern "C"
