/*
 * jixStringCmd.cpp --
 *
 *	The string command: one table of subcommands, each a short procedure.
 *	Character classes (`string is`) live in jixStringIs.cpp.
 *
 *	Positions count characters. Text whose characters are all one byte
 *	(the common case, known from the string value's cached count) is
 *	indexed directly; other text through the value's character array or
 *	by stepping. Values that are byte arrays are indexed by byte for
 *	length, index and range, so binary data is never turned into text.
 *
 *	A subcommand that parses an index first asks for the length it needs,
 *	then parses, and only then takes pointers into the value: the index
 *	may be the same value, and parsing it can replace its internal form.
 */

#include "commands/jixTextCmdsInt.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"

#include <array>
#include <bit>

using jixtext::ByteOffsetOfChar;
using jixtext::CharCount;
using jixtext::DecodeChar;
using jixtext::MatchesOption;
using jixtext::SetResultText;

namespace {

using SubcommandProc = int (*)(Jix_Interp *interp, int objc,
                               Jix_Obj *const objv[]);

// Passes 2 so that the command and the subcommand are both kept in the usage message; every
// subcommand receives the full word list and finds its own arguments from objv[2].
inline int WrongArgs(Jix_Interp *interp, Jix_Obj *const objv[],
                     const char *usage) {
    Jix_WrongNumArgs(interp, 2, objv, usage);
    return JIX_ERROR;
}

/* The result value is usually fresh and unshared: it takes the number. */
inline int SetIntResult(Jix_Interp *interp, long value) {
    Jix_Obj *resultPtr = Jix_GetObjResult(interp);
    if (Jix_IsShared(resultPtr)) {
        Jix_SetObjResult(interp, Jix_NewLongObj(value));
    } else {
        Jix_SetLongObj(resultPtr, value);
    }
    return JIX_OK;
}

/* Whether the value's cached count says every character is one byte. */
using jixobj::KnownOneByteChars;

inline bool IsByteArray(Jix_Obj *objPtr) {
    return objPtr->typePtr == &jixByteArrayType;
}

/*
 * The characters of a string value: its bytes when every character is
 * one byte, else its character array. Valid until the value changes form.
 */
class CharView {
  public:
    // The count comes first because numChars_ is compared with the byte length to choose the form.
    // A text of 3 bytes and 2 characters gets the character array; 3 bytes and 3 characters are
    // indexed as bytes.
    explicit CharView(Jix_Obj *objPtr) : numChars_(Jix_GetCharLength(objPtr)) {
        bytes_ = Jix_GetStringFromObj(objPtr, &length_);
        unicode_ = numChars_ == length_ ? nullptr : Jix_GetUnicode(objPtr);
    }
    int NumChars() const { return numChars_; }
    Jix_UniChar At(int i) const {
        // The cast keeps bytes above 0x7F from turning negative where char is signed.
        return unicode_ != nullptr ? unicode_[i]
                                   : static_cast<unsigned char>(bytes_[i]);
    }
    /* Byte offset of character i, 0 <= i <= NumChars(). */
    int Offset(int i) const {
        return unicode_ == nullptr ? i : ByteOffsetOfChar(bytes_, length_, i);
    }
    /* Character index of byte offset `offset`. */
    int CharIndex(int offset) const {
        return unicode_ == nullptr ? offset : CharCount(bytes_, offset);
    }
    const char *Bytes() const { return bytes_; }
    int Length() const { return length_; }

  private:
    int numChars_;
    const char *bytes_;
    int length_;
    const Jix_UniChar *unicode_;
};

/* Parses an index with end = count - 1; false with the message. */
inline bool GetIndex(Jix_Interp *interp, Jix_Obj *objPtr, int count,
                     int *indexPtr) {
    // The index is not clamped: it may come back negative or past the last character, and each
    // caller decides what that means.
    return JixGetIntForIndex(interp, objPtr, count - 1, indexPtr) == JIX_OK;
}

/* ------------------------------------------------------------------------
 * Byte searches. Short needles are found with memchr and memcmp; long ones
 * with a failure table, so that no text makes the search quadratic.
 */

constexpr int kShortNeedle = 16;

/* The failure table of a needle read through `at` (at(i), 0 <= i < m). */
template <typename At> void BuildFailure(const At &at, int m, int *fail) {
    // fail[i] is the length of the longest proper prefix of the needle that also ends at position
    // i. For "abab" the table is 0, 0, 1, 2. The needle must have at least one character.
    fail[0] = 0;
    for (int i = 1, k = 0; i < m; i++) {
        while (k > 0 && at(i) != at(k)) {
            k = fail[k - 1];
        }
        if (at(i) == at(k)) {
            k++;
        }
        fail[i] = k;
    }
}

/* First i with text(i..i+m) == needle(0..m), or -1. */
template <typename TextAt, typename NeedleAt>
int FailureSearch(const TextAt &text, int n, const NeedleAt &needle, int m) {
    // The table takes one int per needle character and is freed on the single way out, whether or
    // not a match was found.
    auto bytes = static_cast<unsigned long long>(m) * sizeof(int);
    int *fail = reinterpret_cast<int *>(Jix_Alloc(static_cast<unsigned>(bytes)));
    BuildFailure(needle, m, fail);
    int found = -1;
    for (int i = 0, k = 0; i < n; i++) {
        // On a mismatch k falls back to the next shorter prefix that still fits, while i never
        // moves back. Each text position is thus read once in order, which keeps the search
        // linear.
        while (k > 0 && text(i) != needle(k)) {
            k = fail[k - 1];
        }
        if (text(i) == needle(k)) {
            k++;
        }
        if (k == m) {
            // i is the last character of the match, so the start lies m - 1 before it.
            found = i - m + 1;
            break;
        }
    }
    Jix_Free(reinterpret_cast<char *>(fail));
    return found;
}

/* Offset of the first occurrence of needle in hay[0..n), or -1. */
int FindFirst(const char *hay, int n, const char *needle, int m) {
    // Needles must not be empty: the code below reads needle[0]. StringFirst and StringLast return
    // -1 for an empty one before calling.
    if (m > n) {
        return -1;
    }
    if (m >= kShortNeedle) {
        return FailureSearch([hay](int i) { return hay[i]; }, n,
                             [needle](int i) { return needle[i]; }, m);
    }
    // The last position where the whole needle still fits. Bounding memchr by it keeps the memcmp
    // below from reading past the text.
    const char *last = hay + (n - m);
    for (const char *p = hay; p <= last; p++) {
        p = static_cast<const char *>(
            memchr(p, needle[0], static_cast<size_t>(last - p) + 1));
        if (p == nullptr) {
            return -1;
        }
        if (memcmp(p + 1, needle + 1, static_cast<size_t>(m - 1)) == 0) {
            return static_cast<int>(p - hay);
        }
    }
    return -1;
}

/* Offset of the last occurrence that starts at or before maxStart, or -1. */
int FindLast(const char *hay, int n, const char *needle, int m, int maxStart) {
    if (m > n) {
        return -1;
    }
    // A start beyond n - m could not hold the whole needle, so callers may pass any larger value
    // to mean "from the end".
    if (maxStart > n - m) {
        maxStart = n - m;
    }
    // The reversed search is limited to the first maxStart + m bytes, the furthest a permitted
    // match can reach.
    if (m >= kShortNeedle) {
        /* The same search over both texts read backwards. */
        const int span = maxStart + m;
        int found = FailureSearch([hay, span](int i) { return hay[span - 1 - i]; },
                                  span,
                                  [needle, m](int i) { return needle[m - 1 - i]; },
                                  m);
        // Turns the position in the reversed text back into a forward one. With span 30, m 16 and
        // found 4, the match covers bytes 10 to 25 and starts at 30 - 4 - 16 = 10.
        return found < 0 ? -1 : span - found - m;
    }
    for (int i = maxStart; i >= 0; i--) {
        if (hay[i] == needle[0] &&
            memcmp(hay + i + 1, needle + 1, static_cast<size_t>(m - 1)) == 0) {
            return i;
        }
    }
    return -1;
}

/* ------------------------------------------------------------------------
 * Case conversion.
 */

enum class CaseMode { kLower, kUpper, kTitle };

/*
 * Converts src..end into dst (which may be src: the text never grows). A
 * mapping whose encoding is longer than its source keeps the source
 * bytes. Title case maps the first character to title case, the rest to
 * lower case. Returns the bytes written.
 */
/* ASCII case tables: the letters' mappings, every other byte itself. */
struct AsciiCase {
    // Both tables have entries for bytes below 0x80 only, so a byte must be tested before it is
    // used as an index.
    char upper[128];
    char lower[128];
};

// Builds the tables at compile time. The two cases of an ASCII letter lie 32 apart: 'a' is 97 and
// 'A' is 65.
constexpr AsciiCase MakeAsciiCase() {
    AsciiCase t{};
    for (int c = 0; c < 128; c++) {
        t.upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        t.lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return t;
}

constexpr AsciiCase kAsciiCase = MakeAsciiCase();

// Each character writes at most as many bytes as it read, so out never overtakes src. That makes
// conversion in place possible and lets ChangeCase use a buffer of the original size.
int ConvertCase(char *dst, const char *src, const char *end, CaseMode mode) {
    char *out = dst;
    bool first = true;
    // An ASCII first character is given its title case here, because the loop sends ASCII through
    // the lower-case table in title mode. A first character outside ASCII is left to the loop,
    // with first still set.
    if (mode == CaseMode::kTitle && src < end &&
        static_cast<unsigned char>(*src) < 0x80) {
        *out++ = kAsciiCase.upper[static_cast<unsigned char>(*src++)];
        first = false;
    }
    const char *table = mode == CaseMode::kUpper ? kAsciiCase.upper : kAsciiCase.lower;
    while (src < end) {
        /* ASCII maps through the table; only other characters decode. */
        if (static_cast<unsigned char>(*src) < 0x80) {
            *out++ = table[static_cast<unsigned char>(*src++)];
            continue;
        }
        Jix_UniChar ch;
        int n = DecodeChar(src, end, &ch);
        Jix_UniChar mapped;
        if (mode == CaseMode::kUpper) {
            mapped = Jix_UniCharToUpper(ch);
        } else if (mode == CaseMode::kTitle && first) {
            mapped = Jix_UniCharToTitle(ch);
        } else {
            mapped = Jix_UniCharToLower(ch);
        }
        first = false;
        char buf[JIX_UTF_MAX];
        int m;
        // Mapped characters from 1 to 0x7F are written directly; zero goes through the encoder
        // with the rest, so its encoding is decided in one place.
        if (mapped > 0 && mapped < 0x80) {
            buf[0] = static_cast<char>(mapped);
            m = 1;
        } else {
            m = Jix_UniCharToUtf(mapped, buf);
        }
        // A two-byte character that maps to a one-byte letter has m = 1 and n = 2, and the text
        // shrinks by a byte. If the mapping needed three bytes the original two would be kept.
        if (m <= n) {
            memcpy(out, buf, static_cast<size_t>(m));
            out += m;
        } else {
            // Source and destination can overlap when converting in place, hence memmove.
            memmove(out, src, static_cast<size_t>(n));
            out += n;
        }
        src += n;
    }
    return static_cast<int>(out - dst);
}

/* ------------------------------------------------------------------------
 * A set of characters (trim): a table for ASCII, a list for the rest.
 */

class CharSet {
  public:
    // No character takes less than one byte, so the byte length is room enough for the list.
    // Duplicates are stored again, which costs time but does not change the answer.
    CharSet(const char *chars, int length) : others_(length) {
        const char *end = chars + length;
        for (const char *p = chars; p < end;) {
            Jix_UniChar ch;
            p += DecodeChar(p, end, &ch);
            if (ch < 0x80) {
                ascii_[ch] = true;
            } else {
                others_[numOthers_++] = ch;
            }
        }
    }

    bool Contains(Jix_UniChar ch) const {
        if (ch < 0x80) {
            return ascii_[ch];
        }
        for (int i = 0; i < numOthers_; i++) {
            if (others_[i] == ch) {
                return true;
            }
        }
        return false;
    }

  private:
    std::array<bool, 128> ascii_{};
    jixtext::ScratchArray<Jix_UniChar, 16> others_;
    int numOthers_ = 0;
};

constexpr char kDefaultTrimChars[] = " \t\n\r";

/* ------------------------------------------------------------------------
 * The subcommands.
 */

int StringBytelength(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        return WrongArgs(interp, objv, "string");
    }
    int length;
    Jix_GetStringFromObj(objv[2], &length);
    // The bytes of the string form are counted, even for a byte array; StringLength counts the
    // array's own bytes instead.
    return SetIntResult(interp, length);
}

int StringLength(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 3) {
        return WrongArgs(interp, objv, "string");
    }
    int length;
    if (IsByteArray(objv[2])) {
        Jix_GetByteArrayFromObj(objv[2], &length);
    } else {
        length = Jix_GetCharLength(objv[2]);
    }
    return SetIntResult(interp, length);
}

/* Shared by compare and equal: the order of the two strings, in *orderPtr. */
int CompareStrings(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                   int *orderPtr) {
    if (objc < 4) {
        return WrongArgs(interp, objv, "?-nocase? ?-length int? string1 string2");
    }
    bool nocase = false;
    // Any negative limit means no limit.
    int reqLength = -1;
    // The last two words are the strings whatever they look like, so the option loop stops before
    // them.
    for (int i = 2; i < objc - 2; i++) {
        if (MatchesOption(objv[i], "-nocase")) {
            nocase = true;
        } else if (MatchesOption(objv[i], "-length")) {
            // The number must also come before the two strings: "-length a b" has no word left for
            // it and is a usage error.
            if (i + 1 >= objc - 2) {
                return WrongArgs(interp, objv,
                                 "?-nocase? ?-length int? string1 string2");
            }
            if (Jix_GetIntFromObj(interp, objv[++i], &reqLength) != JIX_OK) {
                return JIX_ERROR;
            }
        } else {
            SetResultText(interp, "bad option \"", Jix_GetString(objv[i]),
                          "\": must be -nocase or -length");
            return JIX_ERROR;
        }
    }
    Jix_Obj *obj1 = objv[objc - 2];
    Jix_Obj *obj2 = objv[objc - 1];
    int len1;
    int len2;
    const char *s1 = Jix_GetStringFromObj(obj1, &len1);
    const char *s2 = Jix_GetStringFromObj(obj2, &len2);
    const int minBytes = len1 < len2 ? len1 : len2;
    int order;
    if (reqLength == 0) {
        order = 0;
    } else if (nocase || (reqLength > 0 && reqLength <= minBytes)) {
        const int c1 = Jix_GetCharLength(obj1);
        const int c2 = Jix_GetCharLength(obj2);
        // Counting the characters may have changed the values' internal form, so the text pointers
        // are fetched again.
        s1 = Jix_GetString(obj1);
        s2 = Jix_GetString(obj2);
        int count = c1 < c2 ? c1 : c2;
        if (reqLength > 0 && reqLength < count) {
            count = reqLength;
        } else if (reqLength < 0) {
            // With no limit, the longer length stands in for it. The test below then holds exactly
            // when one string is longer.
            reqLength = c1 > c2 ? c1 : c2;
        }
        order = nocase ? Jix_UtfNcasecmp(s1, s2, static_cast<unsigned long>(count))
                       : Jix_UtfNcmp(s1, s2, static_cast<unsigned long>(count));
        // Equal so far, but the limit reaches past the shorter string, so the shorter one sorts
        // first. "AB" and "abc" with -nocase give count 2 and reqLength 3, hence -1; with -length
        // 2 the test fails and they are equal.
        if (order == 0 && reqLength > count) {
            order = c1 - c2;
        }
    } else {
        order = minBytes > 0 ? memcmp(s1, s2, static_cast<size_t>(minBytes)) : 0;
        if (order == 0) {
            order = len1 - len2;
        }
    }
    *orderPtr = order;
    return JIX_OK;
}

int StringCompare(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    int order;
    if (CompareStrings(interp, objc, objv, &order) != JIX_OK) {
        return JIX_ERROR;
    }
    // Reduces the order, which may be any difference of lengths or bytes, to -1, 0 or 1.
    return SetIntResult(interp, (order > 0) - (order < 0));
}

int StringEqual(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    int order;
    if (CompareStrings(interp, objc, objv, &order) != JIX_OK) {
        return JIX_ERROR;
    }
    return SetIntResult(interp, order == 0);
}

int StringFirst(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 4 && objc != 5) {
        return WrongArgs(interp, objv, "string1 string2 ?startIndex?");
    }
    int start = 0;
    if (objc == 5) {
        // The length is taken only when a start index is given; a plain search does not need a
        // count up front.
        const int numChars = Jix_GetCharLength(objv[3]);
        if (!GetIndex(interp, objv[4], numChars, &start)) {
            return JIX_ERROR;
        }
        if (start >= numChars) {
            return SetIntResult(interp, -1);
        }
        // A negative start searches from the beginning, while a start at or past the end has
        // already returned -1.
        start = start < 0 ? 0 : start;
    }
    int len1;
    const char *s1 = Jix_GetStringFromObj(objv[2], &len1);
    if (len1 == 0) {
        return SetIntResult(interp, -1);
    }
    int len2;
    const char *s2 = Jix_GetStringFromObj(objv[3], &len2);
    int startByte = 0;
    if (start > 0) {
        // When the character and byte counts agree, the index is already the byte offset;
        // otherwise the offset is found by stepping through the text.
        startByte = Jix_GetCharLength(objv[3]) == len2
                        ? start
                        : ByteOffsetOfChar(s2, len2, start);
        // The count just above may have changed the value's form, so the pointer is taken again
        // before searching.
        s2 = Jix_GetString(objv[3]);
    }
    int found = FindFirst(s2 + startByte, len2 - startByte, s1, len1);
    if (found < 0) {
        return SetIntResult(interp, -1);
    }
    // FindFirst reports an offset from where the search began; this makes it relative to the whole
    // string.
    found += startByte;
    // The byte offset must be turned into a character index. The cached count, if it proves one
    // byte per character, saves counting the characters before the match.
    return SetIntResult(interp, KnownOneByteChars(objv[3], len2)
                                    ? found
                                    : CharCount(s2, found));
}

int StringLast(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 4 && objc != 5) {
        return WrongArgs(interp, objv, "string1 string2 ?startIndex?");
    }
    const int numChars = Jix_GetCharLength(objv[3]);
    // One past the last character, so without an index the whole string is searched.
    int start = numChars;
    if (objc == 5) {
        if (!GetIndex(interp, objv[4], numChars, &start)) {
            return JIX_ERROR;
        }
        if (start < 0) {
            return SetIntResult(interp, -1);
        }
    }
    int len1;
    const char *s1 = Jix_GetStringFromObj(objv[2], &len1);
    if (len1 == 0) {
        return SetIntResult(interp, -1);
    }
    CharView view(objv[3]);
    // Limits where a match may start, not where it may end: a match beginning at the start index
    // can run on beyond it. From the last character on, the byte length is passed and FindLast
    // lowers it.
    const int maxStart = start >= view.NumChars() - 1 ? view.Length()
                                                        : view.Offset(start);
    int found = FindLast(view.Bytes(), view.Length(), s1, len1, maxStart);
    return SetIntResult(interp, found < 0 ? -1 : view.CharIndex(found));
}

int StringIndex(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 4) {
        return WrongArgs(interp, objv, "string charIndex");
    }
    Jix_Obj *objPtr = objv[2];
    int index;
    // A byte array is indexed by byte and yields a one-byte array, so it is not converted to text.
    if (IsByteArray(objPtr)) {
        int length;
        Jix_GetByteArrayFromObj(objPtr, &length);
        if (!GetIndex(interp, objv[3], length, &index)) {
            return JIX_ERROR;
        }
        if (index >= 0 && index < length) {
            // The array is fetched again because parsing the index may have changed the value's
            // form when both words are the same value.
            const unsigned char *bytes = Jix_GetByteArrayFromObj(objPtr, &length);
            Jix_SetObjResult(interp, Jix_NewByteArrayObj(bytes + index, 1));
        }
        return JIX_OK;
    }
    const int numChars = Jix_GetCharLength(objPtr);
    if (!GetIndex(interp, objv[3], numChars, &index)) {
        return JIX_ERROR;
    }
    // An index outside the string is not an error; the result is left untouched.
    if (index >= 0 && index < numChars) {
        char buf[JIX_UTF_MAX];
        int n = Jix_UniCharToUtf(Jix_GetUniChar(objPtr, index), buf);
        Jix_SetObjResult(interp, Jix_NewStringObj(buf, n));
    }
    return JIX_OK;
}

/*
 * The words of "string map" and "string match": an optional -nocase and
 * two more; `usage` is reported when the count is wrong.
 */
bool ParseNocase(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 const char *usage, bool *nocasePtr) {
    *nocasePtr = false;
    // Callers find their two other words by counting from the end of objv, which works with and
    // without the option.
    if (objc != 4 && objc != 5) {
        WrongArgs(interp, objv, usage);
        return false;
    }
    if (objc == 5) {
        if (!MatchesOption(objv[2], "-nocase")) {
            SetResultText(interp, "bad option \"", Jix_GetString(objv[2]),
                          "\": must be -nocase");
            return false;
        }
        *nocasePtr = true;
    }
    return true;
}

/* ---- string map ---- */

/*
 * One key of a character map. With -nocase the key is kept as lower-case
 * characters and compared against the text decoded as it is scanned.
 */
struct MapKey {
    // The key pointers refer to the text of the map's elements and are not owned, so the map list
    // must stay as it is while the CharMap is in use.
    const char *bytes;
    int length;
    const Jix_UniChar *lower; /* -nocase only */
    int numChars;
    Jix_Obj *valuePtr;
    const char *value; /* its text, once first used */
    int valueLength;
};

class CharMap {
  public:
    CharMap(Jix_Obj *const *mapv, int mapc, bool nocase)
        : nocase_(nocase), numKeys_(mapc / 2), keys_(numKeys_),
          lower_(nocase ? LowerCount(mapv, numKeys_) : 0) {
        Jix_UniChar *lowerOut = lower_.Data();
        for (int i = 0; i < numKeys_; i++) {
            MapKey &key = keys_[i];
            key.bytes = Jix_GetStringFromObj(mapv[2 * i], &key.length);
            key.valuePtr = mapv[2 * i + 1];
            key.value = nullptr;
            key.valueLength = 0;
            key.lower = nullptr;
            key.numChars = 0;
            // An empty key is left out of the start tables and skipped again in Match, so it never
            // matches and cannot stall the scan.
            if (key.length == 0) {
                continue;
            }
            Jix_UniChar first = static_cast<unsigned char>(key.bytes[0]);
            if (nocase) {
                // The lower-case forms of all keys lie one after another in lower_; each key
                // records where its own part starts and how many characters it has.
                key.lower = lowerOut;
                const char *end = key.bytes + key.length;
                for (const char *p = key.bytes; p < end; key.numChars++) {
                    Jix_UniChar ch;
                    p += DecodeChar(p, end, &ch);
                    *lowerOut++ = Jix_UniCharToLower(ch);
                }
                first = key.lower[0];
            }
            /* ASCII text characters a key can start at: a byte, or both cases. */
            if (first >= 0x80) {
                // The bit depends on the low six bits only. A lead byte 0xC3 sets bit 3, and so
                // would any other first value ending in the same bits; Match then compares the
                // keys to tell them apart.
                otherStarts_ |= uint64_t(1) << (first & 63);
            } else if (!nocase) {
                MarkAsciiStart(first);
            } else {
                MarkAsciiStart(first);
                // With -nocase the scan meets text in either case, so both forms of the letter
                // must stop it. For a first character that is no letter this marks the same bit
                // twice, which is harmless.
                MarkAsciiStart(static_cast<unsigned char>(kAsciiCase.upper[first]));
            }
        }
    }

    /* The text of a key's value. */
    const char *Value(const MapKey *keyPtr, int *lengthPtr) {
        // Match returns a pointer to const, so the entry is found again by its index to store the
        // text. A value is fetched on first use, and keys that never match cost nothing here.
        MapKey &key = keys_[static_cast<int>(keyPtr - &keys_[0])];
        if (key.value == nullptr) {
            key.value = Jix_GetStringFromObj(key.valuePtr, &key.valueLength);
        }
        *lengthPtr = key.valueLength;
        return key.value;
    }

    /* Past the ASCII characters at p that no key can start with. */
    const char *Skip(const char *p, const char *end) const {
        // With more than four start bytes the word test would miss some of them, so the byte loop
        // does all the work.
        if (numPatterns_ <= kPatterns) {
            /* Eight bytes at a time: the first flagged byte is a true stop. */
            while (end - p >= 8) {
                uint64_t w;
                memcpy(&w, p, sizeof(w));
                // Bytes above 0x7F stop the scan as well, since a character outside ASCII has to
                // be decoded by Match.
                uint64_t hits = w & kHighs;
                for (uint64_t pattern : patterns_) {
                    uint64_t x = w ^ pattern;
                    // Comparing by XOR makes a matching byte zero, and this expression raises the
                    // high bit of zero bytes. The borrow can also flag a byte above a real zero,
                    // but never one below it, so the lowest flag is right.
                    hits |= (x - kOnes) & ~x & kHighs;
                }
                if (hits != 0) {
                    if constexpr (std::endian::native == std::endian::little) {
                        // The lowest flag is the first byte in memory on a little-endian machine.
                        // Bit 23 is the high bit of byte 2, and 23 >> 3 gives 2.
                        return p + (std::countr_zero(hits) >> 3);
                    }
                    // Elsewhere the lowest flag is not the first byte, so the byte loop below
                    // searches this word.
                    break;
                }
                p += 8;
            }
        }
        // Handles the last few bytes and the cases the word test cannot settle. Each byte passed
        // over is a complete ASCII character, so p stays on a character boundary.
        for (; p < end; p++) {
            auto b = static_cast<unsigned char>(*p);
            if (b >= 0x80 || IsAsciiStart(b)) {
                break;
            }
        }
        return p;
    }

    /*
     * The first key in map order that matches the text at p (before end),
     * or NULL; *usedPtr gets the bytes it covers, *charLenPtr the length of
     * the character at p.
     */
    const MapKey *Match(const char *p, const char *end, int *usedPtr,
                        int *charLenPtr) const {
        Jix_UniChar ch;
        *charLenPtr = DecodeChar(p, end, &ch);
        const auto b = static_cast<unsigned char>(*p);
        Jix_UniChar first;
        if (b < 0x80) {
            first = nocase_ ? static_cast<unsigned char>(kAsciiCase.lower[b]) : b;
        } else {
            // A character outside ASCII may have an ASCII lower-case form, so first can fall below
            // 0x80 here and is then looked up in the ASCII table.
            first = nocase_ ? Jix_UniCharToLower(ch) : b;
        }
        // Rules out most text before any key is compared. The character's length has already been
        // stored, so the caller can step over a whole character when there is no match.
        if (first < 0x80 ? !IsAsciiStart(first)
                         : !((otherStarts_ >> (first & 63)) & 1)) {
            return nullptr;
        }
        const int room = static_cast<int>(end - p);
        // Keys are tried in map order and the first match wins, even if a later key is longer: the
        // map "a 1 ab 2" turns "ab" into "1b".
        for (int i = 0; i < numKeys_; i++) {
            const MapKey &key = keys_[i];
            if (key.length == 0) {
                continue;
            }
            if (!nocase_) {
                // The room test comes first so that memcmp cannot read beyond the end of the text.
                if (key.length <= room &&
                    memcmp(p, key.bytes, static_cast<size_t>(key.length)) == 0) {
                    *usedPtr = key.length;
                    return &key;
                }
            } else if (key.lower[0] == first && NocaseMatch(key, p, end, usedPtr)) {
                return &key;
            }
        }
        return nullptr;
    }

  private:
    /* Characters of all keys (the keys become counted string values). */
    static int LowerCount(Jix_Obj *const *mapv, int numKeys) {
        // Summed in 64 bits and then limited, so that many long keys cannot overflow the size of
        // the array.
        int64_t count = 0;
        for (int i = 0; i < numKeys; i++) {
            count += Jix_GetCharLength(mapv[2 * i]);
        }
        return count > INT_MAX ? INT_MAX : static_cast<int>(count);
    }

    // Compares character by character, because the two cases of a letter may take different
    // numbers of bytes. The bytes used are therefore measured in the text and not taken from the
    // key's length.
    static bool NocaseMatch(const MapKey &key, const char *p, const char *end,
                            int *usedPtr) {
        const char *start = p;
        for (int i = 0; i < key.numChars; i++) {
            if (p >= end) {
                return false;
            }
            Jix_UniChar ch;
            p += DecodeChar(p, end, &ch);
            if (Jix_UniCharToLower(ch) != key.lower[i]) {
                return false;
            }
        }
        *usedPtr = static_cast<int>(p - start);
        return true;
    }

    // The order of these four members matters: the sizes of keys_ and lower_ are computed from the
    // members before them.
    bool nocase_;
    int numKeys_;
    jixtext::ScratchArray<MapKey, 8> keys_;
    jixtext::ScratchArray<Jix_UniChar, 32> lower_;
    void MarkAsciiStart(unsigned c) {
        if (!IsAsciiStart(c)) {
            if (numPatterns_ < kPatterns) {
                // Multiplying by kOnes repeats the byte in all eight places: 0x61 becomes
                // 0x6161616161616161.
                patterns_[numPatterns_] = kOnes * c;
            }
            // Goes on counting past the four that are stored; a count above kPatterns is what
            // tells Skip to leave out the word test. Only characters not marked before are
            // counted.
            numPatterns_++;
        }
        asciiStarts_[c >> 6] |= uint64_t(1) << (c & 63);
    }
    // The two words cover characters 0 to 127, so c must be below 128.
    bool IsAsciiStart(unsigned c) const { return (asciiStarts_[c >> 6] >> (c & 63)) & 1; }

    /*
     * Where keys can start: a bit per ASCII text character, and for other
     * first characters (lower-cased with -nocase; the lead byte without)
     * a bit per value modulo 64, which only rules characters out.
     */
    uint64_t asciiStarts_[2] = {0, 0};
    uint64_t otherStarts_ = 0;
    /*
     * The first few ASCII start bytes, each repeated in a word, for the
     * scan that tests eight bytes at once; unused ones hold 0x80 bytes,
     * which the test for bytes above 0x7F covers anyway.
     */
    static constexpr int kPatterns = 4;
    static constexpr uint64_t kOnes = 0x0101010101010101ULL;
    static constexpr uint64_t kHighs = 0x8080808080808080ULL;
    uint64_t patterns_[kPatterns] = {kHighs, kHighs, kHighs, kHighs};
    int numPatterns_ = 0;
};

/*
 * Text built up in one heap block (taken at the first append, sized by
 * the hint) that then becomes the bytes of a new value, so a result made
 * of many pieces is copied once.
 */
class TextBuilder {
  public:
    explicit TextBuilder(uint64_t hint)
        : hint_(hint < kMaxRoom ? static_cast<unsigned>(hint) : kMaxRoom) {}
    // The builder owns its block and frees it in the destructor, so a copy would free the same
    // block twice.
    TextBuilder(const TextBuilder &) = delete;
    TextBuilder &operator=(const TextBuilder &) = delete;
    ~TextBuilder() {
        if (bytes_ != nullptr) {
            Jix_Free(bytes_);
        }
    }

    /* False once the text would be too large for a value. */
    bool Append(const char *bytes, int length) {
        const uint64_t need = uint64_t(used_) + uint64_t(length);
        if (need > jixtext::MaxResultLength()) {
            return false;
        }
        if (need + 1 > capacity_) {
            uint64_t room = bytes_ == nullptr && need < hint_ ? hint_ : 2 * (need + 1);
            capacity_ = room < kMaxRoom ? static_cast<unsigned>(room) : kMaxRoom;
            bytes_ = bytes_ == nullptr ? Jix_Alloc(capacity_)
                                       : Jix_Realloc(bytes_, capacity_);
        }
        memcpy(bytes_ + used_, bytes, static_cast<size_t>(length));
        used_ = static_cast<unsigned>(need);
        return true;
    }

    /* A new value that owns the text. */
    Jix_Obj *TakeObj() {
        Jix_Obj *objPtr = Jix_NewObj();
        // When nothing was written the new value is returned as created, and any block that was
        // taken is left to the destructor.
        if (used_ > 0) {
            bytes_[used_] = '\0';
            objPtr->bytes = bytes_;
            objPtr->length = static_cast<int>(used_);
            // The value owns the block now; clearing the pointer keeps the destructor from freeing
            // it.
            bytes_ = nullptr;
        }
        return objPtr;
    }

  private:
    static constexpr unsigned kMaxRoom =
        static_cast<unsigned>(JIX_MAX_VALUE_LENGTH) + 1;
    unsigned hint_;
    char *bytes_ = nullptr;
    unsigned used_ = 0;
    unsigned capacity_ = 0;
};

int StringMap(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    bool nocase;
    if (!ParseNocase(interp, objc, objv, "?-nocase? charMap string", &nocase)) {
        return JIX_ERROR;
    }
    int mapc;
    Jix_Obj **mapv;
    if (Jix_ListObjGetElements(interp, objv[objc - 2], &mapc, &mapv) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Obj *stringPtr = objv[objc - 1];
    // An empty map returns the original value; this comes before the check for an even number of
    // elements, which it would also pass.
    if (mapc == 0) {
        Jix_SetObjResult(interp, stringPtr);
        return JIX_OK;
    }
    if (mapc % 2 != 0) {
        SetResultText(interp, "char map list unbalanced");
        return JIX_ERROR;
    }
    int length;
    const char *string = Jix_GetStringFromObj(stringPtr, &length);
    if (length == 0) {
        return JIX_OK;
    }
    CharMap map(mapv, mapc, nocase);

    TextBuilder result(uint64_t(length) + 17);
    const char *end = string + length;
    // Start of the text not yet copied to the result. Unmatched stretches are left in place and
    // appended in one piece when a key matches or the text ends.
    const char *copied = string;
    bool fits = true;
    // For the map "b X" and the text "abc", Skip stops at offset 1, then "a" and "X" are appended
    // and copied becomes 2. The rest, "c", is added after the loop, giving "aXc".
    for (const char *p = string; fits;) {
        p = map.Skip(p, end);
        if (p == end) {
            break;
        }
        int used;
        int charLength;
        const MapKey *key = map.Match(p, end, &used, &charLength);
        if (key == nullptr) {
            // Steps over the whole character, so a match can never begin in the middle of a
            // multi-byte one.
            p += charLength;
            continue;
        }
        int valueLength;
        const char *value = map.Value(key, &valueLength);
        fits = result.Append(copied, static_cast<int>(p - copied)) &&
               result.Append(value, valueLength);
        // The scan resumes after the matched text, so an inserted value is not searched for keys
        // itself.
        p += used;
        copied = p;
    }
    // Any match covers at least one byte because empty keys are skipped, so copied still at the
    // start proves there was none.
    if (copied == string) {
        /* Nothing matched: the text is the result. */
        Jix_SetObjResult(interp, stringPtr);
        return JIX_OK;
    }
    fits = fits && result.Append(copied, static_cast<int>(end - copied));
    if (!fits) {
        return jixtext::ResultTooLarge(interp);
    }
    Jix_SetObjResult(interp, result.TakeObj());
    return JIX_OK;
}

int StringMatch(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    bool nocase;
    if (!ParseNocase(interp, objc, objv, "?-nocase? pattern string", &nocase)) {
        return JIX_ERROR;
    }
    // The matcher takes the text first and the pattern second, the reverse of the order of the
    // words.
    return SetIntResult(interp, Jix_StringCaseMatch(Jix_GetString(objv[objc - 1]),
                                                    Jix_GetString(objv[objc - 2]),
                                                    nocase ? 1 : 0));
}

/* Parses first and last with end = count - 1 and clamps them into range. */
bool GetRange(Jix_Interp *interp, Jix_Obj *firstPtr, Jix_Obj *lastPtr,
              int count, int *firstOut, int *lastOut) {
    // Only the outer sides are limited. With count 5, the range 2 to 9 becomes 2 to 4, while 7 to
    // 9 becomes 7 to 4: an empty range shows as last < first, which callers must test.
    if (!GetIndex(interp, firstPtr, count, firstOut) ||
        !GetIndex(interp, lastPtr, count, lastOut)) {
        return false;
    }
    *firstOut = *firstOut < 0 ? 0 : *firstOut;
    *lastOut = *lastOut >= count ? count - 1 : *lastOut;
    return true;
}

int StringRange(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 5) {
        return WrongArgs(interp, objv, "string first last");
    }
    Jix_Obj *objPtr = objv[2];
    int first;
    int last;
    if (IsByteArray(objPtr)) {
        int length;
        Jix_GetByteArrayFromObj(objPtr, &length);
        if (!GetRange(interp, objv[3], objv[4], length, &first, &last)) {
            return JIX_ERROR;
        }
        if (last >= first) {
            // The indexes may have been the same value as the array, so its bytes are fetched only
            // after both have been parsed.
            const unsigned char *bytes = Jix_GetByteArrayFromObj(objPtr, &length);
            Jix_SetObjResult(interp,
                             Jix_NewByteArrayObj(bytes + first, last - first + 1));
        }
        return JIX_OK;
    }
    const int numChars = Jix_GetCharLength(objPtr);
    if (!GetRange(interp, objv[3], objv[4], numChars, &first, &last)) {
        return JIX_ERROR;
    }
    if (last >= first) {
        // A range that covers the whole string returns the value itself and avoids a copy.
        Jix_SetObjResult(interp, first == 0 && last == numChars - 1
                                     ? objPtr
                                     : Jix_GetRange(objPtr, first, last));
    }
    return JIX_OK;
}

int StringRepeat(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 4) {
        return WrongArgs(interp, objv, "string count");
    }
    int count;
    if (Jix_GetIntFromObj(interp, objv[3], &count) != JIX_OK) {
        return JIX_ERROR;
    }
    int length;
    const char *string = Jix_GetStringFromObj(objv[2], &length);
    // Nothing to repeat: the result is left untouched.
    if (count <= 0 || length == 0) {
        return JIX_OK;
    }
    if (count == 1) {
        Jix_SetObjResult(interp, objv[2]);
        return JIX_OK;
    }
    // The product of two positive ints fits in 64 bits, so the size is exact when NewBufferObj
    // gets it.
    const uint64_t total = uint64_t(length) * uint64_t(count);
    char *out;
    Jix_Obj *resultPtr = jixtext::NewBufferObj(interp, total, &out);
    if (resultPtr == nullptr) {
        return JIX_ERROR;
    }
    /* One copy of the string, then doubling copies of what is written. */
    memcpy(out, string, static_cast<size_t>(length));
    uint64_t done = uint64_t(length);
    while (done < total) {
        // The chunk is never larger than what is already written, so source and destination do not
        // overlap. For "ab" five times, done goes 2, 4, 8, and then the last chunk is cut to 2 to
        // reach 10.
        uint64_t chunk = done < total - done ? done : total - done;
        memcpy(out + done, out, static_cast<size_t>(chunk));
        done += chunk;
    }
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

int StringReplace(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc != 5 && objc != 6) {
        return WrongArgs(interp, objv, "string first last ?string?");
    }
    Jix_Obj *objPtr = objv[2];
    const int numChars = Jix_GetCharLength(objPtr);
    int first;
    int last;
    if (!GetIndex(interp, objv[3], numChars, &first) ||
        !GetIndex(interp, objv[4], numChars, &last)) {
        return JIX_ERROR;
    }
    // A range that lies wholly outside the string, or runs backwards, changes nothing and returns
    // the original value.
    if (last < first || first >= numChars || last < 0) {
        Jix_SetObjResult(interp, objPtr);
        return JIX_OK;
    }
    // Limited only after the test above, which needs the indexes as they were given.
    first = first < 0 ? 0 : first;
    last = last >= numChars ? numChars - 1 : last;

    int newLength = 0;
    const char *newText = "";
    if (objc == 6) {
        newText = Jix_GetStringFromObj(objv[5], &newLength);
    }
    CharView view(objPtr);
    const int headBytes = view.Offset(first);
    // last + 1 may equal the number of characters, which Offset allows; the tail is then empty.
    // Replacing 1 to 2 of "abcde" by "X" keeps 1 byte before and the 2 bytes from offset 3, giving
    // "aXde".
    const int tailStart = view.Offset(last + 1);
    const int tailBytes = view.Length() - tailStart;
    char *out;
    Jix_Obj *resultPtr = jixtext::NewBufferObj(
        interp, uint64_t(headBytes) + uint64_t(newLength) + uint64_t(tailBytes),
        &out);
    if (resultPtr == nullptr) {
        return JIX_ERROR;
    }
    memcpy(out, view.Bytes(), static_cast<size_t>(headBytes));
    memcpy(out + headBytes, newText, static_cast<size_t>(newLength));
    memcpy(out + headBytes + newLength, view.Bytes() + tailStart,
           static_cast<size_t>(tailBytes));
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

int ChangeCase(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
               CaseMode mode) {
    if (objc < 3 || objc > 5) {
        return WrongArgs(interp, objv, "string ?first? ?last?");
    }
    Jix_Obj *objPtr = objv[2];
    int first = 0;
    int last = 0;
    // Stays -1 when no range is given, which marks the whole string for conversion and saves
    // counting its characters.
    int numChars = -1;
    if (objc > 3) {
        numChars = Jix_GetCharLength(objPtr);
        if (!GetIndex(interp, objv[3], numChars, &first)) {
            return JIX_ERROR;
        }
        first = first < 0 ? 0 : first;
        // With only one index, a single character is converted.
        last = first;
        if (objc == 5 && !GetIndex(interp, objv[4], numChars, &last)) {
            return JIX_ERROR;
        }
        last = last >= numChars ? numChars - 1 : last;
        // Also covers a first index past the end, since last has been lowered to the final
        // character. The original value is returned.
        if (last < first) {
            Jix_SetObjResult(interp, objPtr);
            return JIX_OK;
        }
    }
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    if (length == 0) {
        return JIX_OK;
    }
    int start = 0;
    int stop = length;
    if (numChars >= 0) {
        // The indexes count characters, so they are turned into byte offsets here. Text outside
        // start to stop stays as it is, and title case applies to the first character of the
        // range, not of the string.
        CharView view(objPtr);
        string = view.Bytes();
        start = view.Offset(first);
        stop = view.Offset(last + 1);
    }
    /* The converted part never grows, so the copy has room for it. */
    Jix_Obj *resultPtr = Jix_NewStringObj(string, length);
    // The value was just created and is not yet visible to anyone else, so its bytes may be
    // changed in place. This has to be finished before it becomes the result.
    char *bytes = resultPtr->bytes;
    int converted = ConvertCase(bytes + start, string + start, string + stop, mode);
    if (converted < stop - start) {
        // Closes the gap left by a part that became shorter. With 10 bytes, a range 2 to 6 and 3
        // bytes written, the tail moves from 6 to 5 and the length becomes 9.
        memmove(bytes + start + converted, bytes + stop,
                static_cast<size_t>(length - stop));
        resultPtr->length = length - (stop - start - converted);
        bytes[resultPtr->length] = '\0';
    }
    Jix_SetObjResult(interp, resultPtr);
    return JIX_OK;
}

int StringToLower(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return ChangeCase(interp, objc, objv, CaseMode::kLower);
}

int StringToUpper(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return ChangeCase(interp, objc, objv, CaseMode::kUpper);
}

int StringToTitle(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return ChangeCase(interp, objc, objv, CaseMode::kTitle);
}

int Trim(Jix_Interp *interp, int objc, Jix_Obj *const objv[], bool left,
         bool right) {
    if (objc != 3 && objc != 4) {
        return WrongArgs(interp, objv, "string ?chars?");
    }
    // The size leaves out the literal's terminating NUL, which would otherwise join the set.
    int setLength = static_cast<int>(sizeof(kDefaultTrimChars) - 1);
    const char *setChars = kDefaultTrimChars;
    if (objc == 4) {
        setChars = Jix_GetStringFromObj(objv[3], &setLength);
    }
    CharSet set(setChars, setLength);
    int length;
    const char *string = Jix_GetStringFromObj(objv[2], &length);
    const char *start = string;
    const char *end = string + length;
    while (left && start < end) {
        Jix_UniChar ch;
        int n = DecodeChar(start, end, &ch);
        if (!set.Contains(ch)) {
            break;
        }
        start += n;
    }
    // The left end is already settled, and the search does not go back past it. A string made up
    // entirely of set characters ends with start equal to end and gives an empty result.
    while (right && end > start) {
        // Finds where the character before end begins, so that a multi-byte character is tested
        // and removed as a whole.
        const char *prev = Jix_UtfPrev(end, start);
        Jix_UniChar ch;
        DecodeChar(prev, end, &ch);
        if (!set.Contains(ch)) {
            break;
        }
        end = prev;
    }
    // Nothing was removed, so the value itself is returned without a copy.
    if (start == string && end == string + length) {
        Jix_SetObjResult(interp, objv[2]);
    } else {
        Jix_SetObjResult(interp,
                         Jix_NewStringObj(start, static_cast<int>(end - start)));
    }
    return JIX_OK;
}

int StringTrim(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return Trim(interp, objc, objv, true, true);
}

int StringTrimLeft(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return Trim(interp, objc, objv, true, false);
}

int StringTrimRight(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    return Trim(interp, objc, objv, false, true);
}

/* The words of "string wordend" and "string wordstart". */
bool WordIndexArgs(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                   int *numCharsPtr, int *indexPtr) {
    if (objc != 4) {
        WrongArgs(interp, objv, "string index");
        return false;
    }
    *numCharsPtr = Jix_GetCharLength(objv[2]);
    return GetIndex(interp, objv[3], *numCharsPtr, indexPtr);
}

int StringWordEnd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    int numChars, index;
    if (!WordIndexArgs(interp, objc, objv, &numChars, &index)) {
        return JIX_ERROR;
    }
    index = index < 0 ? 0 : index;
    // Includes the empty string, for which the answer is 0.
    if (index >= numChars) {
        return SetIntResult(interp, numChars);
    }
    CharView view(objv[2]);
    int cur = index;
    while (cur < view.NumChars() && Jix_UniCharIsWordChar(view.At(cur))) {
        cur++;
    }
    // Returns the index just after the word. In "ab cd" index 0 gives 2; index 2, the space,
    // belongs to no word and gives 3.
    return SetIntResult(interp, cur == index ? index + 1 : cur);
}

int StringWordStart(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    int numChars, index;
    if (!WordIndexArgs(interp, objc, objv, &numChars, &index)) {
        return JIX_ERROR;
    }
    // An index past the end is moved to the last character. For an empty string that is -1, which
    // the next test turns into 0.
    index = index >= numChars ? numChars - 1 : index;
    if (index <= 0) {
        return SetIntResult(interp, 0);
    }
    CharView view(objv[2]);
    int cur = index;
    // The bound is checked before the character is read, as a word at the very start brings cur to
    // -1.
    while (cur >= 0 && Jix_UniCharIsWordChar(view.At(cur))) {
        cur--;
    }
    // cur stops one before the word, hence the + 1. In "ab cd" index 4 gives 3, while index 2, the
    // space, is its own start.
    return SetIntResult(interp, cur == index ? index : cur + 1);
}

struct Subcommand {
    // Must stay the first member: the option lookup gets only the table and the size of an entry,
    // so it reads the name at the start of each.
    const char *name;
    SubcommandProc proc;
};

// The entry with null pointers ends the table for the lookup and must stay last.
constexpr Subcommand kSubcommands[] = {
    {"bytelength", StringBytelength},
    {"compare", StringCompare},
    {"equal", StringEqual},
    {"first", StringFirst},
    {"index", StringIndex},
    {"is", jixtext::StringIs},
    {"last", StringLast},
    {"length", StringLength},
    {"map", StringMap},
    {"match", StringMatch},
    {"range", StringRange},
    {"repeat", StringRepeat},
    {"replace", StringReplace},
    {"tolower", StringToLower},
    {"toupper", StringToUpper},
    {"totitle", StringToTitle},
    {"trim", StringTrim},
    {"trimleft", StringTrimLeft},
    {"trimright", StringTrimRight},
    {"wordend", StringWordEnd},
    {"wordstart", StringWordStart},
    {nullptr, nullptr},
};

} // namespace

extern "C" {

int Jix_StringObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option arg ?arg ...?");
        return JIX_ERROR;
    }
    /* A word already matched against this table names its entry. */
    const Jix_Obj *wordPtr = objv[1];
    // The cached pointer counts only if the word was looked up in this very table; the same word
    // may hold an entry of another command's table. On a hit the stored entry is called without a
    // search.
    if (wordPtr->typePtr == &jixIndexType &&
        wordPtr->internalRep.twoPtrValue.ptr1 == kSubcommands) {
        return static_cast<const Subcommand *>(wordPtr->internalRep.twoPtrValue.ptr2)
            ->proc(interp, objc, objv);
    }
    int index;
    if (Jix_GetIndexFromObjStruct(interp, objv[1], kSubcommands,
                                  static_cast<int>(sizeof(Subcommand)), "option",
                                  0, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    return kSubcommands[index].proc(interp, objc, objv);
}

} // extern "C"
