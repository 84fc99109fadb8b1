/*
 * jixEncTable.cpp --
 *
 *	Table encodings: single-byte, double-byte and multi-byte character
 *	sets loaded from encoding files as pages of 16-bit characters. Each
 *	direction is one allocation holding 256 page pointers followed by the
 *	pages in use; every page the file leaves out points to one shared
 *	all-zero page, so a lookup is always two plain indexings.
 */

#include "io/jixEncLoadInt.h"
#include "io/jixEncodingInt.h"

#include <string.h>

namespace {

// Serves both as the number of page pointers in a store and as the number of entries in a page,
// since each is indexed by one byte.
constexpr int kPageEntries = 256;
constexpr size_t kPageBytes = kPageEntries * sizeof(unsigned short);
/* Page header line plus 16 lines of 16 four-digit entries. */
constexpr size_t kPageTextSize = 3 + 16 * 65;

// Stands for every absent page and is recognised by its address. It must stay all zero: a write
// through it would show up in every table at once, so writers go through OwnPage first.
unsigned short emptyPage[kPageEntries];

/* A page store: 256 pointers, then `numPages` pages. */
unsigned short **NewPageStore(int numPages) {
    size_t size = kPageEntries * sizeof(unsigned short *) +
                  static_cast<size_t>(numPages) * kPageBytes;
    auto **pages =
        reinterpret_cast<unsigned short **>(Jix_Alloc(static_cast<unsigned>(size)));
    auto *storage = reinterpret_cast<unsigned short *>(pages + kPageEntries);
    memset(storage, 0, static_cast<size_t>(numPages) * kPageBytes);
    for (int i = 0; i < kPageEntries; i++) {
        pages[i] = emptyPage;
    }
    return pages;
}

/* Gives page `hi` its own storage (the next free slot) if it has none. */
unsigned short *OwnPage(unsigned short **pages, int hi, int *usedPtr) {
    // A page named twice keeps its first slot, so a duplicate overwrites entries without using
    // more space. Nothing checks *usedPtr against the store size: callers must not ask for more
    // distinct pages than NewPageStore was given.
    if (pages[hi] == emptyPage) {
        auto *storage = reinterpret_cast<unsigned short *>(pages + kPageEntries);
        pages[hi] = storage + (*usedPtr)++ * kPageEntries;
    }
    return pages[hi];
}

// Lower-case letters are rejected: 'B' gives 11 but 'b' gives -1, which makes the caller treat the
// text as malformed.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/* `n` upper-case hexadecimal digits, or -1. */
int ParseHex(const char *p, int n) {
    // "4E00" gives 0x4E00. The caller must know that n characters are readable; at most four
    // digits are asked for here, so the value cannot overflow.
    int value = 0;
    for (int i = 0; i < n; i++) {
        int digit = HexValue(p[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

/* The three numbers of the header line: hex fallback, symbol, pages. */
bool ParseHeader(std::string_view line, int *fallbackPtr, int *symbolPtr,
                 int *numPagesPtr) {
    // A line "003F 0 2" yields fallback 0x3F, symbol 0 and two pages. The page count is capped at
    // 256 because a page number is a single byte.
    int values[3] = {0, 0, 0};
    size_t pos = 0;
    for (int field = 0; field < 3; field++) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' ||
                                     line[pos] == '\r')) {
            pos++;
        }
        int base = field == 0 ? 16 : 10, digits = 0, value = 0;
        for (; pos < line.size(); pos++, digits++) {
            char c = line[pos];
            int digit = base == 16 ? HexValue(c)
                        : (c >= '0' && c <= '9') ? c - '0' : -1;
            if (digit < 0) {
                break;
            }
            // Further digits are consumed but dropped once the value reaches 0x1000000. The
            // largest possible result is then 0xFFFFFFF, which fits an int, so an overlong number
            // cannot overflow.
            if (value < 0x1000000) {
                value = value * base + digit;
            }
        }
        // A missing field, or one starting with a character that is not a digit of its base, makes
        // the whole header invalid.
        if (digits == 0) {
            return false;
        }
        values[field] = value;
    }
    *fallbackPtr = values[0] & 0xFFFF;
    *symbolPtr = values[1];
    *numPagesPtr = values[2] > 256 ? 256 : values[2];
    return true;
}

/* Reads the pages of a table file into a to-Unicode store. */
bool ReadPages(std::string_view &rest, int numPages, unsigned short **toUnicode,
               bool *definedPages) {
    int used = 0;
    // Text too short for another full page ends the loop without an error, so a header announcing
    // three pages over text for two yields those two. The size test also covers every fixed offset
    // read below.
    for (int i = 0; i < numPages && rest.size() >= kPageTextSize; i++) {
        const char *p = rest.data();
        int hi = ParseHex(p, 2);
        if (hi < 0) {
            return false;
        }
        // Recorded even if all entries turn out to be zero, because a listed page also decides
        // whether its number is a prefix byte.
        definedPages[hi] = true;
        unsigned short *page = OwnPage(toUnicode, hi, &used);
        for (int line = 0; line < 16; line++) {
            const char *q = p + 3 + line * 65;
            for (int j = 0; j < 16; j++) {
                int u = ParseHex(q + 4 * j, 4);
                if (u < 0) {
                    return false;
                }
                page[line * 16 + j] = static_cast<unsigned short>(u);
            }
        }
        rest.remove_prefix(kPageTextSize);
    }
    return true;
}

/* Builds the from-Unicode store; later pages win for the same character. */
unsigned short **BuildFromUnicode(unsigned short **toUnicode,
                                  const bool *definedPages, char type,
                                  bool symbol) {
    // A first pass finds which high bytes of characters occur, so the store is allocated with
    // exactly as many pages as will be claimed.
    bool needed[kPageEntries] = {};
    for (int hi = 0; hi < kPageEntries; hi++) {
        if (!definedPages[hi]) {
            continue;
        }
        for (int lo = 0; lo < kPageEntries; lo++) {
            unsigned short u = toUnicode[hi][lo];
            if (u != 0) {
                needed[u >> 8] = true;
            }
        }
    }
    // The symbol step at the end writes into page 0 even if no character of the table lies there.
    if (symbol) {
        needed[0] = true;
    }
    int numPages = 0;
    for (bool n : needed) {
        numPages += n ? 1 : 0;
    }
    unsigned short **fromUnicode = NewPageStore(numPages);
    int used = 0;
    // Claims every needed page before filling starts, so the writes below cannot land in the
    // shared empty page.
    for (int hi = 0; hi < kPageEntries; hi++) {
        if (needed[hi]) {
            OwnPage(fromUnicode, hi, &used);
        }
    }
    // Inverts the mapping: if toUnicode[0x81][0x40] is 0x4E02, then fromUnicode[0x4E][0x02]
    // becomes 0x8140.
    for (int hi = 0; hi < kPageEntries; hi++) {
        if (!definedPages[hi]) {
            continue;
        }
        for (int lo = 0; lo < kPageEntries; lo++) {
            unsigned short u = toUnicode[hi][lo];
            if (u != 0) {
                fromUnicode[u >> 8][u & 0xFF] =
                    static_cast<unsigned short>(hi * 256 + lo);
            }
        }
    }
    // Gives multi-byte tables a backslash when none of their codes maps to one. The needed[0] test
    // comes first because page 0 would otherwise be the shared empty page.
    if (type == 'M' && needed[0] && fromUnicode[0]['\\'] == 0) {
        fromUnicode[0]['\\'] = '\\';
    }
    // Lets the byte values themselves be written as characters. If byte 0x61 decodes to 0x03B1,
    // both 0x03B1 and 0x0061 now encode to 0x61. Running last, this overrides earlier entries for
    // the same characters.
    if (symbol) {
        for (int lo = 0; lo < kPageEntries; lo++) {
            if (toUnicode[0][lo] != 0) {
                fromUnicode[0][lo] = static_cast<unsigned short>(lo);
            }
        }
    }
    return fromUnicode;
}

inline const TableEncodingData *AsTable(ClientData clientData) {
    return static_cast<const TableEncodingData *>(clientData);
}

int TableToUtfProc(ClientData clientData, const char *src, int srcLen,
                   int flags, Jix_EncodingState *, char *dst, int dstLen,
                   int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    const TableEncodingData *dataPtr = AsTable(clientData);
    const auto *p = reinterpret_cast<const unsigned char *>(src);
    const unsigned char *end = p + srcLen;
    char *dstStart = dst, *dstEnd = dst + dstLen;
    int result = JIX_OK, numChars = 0;
    while (p < end) {
        if (dataPtr->keepsAscii && JixIsPlainAscii(static_cast<char>(*p))) {
            // May copy nothing when room is short. Whatever ends the run, the code falls through
            // to the single-character path, which reports the lack of room or decodes the next
            // byte.
            int n = JixCopyPlainAscii(reinterpret_cast<const char *>(p),
                                      reinterpret_cast<const char *>(end), dst, dstEnd);
            p += n;
            dst += n;
            numChars += n;
            // Leaving here matters because the decoder below reads *p without checking for the
            // end.
            if (p == end) {
                break;
            }
        }
        if (dstEnd - dst < JIX_UTF_MAX) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        Jix_UniChar ch;
        int length = JixTableDecode(dataPtr, p, end, flags, &ch);
        // A negative length is the status to return; p stays on the character, so it is reported
        // as unread.
        if (length < 0) {
            result = length;
            break;
        }
        dst += JixPutUtf(ch, dst);
        p += length;
        numChars++;
    }
    *srcReadPtr = static_cast<int>(p - reinterpret_cast<const unsigned char *>(src));
    *dstWrotePtr = static_cast<int>(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

int TableFromUtfProc(ClientData clientData, const char *src, int srcLen,
                     int flags, Jix_EncodingState *, char *dst, int dstLen,
                     int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    const TableEncodingData *dataPtr = AsTable(clientData);
    const char *srcStart = src, *srcEnd = src + srcLen;
    char *dstStart = dst, *dstEnd = dst + dstLen;
    int result = JIX_OK, numChars = 0;
    while (src < srcEnd) {
        if (JixUtfWaitsForMore(src, srcEnd, flags)) {
            result = JIX_CONVERT_MULTIBYTE;
            break;
        }
        Jix_UniChar ch;
        int length = JixReadUtfChar(src, static_cast<int>(srcEnd - src), &ch);
        int code = dataPtr->fromUnicode[ch >> 8][ch & 0xFF];
        // Zero marks an unmapped character, except for NUL itself, which is allowed to encode to
        // 0.
        if (code == 0 && ch != 0) {
            if (flags & JIX_ENCODING_STOPONERROR) {
                result = JIX_CONVERT_UNKNOWN;
                break;
            }
            code = dataPtr->fallback;
        }
        // In a 'D' table every byte is a prefix, including 0, so code 0x41 is written as 0x00
        // 0x41. In the others page 0 is not a prefix and the same code is the single byte 0x41.
        // The fallback code follows the same rule.
        bool twoBytes = dataPtr->prefixBytes[code >> 8] != 0;
        if (dstEnd - dst < (twoBytes ? 2 : 1)) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        if (twoBytes) {
            *dst++ = static_cast<char>(code >> 8);
        }
        *dst++ = static_cast<char>(code & 0xFF);
        // Advancing only after the write keeps a character that did not fit in the unread part of
        // the source.
        src += length;
        numChars++;
    }
    *srcReadPtr = static_cast<int>(src - srcStart);
    *dstWrotePtr = static_cast<int>(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

void TableFreeProc(ClientData clientData) {
    auto *dataPtr = static_cast<TableEncodingData *>(clientData);
    Jix_Free(reinterpret_cast<char *>(dataPtr->toUnicode));
    Jix_Free(reinterpret_cast<char *>(dataPtr->fromUnicode));
    Jix_Free(reinterpret_cast<char *>(dataPtr));
}

/* Whether every byte 0x01-0x7F is a one-byte character mapped to itself. */
bool KeepsAscii(const TableEncodingData *dataPtr) {
    for (int b = 1; b < 0x80; b++) {
        // A 'D' table fails at the first byte, since all its bytes are prefixes. Byte 0 is left
        // out, matching the 0x01-0x7F range of the ASCII fast path.
        if (dataPtr->prefixBytes[b] || dataPtr->toUnicode[0][b] != b) {
            return false;
        }
    }
    return true;
}

/* Whether characters 0x01-0x7F are written as those single bytes. */
bool KeepsAsciiOut(const TableEncodingData *dataPtr) {
    // Codes below 0x100 have a high byte of 0, so a prefix mark there means they are written as
    // two bytes.
    if (dataPtr->prefixBytes[0]) {
        return false;
    }
    // Tested separately from KeepsAscii because the directions can differ: an 'M' table decoding
    // byte 0x5C to 0x00A5 fails that test, yet may pass this one through the backslash added by
    // BuildFromUnicode.
    for (int c = 1; c < 0x80; c++) {
        if (dataPtr->fromUnicode[0][c] != c) {
            return false;
        }
    }
    return true;
}

} // namespace

Jix_Encoding JixLoadTableEncoding(const char *name, char type,
                                  std::string_view body) {
    int fallback, symbol, numPages;
    if (!ParseHeader(JixNextLine(body), &fallback, &symbol, &numPages)) {
        return nullptr;
    }
    bool definedPages[kPageEntries] = {};
    unsigned short **toUnicode = NewPageStore(numPages);
    if (!ReadPages(body, numPages, toUnicode, definedPages)) {
        Jix_Free(reinterpret_cast<char *>(toUnicode));
        return nullptr;
    }
    auto *dataPtr = reinterpret_cast<TableEncodingData *>(
        Jix_Alloc(sizeof(TableEncodingData)));
    dataPtr->fallback = fallback;
    for (int b = 0; b < kPageEntries; b++) {
        dataPtr->prefixBytes[b] =
            type == 'D' || (b != 0 && definedPages[b]) ? 1 : 0;
    }
    dataPtr->toUnicode = toUnicode;
    dataPtr->fromUnicode =
        BuildFromUnicode(toUnicode, definedPages, type, symbol != 0);
    Jix_EncodingType encodingType = {name,         TableToUtfProc,
                                     TableFromUtfProc, TableFreeProc,
                                     dataPtr,      type == 'D' ? 2 : 1};
    dataPtr->keepsAscii = KeepsAscii(dataPtr);
    Jix_Encoding encoding = Jix_CreateEncoding(&encodingType);
    reinterpret_cast<Encoding *>(encoding)->keepsAscii = dataPtr->keepsAscii;
    reinterpret_cast<Encoding *>(encoding)->keepsAsciiOut = KeepsAsciiOut(dataPtr);
    return encoding;
}

const TableEncodingData *JixTableEncodingData(Jix_Encoding encoding) {
    const auto *encodingPtr = reinterpret_cast<const Encoding *>(encoding);
    // Comparing the conversion procedure proves what clientData points to before it is cast. The
    // result still belongs to the encoding and is usable only while a reference to it is held.
    if (encodingPtr == nullptr || encodingPtr->toUtfProc != TableToUtfProc) {
        return nullptr;
    }
    return AsTable(encodingPtr->clientData);
}
