/*
 * jixRegexSets.cpp --
 *
 *	Character sets of the regular-expression engine: building them from
 *	characters, ranges and named classes, case folding, complement, the
 *	collating-name table, the zero-width constraint rules, and the table
 *	that numbers the distinct sets of a pattern (the colour map is built
 *	from those). Also the compile-time arena.
 */

#include "regex/jixRegexInt.h"

#include <algorithm>

namespace jixre {

/* ------------------------------------------------------------------------
 * Arena.
 */

Arena::~Arena() {
    // The link is read before the chunk is released, because it lives in the header of the memory
    // being freed. Only raw chunks are released; no destructors run for objects placed in the
    // arena.
    while (chunks != nullptr) {
        Chunk *next = chunks->next;
        Jix_Free(reinterpret_cast<char *>(chunks));
        chunks = next;
    }
}

// Bump allocation from the newest chunk. The result stays valid until the arena is destroyed,
// since nothing is freed singly. The memory is not cleared here. A zero size returns a pointer
// without advancing, so the next allocation may get the same address.
void *Arena::Alloc(size_t size) {
    constexpr size_t kAlign = 16;
    // Rounding the header as well as each request to 16 keeps every result at a multiple of 16
    // from the start of its chunk. A 20-byte request, for example, uses 32 bytes.
    constexpr size_t kHeader = (sizeof(Chunk) + kAlign - 1) & ~(kAlign - 1);
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (chunks == nullptr || chunks->size - chunks->used < size) {
        // A request above 16384 bytes gets a chunk of exactly its rounded size. Only the head
        // chunk is ever tried, so whatever was left in the previous one stays unused.
        size_t want = size > 16384 ? size : 16384;
        Chunk *c = reinterpret_cast<Chunk *>(
            Jix_Alloc((unsigned)(kHeader + want)));
        c->next = chunks;
        c->used = 0;
        c->size = want;
        chunks = c;
    }
    char *base = reinterpret_cast<char *>(chunks) + kHeader;
    void *p = base + chunks->used;
    chunks->used += size;
    return p;
}

/* ------------------------------------------------------------------------
 * Fixed classes. The generated ones (letters, case, punctuation, visible
 * characters) are in jixRegexClasses.cpp.
 */

constexpr GenRange kDigitRanges[] = {
    {48, 57},     {1632, 1641}, {1776, 1785}, {2406, 2415},
    {2534, 2543}, {2662, 2671}, {2790, 2799}, {2918, 2927},
    {3047, 3055}, {3174, 3183}, {3302, 3311}, {3430, 3439},
    {3664, 3673}, {3792, 3801}, {3872, 3881}, {65296, 65305},
};
// Both ends of a range are inclusive, so a single character is written with equal ends.
constexpr GenRange kSpaceRanges[] = {
    {9, 13}, {32, 32}, {160, 160}, {8192, 8203}, {8232, 8233}, {12288, 12288},
};
constexpr GenRange kCntrlRanges[] = {{0, 31}, {127, 159}};
constexpr GenRange kAsciiRanges[] = {{0, 127}};
constexpr GenRange kBlankRanges[] = {{9, 9}, {32, 32}};
constexpr GenRange kXdigitRanges[] = {{48, 57}, {65, 70}, {97, 102}};

// LookupClass returns a position in this array as the class index, so the order must match the CL_
// constants. A missing name would leave a null entry that NameEquals would read through.
constexpr const char *kClassNames[CL_COUNT] = {
    "alnum", "alpha", "ascii", "blank", "cntrl", "digit", "graph",
    "lower", "print", "punct", "space", "upper", "xdigit",
};

template <size_t N> void AddRanges(CharSet &set, const GenRange (&r)[N]) {
    for (size_t i = 0; i < N; i++) {
        set.AddRange(r[i].first, r[i].last);
    }
}

void CharSet::AddGenerated(GeneratedClass which) {
    const ClassTable &t = generatedClasses[which];
    ranges.reserve(ranges.size() + t.count);
    for (int i = 0; i < t.count; i++) {
        AddRange(t.ranges[i].first, t.ranges[i].last);
    }
}

// Appends without sorting or merging, so the result can overlap until Normalize runs.
void CharSet::AddSet(const CharSet &other) {
    for (int i = 0; i < other.ranges.size(); i++) {
        ranges.push(other.ranges[i]);
    }
}

// Brings the set to its canonical form: ascending ranges that neither overlap nor touch. Negate
// depends on the order, and Intern on equal sets having identical ranges.
void CharSet::Normalize() {
    if (ranges.size() < 2) {
        return;
    }
    CharRange *r = ranges.data();
    bool sorted = true;
    for (int i = 1; i < ranges.size() && sorted; i++) {
        sorted = r[i - 1].first <= r[i].first;
    }
    if (!sorted) {
        std::sort(r, r + ranges.size(),
                  [](const CharRange &a, const CharRange &b) {
                      return a.first < b.first;
                  });
    }
    int out = 0;
    for (int i = 1; i < ranges.size(); i++) {
        // The + 1 also joins ranges that merely touch: {48,57} and {58,60} become {48,60}. The end
        // is only ever raised, so a range nested in an earlier one, such as {50,52}, disappears.
        if (r[i].first <= r[out].last + 1) {
            if (r[i].last > r[out].last) {
                r[out].last = r[i].last;
            }
        } else {
            r[++out] = r[i];
        }
    }
    // At least one range survives and out + 1 never exceeds the old size, so this only shrinks the
    // list.
    ranges.resize(out + 1, r[0]);
}

// Collects the gaps between the sorted ranges, within 0 to 0xFFFF. {48,57} becomes {0,47} and
// {58,65535}; an empty set becomes the full range, and the full range becomes empty. The result is
// already in canonical form.
void CharSet::Negate() {
    Normalize();
    Vec<CharRange> result;
    int next = 0;
    for (int i = 0; i < ranges.size(); i++) {
        if (ranges[i].first > next) {
            result.push({next, ranges[i].first - 1});
        }
        // Simply overwriting next is right only because the ranges are sorted and disjoint.
        next = ranges[i].last + 1;
    }
    if (next <= 0xFFFF) {
        result.push({next, 0xFFFF});
    }
    ranges.clear();
    for (int i = 0; i < result.size(); i++) {
        ranges.push(result[i]);
    }
}

// Adds the lower, upper and title forms of each member: {97,122} gains {65,90}. The order relative
// to Negate matters: folding the complement of {97,97} would bring 97 back, as the lower form of
// 65.
void CharSet::AddCaseForms() {
    Normalize();
    // The count is fixed here, and the bounds are copied below, because AddChar changes the list
    // being walked. Added forms are not folded in turn.
    int n = ranges.size();
    for (int i = 0; i < n; i++) {
        int first = ranges[i].first, last = ranges[i].last;
        for (int c = first; c <= last; c++) {
            int forms[3] = {Jix_UniCharToLower(c), Jix_UniCharToUpper(c),
                            Jix_UniCharToTitle(c)};
            for (int f : forms) {
                // Forms inside the current range are skipped to keep the list short; those that
                // fall in another range are merged by the final Normalize.
                if (f < first || f > last) {
                    AddChar(f);
                }
            }
        }
    }
    Normalize();
}

/* Compares a pattern name with an ASCII name, character for character. */
bool NameEquals(const Jix_UniChar *name, int length, const char *ascii) {
    int i = 0;
    for (; i < length; i++) {
        // Testing for the terminator first stops a longer pattern name from reading past the ASCII
        // one.
        if (ascii[i] == '\0' || (unsigned char)ascii[i] != name[i]) {
            return false;
        }
    }
    // Rejects a mere prefix: "alph" passes the loop against "alpha" but leaves ascii[4] at 'a'.
    return ascii[i] == '\0';
}

int LookupClass(const Jix_UniChar *name, int length) {
    for (int i = 0; i < CL_COUNT; i++) {
        if (NameEquals(name, length, kClassNames[i])) {
            return i;
        }
    }
    return -1;
}

void AddClass(CharSet &set, int classIndex, bool icase) {
    // Without regard to case, either class has to accept both cases, so the whole letter class
    // stands in for it.
    if (icase && (classIndex == CL_LOWER || classIndex == CL_UPPER)) {
        classIndex = CL_ALPHA;
    }
    switch (classIndex) {
    case CL_ALNUM:
    case CL_PRINT: /* the class has always been the same set as alnum */
        set.AddGenerated(GEN_ALPHA);
        AddRanges(set, kDigitRanges);
        break;
    case CL_ALPHA: set.AddGenerated(GEN_ALPHA); break;
    case CL_ASCII: AddRanges(set, kAsciiRanges); break;
    case CL_BLANK: AddRanges(set, kBlankRanges); break;
    case CL_CNTRL: AddRanges(set, kCntrlRanges); break;
    case CL_DIGIT: AddRanges(set, kDigitRanges); break;
    case CL_GRAPH: set.AddGenerated(GEN_GRAPH); break;
    case CL_LOWER: set.AddGenerated(GEN_LOWER); break;
    case CL_PUNCT: set.AddGenerated(GEN_PUNCT); break;
    case CL_SPACE: AddRanges(set, kSpaceRanges); break;
    case CL_UPPER: set.AddGenerated(GEN_UPPER); break;
    case CL_XDIGIT: AddRanges(set, kXdigitRanges); break;
    // An unknown index, including the -1 from LookupClass, adds nothing.
    default: break;
    }
}

void AddWordChars(CharSet &set) {
    AddClass(set, CL_ALNUM, false);
    set.AddChar('_');
}

/* ------------------------------------------------------------------------
 * Collating names, searched in this order.
 */

struct CollatingName {
    const char *name;
    int code;
};

constexpr CollatingName kCollatingNames[] = {
    {"NUL", 0}, {"SOH", 1}, {"STX", 2}, {"ETX", 3}, {"EOT", 4}, {"ENQ", 5},
    {"ACK", 6}, {"BEL", 7}, {"alert", 7}, {"BS", 8}, {"backspace", 8},
    {"HT", 9}, {"tab", 9}, {"LF", 10}, {"newline", 10}, {"VT", 11},
    {"vertical-tab", 11}, {"FF", 12}, {"form-feed", 12}, {"CR", 13},
    {"carriage-return", 13}, {"SO", 14}, {"SI", 15}, {"DLE", 16},
    {"DC1", 17}, {"DC2", 18}, {"DC3", 19}, {"DC4", 20}, {"NAK", 21},
    {"SYN", 22}, {"ETB", 23}, {"CAN", 24}, {"EM", 25}, {"SUB", 26},
    {"ESC", 27}, {"IS4", 28}, {"FS", 28}, {"IS3", 29}, {"GS", 29},
    {"IS2", 30}, {"RS", 30}, {"IS1", 31}, {"US", 31}, {"space", 32},
    {"exclamation-mark", 33}, {"quotation-mark", 34}, {"number-sign", 35},
    {"dollar-sign", 36}, {"percent-sign", 37}, {"ampersand", 38},
    {"apostrophe", 39}, {"left-parenthesis", 40},
    {"right-parenthesis", 41}, {"asterisk", 42}, {"plus-sign", 43},
    {"comma", 44}, {"hyphen", 45}, {"hyphen-minus", 45}, {"period", 46},
    {"full-stop", 46}, {"slash", 47}, {"solidus", 47}, {"zero", 48},
    {"one", 49}, {"two", 50}, {"three", 51}, {"four", 52}, {"five", 53},
    {"six", 54}, {"seven", 55}, {"eight", 56}, {"nine", 57}, {"colon", 58},
    {"semicolon", 59}, {"less-than-sign", 60}, {"equals-sign", 61},
    {"greater-than-sign", 62}, {"question-mark", 63},
    {"commercial-at", 64}, {"left-square-bracket", 91}, {"backslash", 92},
    {"reverse-solidus", 92}, {"right-square-bracket", 93},
    {"circumflex", 94}, {"circumflex-accent", 94}, {"underscore", 95},
    {"low-line", 95}, {"grave-accent", 96}, {"left-brace", 123},
    {"left-curly-bracket", 123}, {"vertical-line", 124},
    {"right-brace", 125}, {"right-curly-bracket", 125}, {"tilde", 126},
    {"DEL", 127},
};

// Matching is case-sensitive and covers only the names in the table. Failure is -1 because 0 is a
// real result, the code of "NUL".
int LookupCollatingName(const Jix_UniChar *name, int length) {
    for (const CollatingName &entry : kCollatingNames) {
        if (NameEquals(name, length, entry.name)) {
            return entry.code;
        }
    }
    return -1;
}

/* ------------------------------------------------------------------------
 * Constraints.
 */

bool ConstraintHolds(int kind, int prev, int next) {
    // Anything but a word character counts as non-word, including the text edges and newlines. So
    // C_WORD_END and C_WORD_BOUND both hold between P_WORD and N_EOT.
    bool prevWord = prev == P_WORD;
    bool nextWord = next == N_WORD;
    switch (kind) {
    case C_CARET: return prev == P_BOT;
    case C_CARET_NL: return prev == P_BOT || prev == P_NL;
    case C_DOLLAR: return next == N_EOT;
    case C_DOLLAR_NL: return next == N_EOT || next == N_NL;
    // Unlike C_CARET, this also accepts P_BOT_NOTBOL; C_TEXT_END likewise accepts N_EOT_NOTEOL,
    // which C_DOLLAR refuses.
    case C_TEXT_BEGIN: return prev == P_BOT || prev == P_BOT_NOTBOL;
    case C_TEXT_END: return next == N_EOT || next == N_EOT_NOTEOL;
    case C_WORD_START: return !prevWord && nextWord;
    case C_WORD_END: return prevWord && !nextWord;
    case C_WORD_BOUND: return prevWord != nextWord;
    case C_NOT_WORD_BOUND: return prevWord == nextWord;
    default: return false;
    }
}

/* ------------------------------------------------------------------------
 * The table of distinct sets.
 */

int SetTable::Intern(CharSet &set) {
    set.Normalize();
    uint32_t h = 2166136261u;
    for (int i = 0; i < set.ranges.size(); i++) {
        h = (h ^ (uint32_t)set.ranges[i].first) * 16777619u;
        h = (h ^ (uint32_t)set.ranges[i].last) * 16777619u;
    }
    int count = set.ranges.size();
    for (int i = 0; i < starts.size(); i++) {
        // The hash and length only screen candidates; the byte comparison decides, so a hash
        // collision cannot merge different sets. It compares whole CharRange objects, which
        // therefore must have no padding. Empty sets match on length alone, without passing
        // possibly null data to memcmp.
        if (hashes[i] == h && lengths[i] == count &&
            (count == 0 ||
             memcmp(pool.data() + starts[i], set.ranges.data(),
                    sizeof(CharRange) * (size_t)count) == 0)) {
            return i;
        }
    }
    // The start is recorded before the pool grows: with 3 ranges pooled, a set of 2 gets start 3
    // and length 2. It is an offset, not a pointer, so it survives reallocation of the pool. The
    // three arrays must grow together, as one index serves them all.
    starts.push(pool.size());
    lengths.push(count);
    hashes.push(h);
    for (int i = 0; i < count; i++) {
        pool.push(set.ranges[i]);
    }
    return starts.size() - 1;
}

} // namespace jixre
