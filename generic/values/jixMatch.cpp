/*
 * jixMatch.cpp --
 *
 *	Glob-style pattern matching: `*` (any run of bytes), `?` (one
 *	character), `[...]` (one character from a set of characters and ranges)
 *	and `\x` (x literally). Used by string match, switch -glob, lsearch,
 *	array names, info and file name globbing.
 *
 *	The answer is the one of the recursive definition, in which a `*`
 *	tries the rest of the pattern at every byte position from the current
 *	one up to the end of the string. Searching that way takes time
 *	exponential in the number of stars, so it is found by one of two
 *	matchers, each in time bounded by pattern length times string length:
 *
 *	- The common one keeps a single backtrack point, the last star seen.
 *	  Once the part of the pattern between two stars has matched at the
 *	  earliest place it can, no later place needs trying: a later start
 *	  ends later, and the next star can skip anything the earlier end
 *	  leaves. That holds while every step of the part took one byte of the
 *	  string and the pattern's path is fixed, so the matcher gives up (and
 *	  says so) when a committed part read a multi-byte character, and when
 *	  it meets a set while the pattern holds a range that may end in `]`
 *	  (after such a set the pattern resumes at a place that depends on
 *	  the character matched).
 *	- The general one walks the string once, keeping the set of pattern
 *	  positions that the recursive search could be at for each string
 *	  position: exact for every pattern, a little slower.
 *
 *	Neither pattern nor string is read past its NUL.
 */

#include "jixInt.h"

#include <bit>
#include <cstdint>

namespace {

/* One UTF-8 character of pattern or string, lowered when asked. */
inline Jix_UniChar NextChar(const char **pPtr, bool nocase) {
    Jix_UniChar ch;
    *pPtr += Jix_UtfToUniChar(*pPtr, &ch);
    return nocase ? Jix_UniCharToLower(ch) : ch;
}

/*
 * `[...]` against one character of the string. On a match the pattern
 * moves past the closing `]`, or to its end when there is none.
 */
bool MatchSet(const char **strPtr, const char **patPtr, bool nocase) {
    Jix_UniChar c = NextChar(strPtr, nocase);
    const char *pat = *patPtr + 1;
    for (;;) {
        if (*pat == ']' || *pat == '\0') {
            return false;
        }
        Jix_UniChar first = NextChar(&pat, nocase);
        if (*pat == '-') {
            pat++;
            if (*pat == '\0') {
                return false;
            }
            Jix_UniChar last = NextChar(&pat, nocase);
            if ((first <= c && c <= last) || (last <= c && c <= first)) {
                break;
            }
        } else if (first == c) {
            break;
        }
    }
    while (*pat != ']' && *pat != '\0') {
        pat++;
    }
    if (*pat == ']') {
        pat++;
    }
    *patPtr = pat;
    return true;
}

/* A literal: one byte, or with kChars one whole character. */
template <bool kChars>
inline bool MatchLiteral(const char **strPtr, const char **patPtr,
                         bool nocase) {
    if constexpr (kChars) {
        return NextChar(strPtr, nocase) == NextChar(patPtr, nocase);
    } else {
        return *(*strPtr)++ == *(*patPtr)++;
    }
}

/*
 * One step of the pattern other than a star, against a string that is
 * not at its end. On success both positions move past what matched.
 */
template <bool kChars>
inline bool MatchStep(const char **strPtr, const char **patPtr, bool nocase) {
    switch (**patPtr) {
    case '?': {
        Jix_UniChar ch;
        *strPtr += Jix_UtfToUniChar(*strPtr, &ch);
        (*patPtr)++;
        return true;
    }
    case '[':
        return MatchSet(strPtr, patPtr, nocase);
    case '\\':
        (*patPtr)++;
        if (**patPtr == '\0') {
            return false;
        }
        return MatchLiteral<kChars>(strPtr, patPtr, nocase);
    default:
        return MatchLiteral<kChars>(strPtr, patPtr, nocase);
    }
}

/*
 * Byte matching can skip the string positions where the literal that
 * follows a star cannot match. Returns false when none is left.
 */
template <bool kChars>
inline bool FirstCandidate(const char *pat, const char **strPtr) {
    if constexpr (!kChars) {
        char lit = *pat;
        if (lit != '?' && lit != '[' && lit != '\\') {
            const char *s = *strPtr;
            while (*s != '\0' && *s != lit) {
                s++;
            }
            *strPtr = s;
            return *s != '\0';
        }
    }
    (void)pat;
    (void)strPtr;
    return true;
}

/* A set with a range that ends in `]`, or anything that could be one. */
bool MayHaveRangeToBracket(const char *pat) {
    for (const char *p = pat; (p = strchr(p, '-')) != nullptr; p++) {
        if (p[1] == ']') {
            return true;
        }
    }
    return false;
}

enum class Verdict { kMatch, kFail, kUnsure };

/*
 * The matcher with one backtrack point (see the top of the file). kUnsure
 * when a part between two stars read a multi-byte character, where an
 * earlier star might have to move after all, or when the pattern has a set
 * whose range may end in `]`.
 */
template <bool kChars>
Verdict MatchWithLastStar(const char *str, const char *pat, bool nocase) {
    const char *starPat = nullptr; /* the pattern after the last star */
    const char *starStr = nullptr; /* where the rest is being tried */
    bool wide = false;             /* a step since that star took > 1 byte */
    bool setsChecked = false;      /* the sets from the first one on */
    for (;;) {
        if (*pat == '*') {
            while (*pat == '*') {
                pat++;
            }
            if (*pat == '\0') {
                return Verdict::kMatch;
            }
            if (starPat != nullptr && wide) {
                return Verdict::kUnsure;
            }
            starPat = pat;
            starStr = str;
            wide = false;
            if (!FirstCandidate<kChars>(starPat, &starStr)) {
                return Verdict::kFail;
            }
            str = starStr;
            continue;
        }
        if (*pat == '\0') {
            if (*str == '\0') {
                return Verdict::kMatch;
            }
        } else if (*str != '\0') {
            if (*pat == '[' && !setsChecked) {
                if (MayHaveRangeToBracket(pat)) {
                    return Verdict::kUnsure;
                }
                setsChecked = true;
            }
            const char *before = str;
            if (MatchStep<kChars>(&str, &pat, nocase)) {
                wide |= str - before > 1;
                continue;
            }
        }
        /* A mismatch: the last star takes one more byte. */
        if (starPat == nullptr || *starStr == '\0') {
            return Verdict::kFail;
        }
        starStr++;
        if (!FirstCandidate<kChars>(starPat, &starStr)) {
            return Verdict::kFail;
        }
        str = starStr;
        pat = starPat;
        wide = false;
    }
}

/*
 * Rows of pattern positions, one bit each, for the string positions that
 * a step can reach: a step reads at most three bytes, so four rows in
 * turn cover the current position and those ahead of it.
 */
class PositionRows {
  public:
    explicit PositionRows(size_t numPositions)
        : words_((numPositions + 63) / 64) {
        size_t total = kRows * words_;
        bits_ = total <= kInlineWords
                    ? inline_
                    : reinterpret_cast<uint64_t *>(
                          Jix_Alloc(static_cast<unsigned>(total * 8)));
        memset(bits_, 0, total * 8);
    }
    ~PositionRows() {
        if (bits_ != inline_) {
            Jix_Free(reinterpret_cast<char *>(bits_));
        }
    }
    PositionRows(const PositionRows &) = delete;
    PositionRows &operator=(const PositionRows &) = delete;

    uint64_t *Row(size_t stringPos) {
        return bits_ + (stringPos % kRows) * words_;
    }
    size_t Words() const { return words_; }
    static void Set(uint64_t *row, size_t pos) {
        row[pos / 64] |= uint64_t(1) << (pos % 64);
    }
    bool AllEmpty() const {
        for (size_t i = 0; i < kRows * words_; i++) {
            if (bits_[i] != 0) {
                return false;
            }
        }
        return true;
    }

  private:
    static constexpr size_t kRows = JIX_UTF_MAX + 1;
    static constexpr size_t kInlineWords = kRows * 4;
    size_t words_;
    uint64_t inline_[kInlineWords];
    uint64_t *bits_;
};

/*
 * The general matcher: for each string position in turn, every pattern
 * position the recursive search could stand at there, in increasing
 * order, so that a star's "the rest at this same position" is met in the
 * same sweep.
 */
template <bool kChars>
int MatchAllPositions(const char *str, const char *pat, bool nocase) {
    const size_t strLen = strlen(str);
    const size_t patLen = strlen(pat);
    PositionRows rows(patLen + 1);
    PositionRows::Set(rows.Row(0), 0);
    for (size_t s = 0; s <= strLen; s++) {
        uint64_t *row = rows.Row(s);
        for (size_t w = 0; w < rows.Words(); w++) {
            while (row[w] != 0) {
                const size_t p = w * 64 + size_t(std::countr_zero(row[w]));
                row[w] &= row[w] - 1;
                const char *patPos = pat + p;
                if (*patPos == '*') {
                    if (patPos[1] == '\0') {
                        return 1;
                    }
                    PositionRows::Set(row, p + 1);
                    if (s < strLen) {
                        PositionRows::Set(rows.Row(s + 1), p);
                    }
                    continue;
                }
                if (*patPos == '\0') {
                    if (s == strLen) {
                        return 1;
                    }
                    continue;
                }
                if (s == strLen) {
                    continue;
                }
                const char *strPos = str + s;
                if (MatchStep<kChars>(&strPos, &patPos, nocase)) {
                    PositionRows::Set(rows.Row(size_t(strPos - str)),
                                      size_t(patPos - pat));
                }
            }
        }
        if (rows.AllEmpty()) {
            return 0;
        }
    }
    return 0;
}

template <bool kChars>
int GlobMatch(const char *str, const char *pat, bool nocase) {
    Verdict verdict = MatchWithLastStar<kChars>(str, pat, nocase);
    if (verdict != Verdict::kUnsure) {
        return verdict == Verdict::kMatch;
    }
    return MatchAllPositions<kChars>(str, pat, nocase);
}

} // namespace

extern "C" {

int Jix_StringMatch(const char *string, const char *pattern) {
    return GlobMatch<false>(string, pattern, false);
}

int Jix_StringCaseMatch(const char *string, const char *pattern,
                        int nocase) {
    return GlobMatch<true>(string, pattern, nocase != 0);
}

} // extern "C"
