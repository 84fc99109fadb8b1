/*
 * jixEncodingInt.h --
 *
 *	Private to the io folder: the encoding record behind a Jix_Encoding,
 *	which the channel files read for their plain-ASCII shortcuts, and the
 *	ASCII scan they share with the converters (the rest of the core calls
 *	the public conversion functions only). Channels convert through
 *	Jix_ExternalToUtf and Jix_UtfToExternal, so every encoding the
 *	registry can produce works on channels unchanged.
 */

#ifndef JIX_ENCODING_INT_H
#define JIX_ENCODING_INT_H

#include "io/jixIO.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Length of an external string up to its terminator. */
typedef int(Jix_EncodingLengthProc)(const char *src);

typedef struct Encoding {
    char *name; /* owned copy */
    Jix_EncodingConvertProc *toUtfProc;
    Jix_EncodingConvertProc *fromUtfProc;
    Jix_EncodingFreeProc *freeProc;
    int nullSize;
    ClientData clientData;
    Jix_EncodingLengthProc *lengthProc;
    int refCount;
    Jix_HashEntry *hPtr; /* NULL once a newer one took the name */
    /*
     * Nonzero when each byte 0x01-0x7F converts to itself, one byte one
     * character, whatever came before: readers may then take plain ASCII
     * input without calling the converter.
     */
    int keepsAscii;
    /* Nonzero when well-formed UTF-8 of the BMP converts to itself too. */
    int keepsUtf8;
    /* Nonzero when characters 0x01-0x7F are written as those bytes. */
    int keepsAsciiOut;
} Encoding;


/*
 * Jix_ExternalToUtfDString (toUtf nonzero) or Jix_UtfToExternalDString for
 * commands: JIX_ERROR, with "max size for a Jix value (N bytes) exceeded"
 * and the dynamic string freed, when the output would be longer than a
 * value may be.
 */
int JixConvertToDStringChecked(Jix_Interp *interp, Jix_Encoding encoding,
                               const char *src, int srcLen, int toUtf,
                               Jix_DString *dsPtr);

#ifdef __cplusplus
}

/*
 * The length of the run of plain ASCII (0x01-0x7F) that the n bytes at
 * src start with, eight bytes a step: the text every encoding that keeps
 * ASCII may take or give as it stands.
 */
inline int JixPlainAsciiPrefix(const char *src, long n) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, src + i, sizeof(w));
        if (((w | (w - kOnes)) & kHighs) != 0) {
            break;
        }
    }
    while (i < n && static_cast<unsigned char>(src[i]) - 1u < 0x7Fu) {
        i++;
    }
    return static_cast<int>(i);
}
#endif

#endif /* JIX_ENCODING_INT_H */
