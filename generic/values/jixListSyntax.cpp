/*
 * jixListSyntax.cpp --
 *
 *	List syntax on plain strings: finding one element in list text,
 *	splitting a whole list, quoting a string so that it reads back as one
 *	element (plain when possible, braces next, backslashes as a last
 *	resort), merging strings into a list, and concatenating strings the
 *	way list-aware commands join their arguments. The list value type
 *	(jixListObj.cpp) is built on the same scanner.
 *
 *	Every scan here is bounded by an explicit end: list text handed to
 *	JixFindElement need not be NUL-terminated at its length, so backslash
 *	sequences are decoded with the parser's bounded form of
 *	Jix_UtfBackslash (JixUtfBackslashN) and the range's end as the bound.
 */

#include "values/jixList.h"
#include "values/jixObjInt.h"
#include "values/jixValues.h"
#include "jixInt.h"
#include "values/jixValueSize.h"

#include <stdio.h>

#include <string_view>

using jixlist::IsSpace;
using jixlist::ScanFlags;

namespace {

/*
 * Decodes the backslash sequence at `src` (src < end) without reading at
 * or past `end`: a sequence cut by `end` reads as if the text ended there.
 * Returns the number of bytes consumed (at least 1) and stores the number
 * of UTF-8 bytes written to `dst` (which may be NULL) in *writtenPtr.
 */
inline int BoundedBackslash(const char *src, const char *end, char *dst,
                            int *writtenPtr) {
    int numRead = 1;
    const int written = JixUtfBackslashN(
        src, static_cast<int>(end - src), &numRead, dst);
    if (writtenPtr != nullptr) {
        *writtenPtr = written;
    }
    return numRead;
}

int BackslashLength(const char *src, const char *end) {
    return BoundedBackslash(src, end, nullptr, nullptr);
}

/* The next white space, or the end, but no more than 20 bytes on. */
int ExcerptLength(const char *p, const char *limit) {
    const char *q = p;
    while (q < limit && q - p < 20 && !IsSpace(*q)) {
        q++;
    }
    return static_cast<int>(q - p);
}

void SetFollowedByError(Jix_Interp *interp, const char *what, const char *p,
                        const char *limit) {
    if (interp == nullptr) {
        return;
    }
    char buf[100];
    snprintf(buf, sizeof(buf),
             "list element in %s followed by \"%.*s\" instead of space", what,
             ExcerptLength(p, limit), p);
    Jix_SetResult(interp, buf, JIX_VOLATILE);
}

void SetStaticError(Jix_Interp *interp, const char *message) {
    if (interp != nullptr) {
        Jix_SetResult(interp, const_cast<char *>(message), JIX_STATIC);
    }
}

/*
 * How Jix_ScanCountedElement and Jix_ConvertCountedElement treat each
 * byte.
 */
enum ByteClass : unsigned char {
    kPlain,
    kOpenBrace,
    kCloseBrace,
    kNeedsQuoting, /* [ $ ; and white space: braces will do */
    kBackslash,
    kOtherSpecial, /* ] and the double quote: backslashed in the
                      backslash form, harmless inside braces */
};

constexpr std::array<ByteClass, 256> kByteClass = [] {
    std::array<ByteClass, 256> table{};
    table['{'] = kOpenBrace;
    table['}'] = kCloseBrace;
    for (unsigned char c : {'[', '$', ';', ' ', '\t', '\n', '\v', '\f', '\r'}) {
        table[c] = kNeedsQuoting;
    }
    table['\\'] = kBackslash;
    table[']'] = kOtherSpecial;
    table['"'] = kOtherSpecial;
    return table;
}();

/* Control characters that the backslash form writes as letters. */
constexpr std::array<char, 256> kEscapeLetter = [] {
    std::array<char, 256> table{};
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
    table['\v'] = 'v';
    return table;
}();

int WriteBraced(const char *src, int length, char *dst) {
    dst[0] = '{';
    memcpy(dst + 1, src, static_cast<size_t>(length));
    dst[length + 1] = '}';
    dst[length + 2] = '\0';
    return length + 2;
}

/* Where the backslash form of an element goes: into a buffer, or only
 * counted, so that its exact size can be known without room for it. */
struct WriteBytes {
    char *out;
    void Put(char c) { *out++ = c; }
};

struct CountBytes {
    uint64_t count = 0;
    void Put(char) { count++; }
};

template <typename Sink>
void EmitBackslashed(const char *src, int length, int flags, Sink &sink) {
    const char *end = src + length;
    if (*src == '{') {
        /* A leading brace would make the element read as braced. */
        sink.Put('\\');
        sink.Put('{');
        src++;
        flags |= BRACES_UNMATCHED;
    }
    const bool quoteBraces = (flags & BRACES_UNMATCHED) != 0;
    for (; src < end; src++) {
        const unsigned char c = static_cast<unsigned char>(*src);
        if (const char letter = kEscapeLetter[c]) {
            sink.Put('\\');
            sink.Put(letter);
            continue;
        }
        switch (kByteClass[c]) {
        case kOpenBrace:
        case kCloseBrace:
            if (quoteBraces) {
                sink.Put('\\');
            }
            break;
        case kNeedsQuoting:
        case kBackslash:
        case kOtherSpecial:
            sink.Put('\\');
            break;
        case kPlain:
            break;
        }
        sink.Put(static_cast<char>(c));
    }
}

int WriteBackslashed(const char *src, int length, char *dst, int flags) {
    WriteBytes sink{dst};
    EmitBackslashed(src, length, flags, sink);
    *sink.out = '\0';
    return static_cast<int>(sink.out - dst);
}

inline bool UsesBraces(int flags) {
    return (flags & USE_BRACES) && !(flags & JIX_DONT_USE_BRACES);
}

} // namespace

/* The scan of Jix_ScanCountedElement: the quoting flags alone. */
int jixlist::ScanFlags(const char *string, int length) {
    constexpr int kUnmatched = JIX_DONT_USE_BRACES | BRACES_UNMATCHED;
    const char *p = string;
    const char *const end = string + length;

    int flags = 0;
    if (length == 0 || *p == '{' || *p == '"') {
        flags |= USE_BRACES;
    }
    int nesting = 0;
    while (p < end) {
        switch (kByteClass[static_cast<unsigned char>(*p)]) {
        case kOpenBrace:
            nesting++;
            break;
        case kCloseBrace:
            if (--nesting < 0) {
                flags |= kUnmatched;
            }
            break;
        case kNeedsQuoting:
            flags |= USE_BRACES;
            break;
        case kBackslash:
            if (p + 1 == end || p[1] == '\n') {
                /* Inside braces this would read differently. */
                flags = kUnmatched;
            } else {
                p += BackslashLength(p, end);
                flags |= USE_BRACES;
                continue;
            }
            break;
        case kPlain:
        case kOtherSpecial:
            break;
        }
        p++;
    }
    if (nesting != 0) {
        flags = kUnmatched;
    }
    return flags;
}

uint64_t jixlist::QuotedSize(const char *src, int length, int flags) {
    if (src != nullptr && length < 0) {
        length = static_cast<int>(strlen(src));
    }
    if (src == nullptr || length == 0) {
        return 2;
    }
    if (UsesBraces(flags)) {
        return uint64_t(length) + 2;
    }
    CountBytes sink;
    EmitBackslashed(src, length, flags, sink);
    return sink.count;
}

uint64_t jixlist::ExactQuotedSize(const char *src, int length) {
    return QuotedSize(src, length, ScanFlags(src, length));
}

namespace {

/* Leading and trailing white space dropped, as concatenation joins. */
std::string_view TrimmedPiece(std::string_view piece) {
    while (!piece.empty() && IsSpace(piece.front())) {
        piece.remove_prefix(1);
    }
    /* A backslashed white-space character is part of the element. */
    while (!piece.empty() && IsSpace(piece.back()) &&
           !(piece.size() >= 2 && piece[piece.size() - 2] == '\\')) {
        piece.remove_suffix(1);
    }
    return piece;
}

/* Bytes of the concatenation, its NUL not counted. */
template <typename PieceAt>
uint64_t ConcatSize(int count, PieceAt pieceAt) {
    uint64_t size = 0;
    int pieces = 0;
    for (int i = 0; i < count; i++) {
        const std::string_view piece = TrimmedPiece(pieceAt(i));
        if (!piece.empty()) {
            size += piece.size();
            pieces++;
        }
    }
    return pieces > 0 ? size + uint64_t(pieces - 1) : 0;
}

/*
 * The shared body of Jix_Concat and Jix_ConcatObj. `pieceAt(i)` yields
 * the i-th argument as a string_view. Returns an allocated, NUL-terminated
 * buffer sized from the untrimmed lengths, and its used length; when
 * those would reach past a value, from the trimmed ones, which must fit.
 */
template <typename PieceAt>
char *ConcatPieces(int count, PieceAt pieceAt, int *lengthPtr) {
    uint64_t size = 1;
    for (int i = 0; i < count; i++) {
        size += pieceAt(i).size() + 1;
    }
    if (size > JIX_MAX_VALUE_LENGTH) {
        size = ConcatSize(count, pieceAt);
        if (size > JIX_MAX_VALUE_LENGTH) {
            JixPanicValueTooLarge();
        }
        size++;
    }
    char *result = jixlist::AllocSize(size);
    char *out = result;
    for (int i = 0; i < count; i++) {
        const std::string_view piece = TrimmedPiece(pieceAt(i));
        if (piece.empty()) {
            continue;
        }
        if (out != result) {
            *out++ = ' ';
        }
        memcpy(out, piece.data(), piece.size());
        out += piece.size();
    }
    *out = '\0';
    *lengthPtr = static_cast<int>(out - result);
    return result;
}

/* The i-th value's text, for ConcatPieces. */
struct ObjPieces {
    Jix_Obj *const *objv;
    std::string_view operator()(int i) const {
        int length;
        const char *bytes = Jix_GetStringFromObj(objv[i], &length);
        return std::string_view(bytes, static_cast<size_t>(length));
    }
};

} // namespace

extern "C" {

int JixFindElement(Jix_Interp *interp, const char *list, int listLength,
                   const char **elementPtr, const char **nextPtr,
                   int *sizePtr, int *bracePtr) {
    const char *p = list;
    const char *const limit = list + (listLength > 0 ? listLength : 0);
    while (p < limit && IsSpace(*p)) {
        p++;
    }

    int openBraces = 0;
    bool inQuotes = false;
    const char *elemStart = limit;
    int size = 0;
    if (p < limit) {
        if (*p == '{') {
            openBraces = 1;
            p++;
        } else if (*p == '"') {
            inQuotes = true;
            p++;
        }
        elemStart = p;
        for (;;) {
            if (p >= limit) {
                if (openBraces != 0) {
                    SetStaticError(interp, "unmatched open brace in list");
                    return JIX_ERROR;
                }
                if (inQuotes) {
                    SetStaticError(interp, "unmatched open quote in list");
                    return JIX_ERROR;
                }
                size = static_cast<int>(p - elemStart);
                break;
            }
            const char c = *p;
            if (c == '\\') {
                p += BackslashLength(p, limit);
                continue;
            }
            if (c == '{') {
                if (openBraces != 0) {
                    openBraces++;
                }
            } else if (c == '}' && openBraces > 1) {
                openBraces--;
            } else if (c == '}' && openBraces == 1) {
                size = static_cast<int>(p - elemStart);
                p++;
                if (p < limit && !IsSpace(*p)) {
                    SetFollowedByError(interp, "braces", p, limit);
                    return JIX_ERROR;
                }
                break;
            } else if (c == '"' && inQuotes) {
                size = static_cast<int>(p - elemStart);
                p++;
                if (p < limit && !IsSpace(*p)) {
                    SetFollowedByError(interp, "quotes", p, limit);
                    return JIX_ERROR;
                }
                break;
            } else if (IsSpace(c) && openBraces == 0 && !inQuotes) {
                size = static_cast<int>(p - elemStart);
                break;
            }
            p++;
        }
        while (p < limit && IsSpace(*p)) {
            p++;
        }
    }

    *elementPtr = elemStart;
    *nextPtr = p;
    if (sizePtr != nullptr) {
        *sizePtr = size;
    }
    if (bracePtr != nullptr) {
        *bracePtr = (openBraces != 0);
    }
    return JIX_OK;
}

int JixCopyAndCollapse(int count, const char *src, char *dst) {
    const char *const end = src + (count > 0 ? count : 0);
    char *out = dst;
    while (src < end) {
        /* Copy the run up to the next backslash in one go. */
        const char *bs = static_cast<const char *>(
            memchr(src, '\\', static_cast<size_t>(end - src)));
        const char *runEnd = bs != nullptr ? bs : end;
        memcpy(out, src, static_cast<size_t>(runEnd - src));
        out += runEnd - src;
        src = runEnd;
        if (bs != nullptr) {
            int written = 0;
            src += BoundedBackslash(src, end, out, &written);
            out += written;
        }
    }
    *out = '\0';
    return static_cast<int>(out - dst);
}

int Jix_SplitList(Jix_Interp *interp, const char *list, int *argcPtr,
                  char ***argvPtr) {
    const size_t length = strlen(list);
    const char *const limit = list + length;
    const int maxElems = jixlist::CountSpaces(list, limit) + 1;

    /* One block: the pointer array with its NULL entry, then the strings. */
    const uint64_t arrayBytes = (uint64_t(maxElems) + 1) * sizeof(char *);
    char **argv = reinterpret_cast<char **>(
        jixlist::AllocSize(arrayBytes + length + uint64_t(maxElems)));
    char *out = reinterpret_cast<char *>(argv) + arrayBytes;

    const char *p = list;
    int i = 0;
    for (;; i++) {
        const char *element;
        int elemSize;
        int hasBrace;
        if (JixFindElement(interp, p, static_cast<int>(limit - p), &element,
                           &p, &elemSize, &hasBrace) != JIX_OK) {
            Jix_Free(reinterpret_cast<char *>(argv));
            return JIX_ERROR;
        }
        if (element == limit) {
            break;
        }
        if (i >= maxElems) {
            Jix_Free(reinterpret_cast<char *>(argv));
            SetStaticError(interp, "internal error in Jix_SplitList");
            return JIX_ERROR;
        }
        argv[i] = out;
        if (hasBrace) {
            memcpy(out, element, static_cast<size_t>(elemSize));
            out[elemSize] = '\0';
            out += elemSize + 1;
        } else {
            out += JixCopyAndCollapse(elemSize, element, out) + 1;
        }
    }
    argv[i] = nullptr;
    *argvPtr = argv;
    *argcPtr = i;
    return JIX_OK;
}

int Jix_ScanElement(const char *string, int *flagPtr) {
    return Jix_ScanCountedElement(string, -1, flagPtr);
}

/*
 * The bound 2 × length + 2 needs more than an int for elements of a
 * gigabyte or more: for those the exact size of the quoted element is
 * returned instead (still an upper bound), and INT_MAX should even that
 * not fit, for callers that size buffers from the answer can go no
 * further anyway.
 */
int Jix_ScanCountedElement(const char *string, int length, int *flagPtr) {
    if (string == nullptr) {
        string = "";
        length = 0;
    } else if (length < 0) {
        length = static_cast<int>(strlen(string));
    }
    const int flags = ScanFlags(string, length);
    *flagPtr = flags;
    uint64_t bound = jixlist::QuotedBound(length);
    if (bound > INT_MAX) {
        bound = jixlist::QuotedSize(string, length, flags);
    }
    return bound > INT_MAX ? INT_MAX : static_cast<int>(bound);
}

int Jix_ConvertElement(const char *src, char *dst, int flags) {
    return Jix_ConvertCountedElement(src, -1, dst, flags);
}

int Jix_ConvertCountedElement(const char *src, int length, char *dst,
                              int flags) {
    if (src != nullptr && length < 0) {
        length = static_cast<int>(strlen(src));
    }
    if (src == nullptr || length == 0) {
        memcpy(dst, "{}", 3);
        return 2;
    }
    if (UsesBraces(flags)) {
        return WriteBraced(src, length, dst);
    }
    return WriteBackslashed(src, length, dst, flags);
}

char *Jix_Merge(int argc, char *const *argv) {
    if (argc <= 0) {
        char *result = Jix_Alloc(1);
        result[0] = '\0';
        return result;
    }
    jixlist::FlagArray flags(argc);
    uint64_t size = 1;
    for (int i = 0; i < argc; i++) {
        const size_t length = argv[i] != nullptr ? strlen(argv[i]) : 0;
        if (length > JIX_MAX_VALUE_LENGTH) {
            JixPanicValueTooLarge();
        }
        flags[i] = ScanFlags(argv[i] != nullptr ? argv[i] : "",
                             static_cast<int>(length));
        size += jixlist::QuotedBound(static_cast<int>(length)) + 1;
    }
    if (size > JIX_MAX_VALUE_LENGTH) {
        /* Exactly, then: the bound is twice what most elements take. */
        size = 0;
        for (int i = 0; i < argc; i++) {
            size += jixlist::QuotedSize(argv[i], -1, flags[i]) + 1;
        }
        if (size > JIX_MAX_VALUE_LENGTH) {
            JixPanicValueTooLarge();
        }
    }
    char *result = jixlist::AllocSize(size);
    char *out = result;
    for (int i = 0; i < argc; i++) {
        out += Jix_ConvertElement(argv[i], out, flags[i]);
        *out++ = ' ';
    }
    out[-1] = '\0';
    return result;
}

char Jix_Backslash(const char *src, int *readPtr) {
    char buf[JIX_UTF_MAX + 1] = {};
    int numRead = 0;
    Jix_UtfBackslash(src, &numRead, buf);
    if (readPtr != nullptr) {
        *readPtr = numRead;
    }
    Jix_UniChar ch = 0;
    Jix_UtfToUniChar(buf, &ch);
    return static_cast<char>(ch & 0xFF);
}

char *Jix_Concat(int argc, char *const *argv) {
    int length;
    return ConcatPieces(
        argc, [argv](int i) { return std::string_view(argv[i]); }, &length);
}

Jix_Obj *Jix_ConcatObj(int objc, Jix_Obj *const objv[]) {
    int length;
    char *bytes = ConcatPieces(objc, ObjPieces{objv}, &length);
    Jix_Obj *objPtr = Jix_NewObj();
    objPtr->bytes = bytes;
    objPtr->length = length;
    return objPtr;
}

Jix_Obj *JixConcatObjChecked(Jix_Interp *interp, int objc,
                             Jix_Obj *const objv[]) {
    uint64_t untrimmed = 0;
    for (int i = 0; i < objc; i++) {
        untrimmed += ObjPieces{objv}(i).size() + 1;
    }
    if (untrimmed > uint64_t(JixMaxValueLength()) &&
        ConcatSize(objc, ObjPieces{objv}) > uint64_t(JixMaxValueLength())) {
        JixValueTooLargeError(interp);
        return nullptr;
    }
    return Jix_ConcatObj(objc, objv);
}

} // extern "C"
