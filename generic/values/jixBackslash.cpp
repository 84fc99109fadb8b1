/*
 * jixBackslash.cpp --
 *
 *	Backslash sequences: the character that a sequence such as \n, \x41,
 *	\u00e9 or \123 stands for and how many bytes it takes. Script words,
 *	list elements, compiled literals and `subst` all decode them here.
 *	Every scan is bounded by an explicit end (or the text's NUL), so a
 *	range of a longer buffer is never read past.
 */

#include "values/jixValues.h"

namespace {

/* Value + 1 of each hexadecimal digit, 0 for other bytes. */
constexpr auto kHexDigit = JixByteTable([](int c) -> unsigned char {
    if (c >= '0' && c <= '9') return (unsigned char)(c - '0' + 1);
    if (c >= 'a' && c <= 'f') return (unsigned char)(c - 'a' + 11);
    if (c >= 'A' && c <= 'F') return (unsigned char)(c - 'A' + 11);
    return 0;
});

/* The one-letter escapes and the characters they stand for. */
constexpr auto kSimpleEscape = JixByteTable([](int c) -> unsigned char {
    switch (c) {
    case 'a': return 0x07;
    case 'b': return 0x08;
    case 'f': return 0x0C;
    case 'n': return 0x0A;
    case 'r': return 0x0D;
    case 't': return 0x09;
    case 'v': return 0x0B;
    default: return 0;
    }
});

inline int HexValue(char c) { return kHexDigit[(unsigned char)c] - 1; }
inline bool IsHex(char c) { return kHexDigit[(unsigned char)c] != 0; }
inline bool IsOctal(char c) { return c >= '0' && c <= '7'; }


/* ------------------------------------------------------------------------
 * Backslash sequences and characters, bounded by `end` (nullptr: the text
 * is NUL-terminated).
 */

inline bool Avail(const char *p, const char *end) {
    return end == nullptr || p < end;
}

/* The value of the sequence at src (a backslash); *readPtr its length. */
int BackslashValue(const char *src, const char *end, int *readPtr) {
    const char *p = src + 1;
    if (!Avail(p, end) || *p == '\0') {
        *readPtr = 1;
        return '\\';
    }
    unsigned char c = (unsigned char)*p++;
    int value;
    if (kSimpleEscape[c] != 0) {
        value = kSimpleEscape[c];
    } else if (c == 'x') {
        if (Avail(p, end) && IsHex(*p)) {
            /* Digits are read as strtoul reads them, which includes an
             * optional 0x prefix; the value keeps its low 8 bits whatever
             * the width of a long. */
            if (p[0] == '0' && Avail(p + 1, end) && (p[1] == 'x' || p[1] == 'X') &&
                Avail(p + 2, end) && IsHex(p[2])) {
                p += 2;
            }
            unsigned int v = 0;
            for (; Avail(p, end) && IsHex(*p); p++) {
                v = (v << 4) | (unsigned int)HexValue(*p);
            }
            value = (int)(v & 0xFF);
        } else {
            value = 'x';
        }
    } else if (c == 'u') {
        int v = 0, digits = 0;
        for (; digits < 4 && Avail(p, end) && IsHex(*p); digits++, p++) {
            v = (v << 4) | HexValue(*p);
        }
        value = digits > 0 ? v : 'u';
    } else if (c == '\n') {
        while (Avail(p, end) && (*p == ' ' || *p == '\t')) {
            p++;
        }
        value = ' ';
    } else if (IsOctal((char)c)) {
        int v = c - '0';
        for (int digits = 1; digits < 3 && Avail(p, end) && IsOctal(*p); digits++, p++) {
            v = (v << 3) | (*p - '0');
        }
        value = v & 0xFF;
    } else {
        Jix_UniChar ch;
        p = src + 1 + JixUtfDecodeBounded(src + 1, end, &ch);
        value = ch;
    }
    *readPtr = (int)(p - src);
    return value;
}

int Backslash(const char *src, const char *end, int *readPtr, char *dst) {
    int length;
    int value = BackslashValue(src, end, &length);
    if (readPtr != nullptr) {
        *readPtr = length;
    }
    char buf[JIX_UTF_MAX];
    int count;
    if (value > 0 && value < 0x80) {
        buf[0] = (char)value;
        count = 1;
    } else {
        count = Jix_UniCharToUtf(value, buf);
    }
    if (dst != nullptr) {
        memcpy(dst, buf, (size_t)count);
    }
    return count;
}

} // namespace

extern "C" {

int Jix_UtfBackslash(const char *src, int *readPtr, char *dst) {
    return Backslash(src, nullptr, readPtr, dst);
}

int JixUtfBackslashN(const char *src, int numBytes, int *readPtr, char *dst) {
    return Backslash(src, numBytes < 0 ? nullptr : src + numBytes, readPtr,
                     dst);
}

} // extern "C"
