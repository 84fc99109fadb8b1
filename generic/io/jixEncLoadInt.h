/*
 * jixEncLoadInt.h --
 *
 *	Private to the encoding sources: the loaders that turn the text of an
 *	encoding file into a registered encoding, and the table data that
 *	escape-driven encodings borrow from their table sub-encodings.
 */

#ifndef JIX_ENC_LOAD_INT_H
#define JIX_ENC_LOAD_INT_H

#include "io/jixEncodingInt.h"

#include <string.h>

#include <cstdint>
#include <string_view>

/* Client data of a table encoding ("S", "D" or "M" files). */
struct TableEncodingData {
    int fallback;              /* external code for unmapped characters */
    char prefixBytes[256];     /* byte b starts a two-byte character */
    unsigned short **toUnicode;   /* [first byte][second byte] */
    unsigned short **fromUnicode; /* [high byte][low byte] */
    bool keepsAscii; /* bytes 0x01-0x7F are the characters themselves */
};

/*
 * Decodes the character at `p` with a table: returns the bytes it takes
 * (1 or 2), or JIX_CONVERT_MULTIBYTE when its second byte is missing, or
 * JIX_CONVERT_SYNTAX for an unmapped byte under stop-on-error (without
 * it, an unmapped byte stands for itself).
 */
inline int JixTableDecode(const TableEncodingData *tablePtr,
                          const unsigned char *p, const unsigned char *end,
                          int flags, Jix_UniChar *chPtr) {
    unsigned char byte = *p;
    int length = 1;
    if (tablePtr->prefixBytes[byte]) {
        if (p + 1 >= end) {
            return JIX_CONVERT_MULTIBYTE;
        }
        *chPtr = tablePtr->toUnicode[byte][p[1]];
        length = 2;
    } else {
        *chPtr = tablePtr->toUnicode[0][byte];
    }
    if (*chPtr == 0 && byte != 0) {
        if (flags & JIX_ENCODING_STOPONERROR) {
            return JIX_CONVERT_SYNTAX;
        }
        *chPtr = byte;
        length = 1;
    }
    return length;
}

/*
 * Each takes the file's text after the type line and returns the new
 * encoding with one reference, or NULL when the text is malformed.
 */
Jix_Encoding JixLoadTableEncoding(const char *name, char type,
                                  std::string_view body);
Jix_Encoding JixLoadEscapeEncoding(const char *name, std::string_view body);

/* The table data of a table encoding, NULL for any other encoding. */
const TableEncodingData *JixTableEncodingData(Jix_Encoding encoding);

/*
 * True while an escape encoding fetches its sub-tables: the file loader
 * then refuses escape files, so no file can load itself endlessly.
 */
bool JixEscapeLoadInProgress();

/* Frees the client data of every registered escape encoding, first. */
void JixReleaseEscapeEncodings(Jix_HashTable *tablePtr);

/* Splits off the next line (without its newline) from `rest`. */
inline std::string_view JixNextLine(std::string_view &rest) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

/* Reads one UTF-8 character of at most `avail` bytes, never past them. */
int JixReadUtfCharSlow(const char *src, int avail, Jix_UniChar *chPtr);
inline int JixReadUtfChar(const char *src, int avail, Jix_UniChar *chPtr) {
    auto byte = static_cast<unsigned char>(*src);
    if (byte < 0x80) {
        *chPtr = byte;
        return 1;
    }
    return JixReadUtfCharSlow(src, avail, chPtr);
}

/* Writes one character in UTF-8; ASCII (but NUL) is one plain byte. */
inline int JixPutUtf(Jix_UniChar ch, char *dst) {
    if (ch - 1u < 0x7Fu) {
        *dst = static_cast<char>(ch);
        return 1;
    }
    return Jix_UniCharToUtf(ch, dst);
}

/*
 * Copies the run of plain ASCII (0x01-0x7F) at src as the converters
 * would one character at a time, each needing JIX_UTF_MAX bytes of room
 * before it is written. Returns the bytes (and characters) copied.
 */
inline int JixCopyPlainAscii(const char *src, const char *srcEnd, char *dst,
                             const char *dstEnd) {
    long n = srcEnd - src;
    long room = (dstEnd - dst) - (JIX_UTF_MAX - 1);
    if (n > room) {
        n = room;
    }
    int length = n > 0 ? JixPlainAsciiPrefix(src, n) : 0;
    memcpy(dst, src, static_cast<size_t>(length));
    return length;
}

/* Whether the byte is plain ASCII, the start of such a run. */
inline bool JixIsPlainAscii(char c) {
    return static_cast<unsigned char>(c) - 1u < 0x7Fu;
}

/* True when the source ends inside a character and more may follow. */
inline bool JixUtfWaitsForMore(const char *src, const char *srcEnd, int flags) {
    long avail = srcEnd - src;
    return !(flags & JIX_ENCODING_END) && avail < JIX_UTF_MAX &&
           static_cast<unsigned char>(*src) >= 0x80 &&
           !Jix_UtfCharComplete(src, static_cast<int>(avail));
}

#endif /* JIX_ENC_LOAD_INT_H */
