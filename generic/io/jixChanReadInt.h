/*
 * jixChanReadInt.h --
 *
 *	Helpers that the readers of a channel's input share: the character
 *	reader (jixChanInput.cpp) and the line reader (jixChanGets.cpp). C++
 *	only, and not exported.
 */

#ifndef JIX_CHAN_READ_INT_H
#define JIX_CHAN_READ_INT_H

#include "io/jixIOInt.h"

namespace jixio {

/* A CR consumed but not yet delivered (crlf), or LF to drop (auto). */
constexpr int kHeldCR = CHANNEL_INPUT_SAW_CR | CHANNEL_INPUT_NEED_NL;

/* Raw bytes converted at a time while looking for a line end. */
constexpr int kLinePiece = 30;

inline bool IsCharStart(char c) { return (c & 0xC0) != 0x80; }

/* Takes the head buffer off the input queue and recycles it. */
void DequeueHead(Channel *chanPtr);

/* End of file and sticky end of file: the end-of-file character. */
void MarkEofCharSeen(Channel *chanPtr);

/* How many of `avail` bytes lie before the end-of-file character. */
int BytesBeforeEofChar(const Channel *chanPtr, const char *src, int avail,
                       bool *foundPtr);

/*
 * The longest text or byte array a read may build. A read that would
 * make its value longer fails with EFBIG, never wraps a length.
 */
int ValueLimit();

/*
 * Room for a value's text or bytes that grows geometrically: a capacity
 * of at least used + need within ValueLimit(), or -1 with the error
 * number set: EFBIG beyond the limit, ENOMEM when the memory for a large
 * value cannot be had.
 */
int GrownCapacity(int used, int need);

/* Raw input to UTF-8: the channel's encoding, or a byte per character. */
int ConvertInput(Channel *chanPtr, const char *src, int srcLen, int flags,
                 Jix_EncodingState *statePtr, char *dst, int dstLen,
                 int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr);

/* Moves a character cut off at a buffer's end in front of the next one. */
void JoinPartial(Channel *chanPtr, ChannelBuffer *bufPtr, int pos);

/*
 * What the driver's input procedure answered for `want` bytes: a short
 * read leaves the channel blocked, none at all marks the end of the data
 * (and the encoder's end flag); a failure returns its error code, also
 * left in errno. *gotPtr: the bytes delivered.
 */
int NoteDriverRead(Channel *chanPtr, int nread, int want, int errorCode,
                   int *gotPtr);

/*
 * Drops the start of a character left at the very end of the data: the
 * driver has reported the end, the conversion had the end flag and the
 * bytes fill the last buffer up, so they can never become a character.
 * Without this the channel would wait for the rest forever and never
 * reach its end. True when the bytes were dropped.
 */
bool DropStrandedAtEnd(Channel *chanPtr, ChannelBuffer *bufPtr, int pos,
                       int srcLen, int flags);

/* Characters in text, as string values count them. */
int CountChars(const char *p, int n);

} // namespace jixio

#endif /* JIX_CHAN_READ_INT_H */
