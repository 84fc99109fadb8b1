/*
 * jixUtf.cpp --
 *
 *	Text in the core is UTF-8 restricted to 16-bit code points, with U+0000
 *	written as 0xC0 0x80 so that encoded text never holds a zero byte. This
 *	file owns the encoding, the routines that step through it, the
 *	conversions to and from arrays of Jix_UniChar, comparison, in-place
 *	case conversion and the character classes.
 *
 *	Decoding is lenient and never fails: a byte that does not start a
 *	complete sequence is one character whose code point is the byte itself,
 *	so malformed input reads as Latin-1 and every loop advances by one to
 *	three bytes. Routines given a byte count never look past it.
 *
 *	Categories and case mappings come from the generated tables in
 *	jixUniData.cpp: three lookups give a group word, and every question
 *	about a character is answered from that word with shifts and masks.
 */

#include "values/jixList.h"
#include "values/jixUniData.h"
#include "jixInt.h"
#include "values/jixValueSize.h"
#include "jixUniData.h"

#include <bit>
#include <string.h>

namespace {

/* Bytes a sequence claims by its lead byte; 0xF0-0xFF stand alone. */
constexpr int LeadCount(unsigned char b) {
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 1;
}

constexpr bool IsTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

/* Bytes Jix_UniCharToUtf writes for c (already known to be <= 0xFFFF). */
constexpr int EncodedLength(unsigned c) {
    return (c - 1) < 0x7F ? 1 : c < 0x800 ? 2 : 3;
}

/* Decodes one character from at most `avail` bytes (avail >= 1). */
inline int Decode(const unsigned char *p, long avail, Jix_UniChar *chPtr) {
    unsigned char b0 = p[0];
    if (b0 < 0xC0) {
        /* ASCII or a stray continuation byte: the common case first. */
        *chPtr = b0;
        return 1;
    }
    if (b0 < 0xE0) {
        if (avail >= 2 && IsTrail(p[1])) {
            *chPtr = (Jix_UniChar)(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
            return 2;
        }
    } else if (b0 < 0xF0) {
        if (avail >= 3 && IsTrail(p[1]) && IsTrail(p[2])) {
            *chPtr = (Jix_UniChar)(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) |
                                   (p[2] & 0x3F));
            return 3;
        }
    }
    *chPtr = b0;
    return 1;
}

/* A NUL-terminated text ends before any continuation byte could be missing,
 * so its decoder needs no count: a zero byte is never a continuation. */
constexpr long kUnbounded = 3;

/* ------------------------------------------------------------------------
 * Character tables. Group word: category in bits 0-4, case kind in bits
 * 5-7, signed case delta in bits 22-31.
 */

constexpr unsigned kTitlePair = 0x20;
constexpr unsigned kHasLower = 0x40;
constexpr unsigned kHasUpper = 0x80;

inline uint32_t GroupWord(int ch) {
    unsigned c = (Jix_UniChar)ch;
    return jixUniGroups[jixUniGroupMap[(jixUniPageMap[c >> 5] << 5) | (c & 0x1F)]];
}

inline unsigned Category(int ch) { return GroupWord(ch) & 0x1F; }

/* The delta as an unsigned value: the mappings wrap within 16 bits. */
inline unsigned Delta(uint32_t word) { return (unsigned)((int32_t)word >> 22); }

/* All ones when `bit` is set in word, else zero: selects a delta without a
 * branch. */
inline unsigned MaskFor(uint32_t word, unsigned bit) {
    return 0u - (unsigned)((word & bit) != 0);
}

/* Titlecase by case kind (bits 5-7 as an index): a fixed step for the
 * title-case pairs, the uppercase delta for kind 0x80 alone. */
struct TitleRule {
    unsigned step;
    unsigned upperMask;
};
constexpr TitleRule kTitleRules[8] = {
    {0, 0},           /* none */
    {1, 0},           /* pair */
    {0, 0},           /* lower */
    {1, 0},           /* lower + pair */
    {0, ~0u},         /* upper alone: titlecase is uppercase */
    {0u - 1, 0},      /* upper + pair */
    {0, 0},           /* upper + lower: already title case */
    {0u - 1, 0},      /* all three */
};

/* Categories as bit sets, one bit per category number. */
constexpr uint32_t Cats(int first, int last) {
    uint32_t mask = 0;
    for (int i = first; i <= last; i++) {
        mask |= 1u << i;
    }
    return mask;
}
constexpr uint32_t kAlpha = Cats(1, 5);
constexpr uint32_t kDigit = Cats(9, 9);
constexpr uint32_t kAlnum = kAlpha | kDigit;
constexpr uint32_t kUpper = Cats(1, 1);
constexpr uint32_t kLower = Cats(2, 2);
constexpr uint32_t kControl = Cats(15, 15);
constexpr uint32_t kSpace = Cats(12, 14);
constexpr uint32_t kPunct = Cats(19, 25);
constexpr uint32_t kPrint = Cats(1, 14) | Cats(19, 29);
constexpr uint32_t kWord = kAlnum | Cats(19, 19);

inline int InClass(int ch, uint32_t mask) { return (int)((mask >> Category(ch)) & 1); }

/* In-place case conversion: maps every character with `first` for the first
 * and `rest` for the others, keeping the source bytes wherever the mapping
 * would need more room than they occupy. */
template <Jix_UniChar (*first)(int), Jix_UniChar (*rest)(int)>
int ConvertInPlace(char *str) {
    unsigned char *src = (unsigned char *)str;
    unsigned char *dst = src;
    Jix_UniChar (*map)(int) = first;
    while (*src != '\0') {
        Jix_UniChar ch;
        int bytes = Decode(src, kUnbounded, &ch);
        Jix_UniChar mapped = map(ch);
        map = rest;
        if (EncodedLength(mapped) > bytes) {
            /* dst never passes src, so a forward copy is safe. */
            for (int i = 0; i < bytes; i++) {
                dst[i] = src[i];
            }
            dst += bytes;
        } else {
            dst += Jix_UniCharToUtf(mapped, (char *)dst);
        }
        src += bytes;
    }
    *dst = '\0';
    return (int)(dst - (unsigned char *)str);
}

/* Grows a dynamic string to `size` bytes. A size beyond what a dynamic
 * string can hold stops the process, as a value that long would. */
void GrowDString(Jix_DString *dsPtr, long long size) {
    if (size >= INT_MAX) {
        JixPanicValueTooLarge();
    }
    Jix_DStringSetLength(dsPtr, (int)size);
}

} // namespace

/* ------------------------------------------------------------------------
 * Encoding and stepping.
 */

int Jix_UniCharToUtf(int ch, char *buf) {
    unsigned c = (unsigned)ch;
    if (c > 0xFFFF) {
        c = 0xFFFD;
    }
    switch (EncodedLength(c)) {
    case 1:
        buf[0] = (char)c;
        return 1;
    case 2:
        buf[0] = (char)(0xC0 | (c >> 6));
        buf[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    default:
        buf[0] = (char)(0xE0 | (c >> 12));
        buf[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        buf[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
}

int Jix_UtfToUniChar(const char *src, Jix_UniChar *chPtr) {
    return Decode((const unsigned char *)src, kUnbounded, chPtr);
}

char *Jix_UniCharToUtfDString(const Jix_UniChar *wString, int numChars,
                              Jix_DString *dsPtr) {
    if (numChars < 0) {
        numChars = 0;
    }
    int oldLength = Jix_DStringLength(dsPtr);
    GrowDString(dsPtr, oldLength + ((long long)numChars + 1) * JIX_UTF_MAX);
    char *start = Jix_DStringValue(dsPtr) + oldLength;
    char *p = start;
    for (int i = 0; i < numChars; i++) {
        p += Jix_UniCharToUtf(wString[i], p);
    }
    Jix_DStringSetLength(dsPtr, (int)(p - Jix_DStringValue(dsPtr)));
    return start;
}

Jix_UniChar *Jix_UtfToUniCharDString(const char *string, int length,
                                     Jix_DString *dsPtr) {
    if (length < 0) {
        length = (int)strlen(string);
    }
    int oldLength = Jix_DStringLength(dsPtr);
    GrowDString(dsPtr, oldLength + ((long long)length + 1) *
                                       (long long)sizeof(Jix_UniChar));
    char *start = Jix_DStringValue(dsPtr) + oldLength;
    /* The array begins wherever the old contents end, which need not be
     * aligned: store the units bytewise. */
    char *out = start;
    const unsigned char *p = (const unsigned char *)string;
    const unsigned char *end = p + length;
    while (p < end) {
        Jix_UniChar ch;
        p += Decode(p, end - p, &ch);
        memcpy(out, &ch, sizeof(ch));
        out += sizeof(ch);
    }
    memset(out, 0, sizeof(Jix_UniChar));
    Jix_DStringSetLength(dsPtr, (int)(out - Jix_DStringValue(dsPtr)));
    return (Jix_UniChar *)start;
}

int Jix_UtfCharComplete(const char *src, int length) {
    return length > 0 && length >= LeadCount((unsigned char)src[0]);
}

int Jix_NumUtfChars(const char *src, int length) {
    const unsigned char *p = (const unsigned char *)src;
    Jix_UniChar ch;
    int count = 0;
    if (length < 0) {
        for (;;) {
            int bytes = Decode(p, kUnbounded, &ch);
            if (ch == 0) {
                return count;
            }
            p += bytes;
            count++;
        }
    }
    /* Runs of ASCII go eight bytes at a time, up to the next other byte. */
    const unsigned char *end = p + length;
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            memcpy(&word, p, sizeof(word));
            uint64_t high = word & 0x8080808080808080ULL;
            if (high == 0) {
                p += 8;
                count += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                int ascii = std::countr_zero(high) >> 3;
                p += ascii;
                count += ascii;
            }
        }
        p += Decode(p, end - p, &ch);
        count++;
    }
    return count;
}

const char *Jix_UtfFindFirst(const char *string, int ch) {
    const unsigned char *p = (const unsigned char *)string;
    for (;;) {
        Jix_UniChar found;
        int bytes = Decode(p, kUnbounded, &found);
        if (found == ch) {
            return (const char *)p;
        }
        if (*p == '\0') {
            return NULL;
        }
        p += bytes;
    }
}

const char *Jix_UtfFindLast(const char *string, int ch) {
    const unsigned char *p = (const unsigned char *)string;
    const unsigned char *last = NULL;
    for (;;) {
        Jix_UniChar found;
        int bytes = Decode(p, kUnbounded, &found);
        if (found == ch) {
            last = p;
        }
        if (*p == '\0') {
            return (const char *)last;
        }
        p += bytes;
    }
}

const char *Jix_UtfNext(const char *src) {
    Jix_UniChar ch;
    return src + Jix_UtfToUniChar(src, &ch);
}

const char *Jix_UtfPrev(const char *src, const char *start) {
    if (src <= start) {
        return start;
    }
    ptrdiff_t room = src - start;
    for (int distance = 1; distance <= JIX_UTF_MAX && distance <= room;
         distance++) {
        unsigned char b = (unsigned char)src[-distance];
        if (b < 0x80) {
            break;
        }
        if (!IsTrail(b)) {
            if (LeadCount(b) == distance) {
                return src - distance;
            }
            break;
        }
    }
    return src - 1;
}

Jix_UniChar Jix_UniCharAtIndex(const char *src, int index) {
    Jix_UniChar ch = 0;
    const unsigned char *p = (const unsigned char *)src;
    for (; index >= 0; index--) {
        p += Decode(p, kUnbounded, &ch);
    }
    return ch;
}

const char *Jix_UtfAtIndex(const char *src, int index) {
    const unsigned char *p = (const unsigned char *)src;
    Jix_UniChar ch;
    for (; index > 0; index--) {
        p += Decode(p, kUnbounded, &ch);
    }
    return (const char *)p;
}

int Jix_UniCharLen(const Jix_UniChar *str) {
    int len = 0;
    while (str[len] != 0) {
        len++;
    }
    return len;
}

/* ------------------------------------------------------------------------
 * Comparison.
 */

/* Compares n characters; kFoldCase compares them in lower case. */
template <bool kFoldCase>
inline int CompareChars(const char *s1, const char *s2, unsigned long n) {
    const unsigned char *p1 = (const unsigned char *)s1;
    const unsigned char *p2 = (const unsigned char *)s2;
    for (; n > 0; n--) {
        Jix_UniChar c1, c2;
        p1 += Decode(p1, kUnbounded, &c1);
        p2 += Decode(p2, kUnbounded, &c2);
        if (c1 != c2) {
            if constexpr (!kFoldCase) {
                return c1 - c2;
            }
            c1 = Jix_UniCharToLower(c1);
            c2 = Jix_UniCharToLower(c2);
            if (c1 != c2) {
                return c1 - c2;
            }
        }
    }
    return 0;
}

int Jix_UtfNcmp(const char *s1, const char *s2, unsigned long n) {
    return CompareChars<false>(s1, s2, n);
}

int Jix_UtfNcasecmp(const char *s1, const char *s2, unsigned long n) {
    return CompareChars<true>(s1, s2, n);
}

int Jix_UniCharNcmp(const Jix_UniChar *cs, const Jix_UniChar *ct,
                    unsigned long n) {
    for (; n > 0; n--, cs++, ct++) {
        if (*cs != *ct) {
            return *cs - *ct;
        }
        if (*cs == 0) {
            break;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Case mapping.
 */

Jix_UniChar Jix_UniCharToUpper(int ch) {
    uint32_t word = GroupWord(ch);
    return (Jix_UniChar)((unsigned)ch - (Delta(word) & MaskFor(word, kHasUpper)));
}

Jix_UniChar Jix_UniCharToLower(int ch) {
    uint32_t word = GroupWord(ch);
    return (Jix_UniChar)((unsigned)ch + (Delta(word) & MaskFor(word, kHasLower)));
}

Jix_UniChar Jix_UniCharToTitle(int ch) {
    uint32_t word = GroupWord(ch);
    const TitleRule &rule = kTitleRules[(word >> 5) & 7];
    return (Jix_UniChar)((unsigned)ch + rule.step - (Delta(word) & rule.upperMask));
}

int Jix_UtfToUpper(char *src) {
    return ConvertInPlace<Jix_UniCharToUpper, Jix_UniCharToUpper>(src);
}

int Jix_UtfToLower(char *src) {
    return ConvertInPlace<Jix_UniCharToLower, Jix_UniCharToLower>(src);
}

int Jix_UtfToTitle(char *src) {
    return ConvertInPlace<Jix_UniCharToTitle, Jix_UniCharToLower>(src);
}

/* ------------------------------------------------------------------------
 * Character classes.
 */

int Jix_UniCharIsAlpha(int ch) { return InClass(ch, kAlpha); }
int Jix_UniCharIsAlnum(int ch) { return InClass(ch, kAlnum); }
int Jix_UniCharIsDigit(int ch) { return InClass(ch, kDigit); }
int Jix_UniCharIsUpper(int ch) { return InClass(ch, kUpper); }
int Jix_UniCharIsLower(int ch) { return InClass(ch, kLower); }
int Jix_UniCharIsControl(int ch) { return InClass(ch, kControl); }
int Jix_UniCharIsPunct(int ch) { return InClass(ch, kPunct); }
int Jix_UniCharIsPrint(int ch) { return InClass(ch, kPrint); }
int Jix_UniCharIsWordChar(int ch) { return InClass(ch, kWord); }

int Jix_UniCharIsGraph(int ch) {
    return InClass(ch, kPrint) & (int)((Jix_UniChar)ch != ' ');
}

/* ASCII keeps the C library's white space (which includes the controls tab
 * to carriage return); beyond it only the space separators count. */
int Jix_UniCharIsSpace(int ch) {
    unsigned c = (Jix_UniChar)ch;
    if (c < 0x80) {
        return c == ' ' || (c - '\t') < 5;
    }
    return InClass(ch, kSpace);
}
