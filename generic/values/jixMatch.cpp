/*
 * jixMatch.cpp --
 *
 *	Glob-style pattern matching: `*` (any run of bytes), `?` (one
 *	character), `[...]` (one character from a set of characters and ranges)
 *	and `\x` (x literally). Used by string match, switch -glob, lsearch,
 *	array names, info and file name globbing.
 *
 *	A `*` tries the rest of the pattern at every byte position from the
 *	current one up to the end of the string, the first success winning.
 *	That search is done here with an explicit stack of star positions
 *	instead of recursion, so a pattern with very many stars cannot exhaust
 *	the machine stack; the order of trials is exactly that of the
 *	recursive definition. Neither pattern nor string is read past its NUL.
 */

#include "jixInt.h"

namespace {

enum class Outcome { kMatch, kFail, kStar };

/* A `*` under trial: the pattern after it and the next string position
 * to try the rest of the pattern at. */
struct StarFrame {
    const char *pattern;
    const char *string;
};

/* The stack of stars under trial: a few in place, more on the heap. */
class StarStack {
  public:
    StarStack() = default;
    StarStack(const StarStack &) = delete;
    StarStack &operator=(const StarStack &) = delete;
    ~StarStack() {
        if (frames_ != inline_) {
            Jix_Free((char *)frames_);
        }
    }
    bool Empty() const { return count_ == 0; }
    StarFrame &Top() { return frames_[count_ - 1]; }
    void Pop() { count_--; }
    void Push(const char *pattern, const char *string) {
        if (count_ == capacity_) {
            GrowFrames();
        }
        frames_[count_++] = {pattern, string};
    }

  private:
    void GrowFrames() {
        int capacity = capacity_ * 2;
        unsigned bytes = (unsigned)capacity * sizeof(StarFrame);
        StarFrame *frames;
        if (frames_ == inline_) {
            frames = (StarFrame *)Jix_Alloc(bytes);
            memcpy(frames, inline_, sizeof(inline_));
        } else {
            frames = (StarFrame *)Jix_Realloc((char *)frames_, bytes);
        }
        frames_ = frames;
        capacity_ = capacity;
    }

    static constexpr int kInlineFrames = 16;
    StarFrame inline_[kInlineFrames];
    StarFrame *frames_ = inline_;
    int count_ = 0;
    int capacity_ = kInlineFrames;
};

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
 * Matches from the current positions up to the end of the pattern or the
 * next `*`. At a star the pattern is left after it (runs of stars act as
 * one) and the string where the star begins.
 */
template <bool kChars>
Outcome MatchUntilStar(const char **strPtr, const char **patPtr,
                       bool nocase) {
    const char *str = *strPtr;
    const char *pat = *patPtr;
    for (;;) {
        char p = *pat;
        if (p == '\0') {
            return *str == '\0' ? Outcome::kMatch : Outcome::kFail;
        }
        if (p == '*') {
            while (*pat == '*') {
                pat++;
            }
            *strPtr = str;
            *patPtr = pat;
            return Outcome::kStar;
        }
        if (*str == '\0') {
            return Outcome::kFail;
        }
        switch (p) {
        case '?': {
            Jix_UniChar ch;
            str += Jix_UtfToUniChar(str, &ch);
            pat++;
            break;
        }
        case '[':
            if (!MatchSet(&str, &pat, nocase)) {
                return Outcome::kFail;
            }
            break;
        case '\\':
            pat++;
            if (*pat == '\0') {
                return Outcome::kFail;
            }
            if (!MatchLiteral<kChars>(&str, &pat, nocase)) {
                return Outcome::kFail;
            }
            break;
        default:
            if (!MatchLiteral<kChars>(&str, &pat, nocase)) {
                return Outcome::kFail;
            }
            break;
        }
    }
}

/*
 * Byte matching can skip the string positions where the literal that
 * follows a star cannot match. Returns false when none is left.
 */
template <bool kChars>
inline bool FirstCandidate(StarFrame *frame) {
    if constexpr (!kChars) {
        char lit = *frame->pattern;
        if (lit != '?' && lit != '[' && lit != '\\') {
            const char *s = frame->string;
            while (*s != '\0' && *s != lit) {
                s++;
            }
            frame->string = s;
            return *s != '\0';
        }
    }
    (void)frame;
    return true;
}

template <bool kChars>
int GlobMatch(const char *str, const char *pat, bool nocase) {
    StarStack stars;
    for (;;) {
        Outcome outcome = MatchUntilStar<kChars>(&str, &pat, nocase);
        if (outcome == Outcome::kMatch) {
            return 1;
        }
        if (outcome == Outcome::kStar) {
            if (*pat == '\0') {
                return 1;
            }
            stars.Push(pat, str);
            if (FirstCandidate<kChars>(&stars.Top())) {
                str = stars.Top().string;
                continue;
            }
            stars.Pop();
        }
        /* Failure: the innermost star moves on by one byte. */
        for (;;) {
            if (stars.Empty()) {
                return 0;
            }
            StarFrame &top = stars.Top();
            if (*top.string != '\0') {
                top.string++;
                if (FirstCandidate<kChars>(&top)) {
                    str = top.string;
                    pat = top.pattern;
                    break;
                }
            }
            stars.Pop();
        }
    }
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
