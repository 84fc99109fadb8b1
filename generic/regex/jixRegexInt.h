/*
 * jixRegexInt.h --
 *
 *	Records shared by the files of the regular-expression engine. The
 *	pipeline is: jixRegexParse.cpp reads the pattern into a syntax tree of
 *	`Ast` nodes over character sets; jixRegexCompile.cpp partitions the
 *	characters into colours, builds one nondeterministic automaton (`Nfa`)
 *	for the whole pattern plus one per lookahead constraint, and beside it
 *	the subexpression tree (`TNode`) of the parts whose positions must be
 *	found later; jixRegexDfa.cpp runs an automaton as a lazily built
 *	deterministic one; jixRegexExec.cpp finds matches and dissects them.
 *
 *	Every subexpression-tree node names a begin and an end state of the
 *	one automaton. The automaton is built so that those two states seal
 *	the node's part: no arc enters a part's begin state or leaves its end
 *	state from inside the part. A run that starts at a node's begin state
 *	and asks whether its end state is reached therefore tests exactly that
 *	part, and the same automaton (and its run-time cache) serves the search
 *	and every dissection.
 */

#ifndef JIX_REGEX_INT_H
#define JIX_REGEX_INT_H

#include "jix.h"
#include "regex/jixRegex.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace jixre {

/* ------------------------------------------------------------------------
 * Small containers on the core's allocator. Elements must be trivially
 * copyable; allocation failure stops the process in the allocator.
 */

template <typename T> class Vec {
  public:
    Vec() = default;
    ~Vec() { Jix_Free(reinterpret_cast<char *>(items)); }
    Vec(const Vec &) = delete;
    Vec &operator=(const Vec &) = delete;

    int size() const { return count; }
    bool empty() const { return count == 0; }
    T *data() { return items; }
    const T *data() const { return items; }
    T &operator[](int i) { return items[i]; }
    const T &operator[](int i) const { return items[i]; }
    T &back() { return items[count - 1]; }

    void reserve(int want) {
        if (want <= capacity) {
            return;
        }
        int grown = capacity < 8 ? 8 : capacity;
        while (grown < want) {
            grown = grown > (1 << 29) ? want : grown * 2;
        }
        items = reinterpret_cast<T *>(Jix_Realloc(
            reinterpret_cast<char *>(items), (unsigned)(grown * sizeof(T))));
        capacity = grown;
    }
    void push(const T &value) {
        if (count == capacity) {
            reserve(count + 1);
        }
        items[count++] = value;
    }
    void pop() { count--; }
    void resize(int n, const T &fill) {
        reserve(n);
        for (int i = count; i < n; i++) {
            items[i] = fill;
        }
        count = n;
    }
    void clear() { count = 0; }
    /* Hands the buffer to the caller, who frees it with Jix_Free. */
    T *release() {
        T *result = items;
        items = nullptr;
        count = capacity = 0;
        return result;
    }

  private:
    T *items = nullptr;
    int count = 0;
    int capacity = 0;
};

/* Bump allocation of compile-time records, all freed together. */
class Arena {
  public:
    Arena() = default;
    ~Arena();
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    void *Alloc(size_t size);
    template <typename T> T *New() {
        T *p = static_cast<T *>(Alloc(sizeof(T)));
        memset(static_cast<void *>(p), 0, sizeof(T));
        return p;
    }
    template <typename T> T *Array(int n) {
        return n == 0 ? nullptr
                      : static_cast<T *>(Alloc(sizeof(T) * (size_t)n));
    }

  private:
    struct Chunk {
        Chunk *next;
        size_t used;
        size_t size;
    };
    Chunk *chunks = nullptr;
};

/* ------------------------------------------------------------------------
 * Character sets and classes.
 */

struct CharRange {
    int first;
    int last;
};

struct GenRange {
    unsigned short first;
    unsigned short last;
};

struct ClassTable {
    const GenRange *ranges;
    int count;
};

enum GeneratedClass { GEN_ALPHA, GEN_LOWER, GEN_UPPER, GEN_PUNCT, GEN_GRAPH };
extern const ClassTable generatedClasses[5];

/* A set under construction: ranges in any order until Normalize. */
class CharSet {
  public:
    void AddChar(int c) { AddRange(c, c); }
    void AddRange(int first, int last) { ranges.push({first, last}); }
    void AddGenerated(GeneratedClass which);
    void AddSet(const CharSet &other);
    void Normalize();             /* sort and merge */
    void Negate();                /* complement over 0..0xFFFF; normalizes */
    void AddCaseForms();          /* lower, upper and title forms */
    Vec<CharRange> ranges;
};

enum ClassIndex {
    CL_ALNUM, CL_ALPHA, CL_ASCII, CL_BLANK, CL_CNTRL, CL_DIGIT, CL_GRAPH,
    CL_LOWER, CL_PRINT, CL_PUNCT, CL_SPACE, CL_UPPER, CL_XDIGIT, CL_COUNT
};

/* Named classes ("alpha", ...) by index; -1 when unknown. */
int LookupClass(const Jix_UniChar *name, int length);
void AddClass(CharSet &set, int classIndex, bool icase);
/* Collating names; -1 when unknown. */
int LookupCollatingName(const Jix_UniChar *name, int length);
/* Word characters: [[:alnum:]_]. */
void AddWordChars(CharSet &set);

/* Distinct sets of a pattern, numbered in order of first use. */
class SetTable {
  public:
    int Intern(CharSet &set); /* normalizes `set`; returns its number */
    int Count() const { return starts.size(); }
    const CharRange *Ranges(int i) const { return pool.data() + starts[i]; }
    int NumRanges(int i) const { return lengths[i]; }

  private:
    Vec<CharRange> pool;
    Vec<int> starts;
    Vec<int> lengths;
    Vec<uint32_t> hashes;
};

/* ------------------------------------------------------------------------
 * The syntax tree of a pattern.
 */

enum class AstKind : uint8_t {
    EMPTY,     /* matches the empty string */
    SET,       /* one character of set `num` */
    CAT,       /* kids in order */
    ALT,       /* one of kids */
    GROUP,     /* kid, capturing subexpression `num` when num > 0 */
    REPEAT,    /* kid, min to max times (max INF: unbounded) */
    BACKREF,   /* the text of group `num`, min to max times */
    CONSTRAINT,/* zero-width test of kind `num` (ConstraintKind) */
    LOOKAHEAD, /* zero-width lookahead constraint `num`; `neg` when negative */
};

enum Pref : uint8_t { PREF_NONE = 0, PREF_LONG = 1, PREF_SHORT = 2 };

constexpr int INF = 256; /* an unbounded repetition count */

struct Ast {
    AstKind kind;
    uint8_t pref;     /* own preference after parsing (see Parser) */
    bool neg;         /* LOOKAHEAD: negative */
    bool dissect;     /* contains a capture or a back reference */
    int num;
    int min, max;
    int numKids;
    Ast **kids;       /* CAT, ALT; GROUP, REPEAT, LOOKAHEAD have kids[0] */
};

/* Zero-width tests, and the context they look at: the category of the
 * character before the position and of the one after it. */
enum ConstraintKind : uint8_t {
    C_CARET,      /* "^": start of the text, unless REG_NOTBOL */
    C_CARET_NL,   /* "^" with REG_NEWLINE_ANCHOR: also after a newline */
    C_DOLLAR,     /* "$": end of the text, unless REG_NOTEOL */
    C_DOLLAR_NL,  /* "$" with REG_NEWLINE_ANCHOR: also before a newline */
    C_TEXT_BEGIN, /* "\A" */
    C_TEXT_END,   /* "\Z" */
    C_WORD_START,
    C_WORD_END,
    C_WORD_BOUND,
    C_NOT_WORD_BOUND,
    C_NUM_KINDS
};

/* Category of the character before a position. */
enum PrevCat : uint8_t { P_BOT, P_BOT_NOTBOL, P_NL, P_WORD, P_OTHER, P_NUM };
/* Category of the character after a position. */
enum NextCat : uint8_t { N_EOT, N_EOT_NOTEOL, N_NL, N_WORD, N_OTHER, N_NUM };
/* Category of a colour (a real character). */
enum CharCat : uint8_t { CAT_NL, CAT_WORD, CAT_OTHER };

inline PrevCat PrevOfChar(CharCat c) {
    return static_cast<PrevCat>((int)P_NL + (int)c);
}
inline NextCat NextOfChar(CharCat c) {
    return static_cast<NextCat>((int)N_NL + (int)c);
}
bool ConstraintHolds(int kind, int prev, int next);

struct Lookahead {
    Ast *ast;
};

/* The result of parsing. */
struct ParseResult {
    Ast *root;
    Vec<Lookahead> lookaheads;
    int flags;   /* compile flags in force after directives and options */
    int info;
    int nsub;    /* capturing groups (numbered ones) */
    bool usesWord;    /* a word constraint appears */
    bool usesNewline; /* a newline-sensitive anchor or flag is in force */
    int usedConstraints; /* bit per ConstraintKind */
};

int ParsePattern(const Jix_UniChar *pattern, int length, int flags,
                 Arena &arena, SetTable &sets, ParseResult &result);

/* ------------------------------------------------------------------------
 * Automata.
 */

enum ArcKind : uint8_t { ARC_EMPTY, ARC_CONSTRAINT, ARC_LOOKAHEAD };

struct EpsArc {        /* an arc that consumes nothing */
    int to;
    uint8_t kind;      /* ArcKind */
    uint8_t neg;       /* lookahead: negative */
    uint16_t param;    /* constraint kind */
    int lookahead;     /* lookahead: constraint number */
};

struct ConArc {        /* an arc that consumes one character */
    int to;
    int set;
};

struct Nfa {
    int numStates;
    int start;
    int final;
    int *epsStart;     /* numStates + 1 offsets into eps */
    EpsArc *eps;
    int *conStart;     /* numStates + 1 offsets into con */
    ConArc *con;
    bool hasLookahead;
};

void FreeNfa(Nfa &nfa);

/* Subexpression tree for dissection. */
enum TKind : uint8_t { T_LEAF, T_CAT, T_ALT, T_CAPTURE, T_BACKREF };

struct TNode {
    uint8_t kind;
    uint8_t pref;      /* PREF_LONG or PREF_SHORT */
    int begin, end;    /* sealed states of the main automaton */
    int num;           /* capture or back-reference group */
    int min, max;      /* back reference repetition */
    int firstKid;      /* into JixRegexGuts::kids */
    int numKids;
    int mem;           /* offset of this node's dissection memory */
    bool retry;        /* other ways of matching can matter to a back
                        * reference (see jixRegexExec.cpp) */
    int capLo, capHi;  /* the capture numbers in this subtree */
};

struct TKid {
    int node;
    uint8_t splitPref; /* how the part of a concatenation from here on splits */
};

struct Dfa;

typedef int(BackrefCompare)(const Jix_UniChar *a, const Jix_UniChar *b,
                            int length);

} // namespace jixre

/* The private compiled form. */
struct JixRegexGuts {
    int magic;                 /* JIX_REGEX_GUTS_MAGIC while valid */
    int cflags;
    int info;
    int nsub;
    /* subexpression tree */
    jixre::TNode *tree;
    int numTree;
    jixre::TKid *kids;
    int root;                  /* -1: nothing to dissect */
    int memSize;
    /* automata */
    jixre::Nfa main;
    jixre::Nfa *lookaheads;
    int numLookaheads;
    /* colours */
    const uint16_t *colourMap[256];
    uint16_t *colourBlocks;
    int numColours;
    uint8_t *colourCat;        /* CharCat per colour */
    uint32_t *setBits;         /* per set, a bit per colour */
    int setWords;
    int numSets;
    uint8_t canonPrev[jixre::P_NUM];
    /* matching */
    jixre::BackrefCompare *compare;
    bool anyShorter;           /* some node prefers the shortest */
    uint8_t rootPref;
    bool anchored;             /* every way in starts at the text's start */
    /* run-time caches, built on first use */
    jixre::Dfa *mainDfa;
    jixre::Dfa **lookaheadDfas;
};

#define JIX_REGEX_GUTS_MAGIC 0xFED9

namespace jixre {

inline int ColourOf(const JixRegexGuts *g, Jix_UniChar c) {
    return g->colourMap[c >> 8][c & 0xFF];
}
inline bool SetHasColour(const JixRegexGuts *g, int set, int colour) {
    return (g->setBits[(size_t)set * g->setWords + (colour >> 5)] >>
            (colour & 31)) & 1u;
}

/* ------------------------------------------------------------------------
 * Running automata.
 */

/* Everything one execution needs. */
struct Exec {
    JixRegexGuts *g;
    const Jix_UniChar *text;
    int n;
    int eflags;
    Dfa *mainDfa;
    Dfa **lookaheadDfas;
    Jix_RegExpIndices *pm;   /* nsub + 1 pairs */
    int *mem;                /* dissection memory */
    int status;              /* first failure other than a mismatch */
};

Dfa *NewDfa(const JixRegexGuts *g, const Nfa *nfa, int cacheSize);
void FreeDfa(Dfa *d);
int DefaultCacheSize(const Nfa *nfa);

enum ScanMode { SCAN_LONGEST, SCAN_SHORTEST, SCAN_EXACT, SCAN_SEARCH };

struct ScanResult {
    int end;        /* -1 when nothing was accepted */
    int coldStart;  /* SCAN_SEARCH: last position with no attempt alive */
    bool hitEnd;    /* the run reached the end of the text still alive */
};

/*
 * Runs automaton `d` from NFA state `from` at position `begin`, looking for
 * positions at which NFA state `accept` is reached, no further than
 * `limit`. SCAN_LONGEST: the last such position; SCAN_SHORTEST: the first
 * one at or after `minEnd`; SCAN_EXACT: whether `limit` itself is one;
 * SCAN_SEARCH: as shortest, with a new attempt begun at every position.
 * Returns REG_OKAY or a failure status.
 */
int Scan(Exec &x, Dfa *d, int from, int accept, int begin, int limit,
         ScanMode mode, int minEnd, ScanResult &r);

/* Whether the part from `from` to `accept` matches exactly [b, e]. A
 * failure status is left in x.status. */
bool MatchesExactly(Exec &x, int from, int accept, int b, int e);

} // namespace jixre

#endif /* JIX_REGEX_INT_H */
