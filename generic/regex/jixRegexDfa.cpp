/*
 * jixRegexDfa.cpp --
 *
 *	Running an automaton as a deterministic one built lazily. A
 *	deterministic state is the set of automaton states reached by the
 *	last character consumed (its kernel), together with the category of
 *	that character, which is all the zero-width constraints look back at.
 *	Arcs that consume nothing are followed when the next character's
 *	category is known (the closure); transitions per colour are computed
 *	on first use and kept. States live in a cache of bounded size; when it
 *	is full, an entry not used for a while is recycled, and transitions
 *	into it are invalidated by bumping its generation.
 *
 *	A closure that passes a lookahead arc depends on the text at its
 *	position, not only on the categories: such states are marked and
 *	their closures and transitions are recomputed at every visit.
 *
 *	In search mode every kernel also holds the automaton's start state,
 *	so that an attempt begins at every position; the start state has no
 *	incoming arcs, so a kernel of the start state alone means that no
 *	earlier attempt is still alive.
 */

#include "regex/jixRegex.h"
#include "regex/jixRegexInt.h"
#include "regex/jixRegexp.h"

#include <type_traits>

namespace jixre {

namespace {

constexpr uint8_t F_DEAD = 1;          /* empty kernel: nothing can follow */
constexpr uint8_t F_START_KERNEL = 2;  /* search: only fresh attempts */
constexpr uint8_t F_LOOKAHEAD = 4;     /* closures depend on the text */

/* Memory a cache may take before its size is lowered below the usual
 * two entries per automaton state. */
constexpr size_t kCacheBudget = 2u << 20;

struct DState {
    uint32_t hash;
    int chain;          /* next entry in the hash bucket, or -1 */
    uint32_t gen;
    uint8_t prev;       /* canonical category of the previous character */
    uint8_t search;
    uint8_t flags;
    uint8_t closKnown;  /* bit per NextCat: closure cached */
    uint64_t lastSeen;  /* clock at the last visit; 0: never */
    /* Whether NFA state acceptState is in the closure, per NextCat: the
     * answers for the state the last scan looked for. */
    int acceptState;
    uint8_t acceptKnown;
    uint8_t acceptBits;
};

struct Trans {
    int to;
    uint32_t gen;
};

} // namespace

struct Dfa {
    const JixRegexGuts *g;
    const Nfa *nfa;
    int cap;            /* most entries */
    int allocated;      /* entries with storage */
    int used;           /* entries in use */
    int words;          /* per state set */
    int numColours;
    DState *states;
    uint32_t *kernels;
    uint32_t *closures; /* N_NUM sets per entry */
    Trans *trans;
    int *buckets;
    int mask;
    uint64_t clock;
    int rover;
    uint32_t *scratch;
    int *stack;
};

namespace {

inline uint32_t *KernelOf(Dfa *d, int idx) {
    return d->kernels + (size_t)idx * d->words;
}
inline uint32_t *ClosureOf(Dfa *d, int idx, int cat) {
    return d->closures + ((size_t)idx * N_NUM + cat) * d->words;
}
inline Trans *TransOf(Dfa *d, int idx) {
    return d->trans + (size_t)idx * d->numColours;
}
inline bool HasBit(const uint32_t *set, int s) {
    return (set[s >> 5] >> (s & 31)) & 1u;
}
inline void SetBit(uint32_t *set, int s) { set[s >> 5] |= 1u << (s & 31); }

uint32_t HashKernel(const uint32_t *kernel, int words, int prev, int search) {
    uint32_t h = 2166136261u ^ (uint32_t)(prev * 2 + search);
    for (int i = 0; i < words; i++) {
        h = (h ^ kernel[i]) * 16777619u;
    }
    return h ^ (h >> 15);
}

/* Gives storage to more entries, doubling up to the cache size. */
void Grow(Dfa *d) {
    int want = d->allocated == 0 ? 8 : d->allocated * 2;
    if (want > d->cap) {
        want = d->cap;
    }
    auto grow = [](auto *&p, size_t count) {
        p = reinterpret_cast<std::remove_reference_t<decltype(*p)> *>(
            Jix_Realloc(reinterpret_cast<char *>(p),
                        (unsigned)(count * sizeof(*p))));
    };
    grow(d->states, (size_t)want);
    grow(d->kernels, (size_t)want * d->words);
    grow(d->closures, (size_t)want * N_NUM * d->words);
    grow(d->trans, (size_t)want * d->numColours);
    d->allocated = want;
}

void Unlink(Dfa *d, int idx) {
    int *link = &d->buckets[d->states[idx].hash & d->mask];
    while (*link != idx) {
        link = &d->states[*link].chain;
    }
    *link = d->states[idx].chain;
}

/* An entry for a new state: a fresh one, or a recycled one that was last
 * visited long enough ago. -1 when none qualifies. */
int TakeEntry(Dfa *d, int protect) {
    if (d->used < d->cap) {
        if (d->used == d->allocated) {
            Grow(d);
        }
        int idx = d->used++;
        d->states[idx].gen = 0;
        return idx;
    }
    uint64_t threshold = (uint64_t)d->cap * 2 / 3;
    for (int k = 1; k <= d->cap; k++) {
        int idx = (d->rover + k) % d->cap;
        const DState &st = d->states[idx];
        if (idx != protect &&
            (st.lastSeen == 0 || d->clock - st.lastSeen > threshold)) {
            d->rover = idx;
            Unlink(d, idx);
            return idx;
        }
    }
    return -1;
}

/* The entry of the state with this kernel, made when it does not exist. */
int FindOrCreate(Exec &x, Dfa *d, const uint32_t *kernel, int prev,
                 bool search, int protect) {
    uint32_t h = HashKernel(kernel, d->words, prev, search);
    for (int i = d->buckets[h & d->mask]; i >= 0; i = d->states[i].chain) {
        const DState &st = d->states[i];
        if (st.hash == h && st.prev == prev && st.search == search &&
            memcmp(KernelOf(d, i), kernel, sizeof(uint32_t) * d->words) == 0) {
            return i;
        }
    }
    int idx = TakeEntry(d, protect);
    if (idx < 0) {
        x.status = REG_ASSERT;
        return -1;
    }
    DState &st = d->states[idx];
    st.hash = h;
    st.gen++;
    st.prev = (uint8_t)prev;
    st.search = search;
    st.closKnown = 0;
    st.lastSeen = 0;
    st.acceptState = -1;
    st.acceptKnown = 0;
    st.acceptBits = 0;
    st.flags = 0;
    memcpy(KernelOf(d, idx), kernel, sizeof(uint32_t) * d->words);
    bool empty = true, onlyStart = true;
    for (int w = 0; w < d->words; w++) {
        uint32_t bits = kernel[w];
        if (bits != 0) {
            empty = false;
        }
        if (w == (d->nfa->start >> 5)) {
            bits &= ~(1u << (d->nfa->start & 31));
        }
        if (bits != 0) {
            onlyStart = false;
        }
    }
    if (empty) {
        st.flags |= F_DEAD;
    }
    if (search && onlyStart) {
        st.flags |= F_START_KERNEL;
    }
    Trans *row = TransOf(d, idx);
    for (int c = 0; c < d->numColours; c++) {
        row[c].to = -1;
        row[c].gen = 0;
    }
    st.chain = d->buckets[h & d->mask];
    d->buckets[h & d->mask] = idx;
    return idx;
}

bool LookaheadHolds(Exec &x, int which, int pos) {
    Dfa *ld = x.lookaheadDfas[which];
    const Nfa &nfa = x.g->lookaheads[which];
    ScanResult r;
    int status = Scan(x, ld, nfa.start, nfa.final, pos, x.n, SCAN_SHORTEST,
                      pos, r);
    if (status != REG_OKAY) {
        x.status = status;
        return false;
    }
    return r.end >= 0;
}

/* The closure of entry idx before a character of category `next` at
 * `pos`: its kernel with everything reachable without consuming. */
const uint32_t *Closure(Exec &x, Dfa *d, int idx, int next, int pos) {
    DState &st = d->states[idx];
    uint32_t *out = ClosureOf(d, idx, next);
    if (st.closKnown & (1u << next)) {
        return out;
    }
    const Nfa *nfa = d->nfa;
    const uint32_t *kernel = KernelOf(d, idx);
    int depth = 0;
    for (int w = 0; w < d->words; w++) {
        out[w] = kernel[w];
        for (uint32_t bits = kernel[w]; bits != 0; bits &= bits - 1) {
            d->stack[depth++] = w * 32 + __builtin_ctz(bits);
        }
    }
    int prev = st.prev;
    bool consulted = false;
    while (depth > 0) {
        int s = d->stack[--depth];
        for (int k = nfa->epsStart[s]; k < nfa->epsStart[s + 1]; k++) {
            const EpsArc &e = nfa->eps[k];
            if (HasBit(out, e.to)) {
                continue;
            }
            bool pass;
            if (e.kind == ARC_EMPTY) {
                pass = true;
            } else if (e.kind == ARC_CONSTRAINT) {
                pass = ConstraintHolds(e.param, prev, next);
            } else {
                consulted = true;
                pass = LookaheadHolds(x, e.lookahead, pos) != (e.neg != 0);
                if (x.status != REG_OKAY) {
                    return nullptr;
                }
            }
            if (pass) {
                SetBit(out, e.to);
                d->stack[depth++] = e.to;
            }
        }
    }
    /* The lookahead runs may have used other automata only; this entry
     * is still in place. */
    if (consulted) {
        d->states[idx].flags |= F_LOOKAHEAD;
    } else {
        d->states[idx].closKnown |= (uint8_t)(1u << next);
    }
    return out;
}

/* The entry reached from idx by consuming a character of `colour` at pos;
 * -1 on failure (status in x). */
int Transition(Exec &x, Dfa *d, int idx, int colour, int pos) {
    if (!(d->states[idx].flags & F_LOOKAHEAD)) {
        const Trans &t = TransOf(d, idx)[colour];
        if (t.to >= 0 && d->states[t.to].gen == t.gen) {
            return t.to;
        }
    }
    const JixRegexGuts *g = d->g;
    CharCat cat = static_cast<CharCat>(g->colourCat[colour]);
    const uint32_t *clos = Closure(x, d, idx, NextOfChar(cat), pos);
    if (clos == nullptr) {
        return -1;
    }
    const Nfa *nfa = d->nfa;
    uint32_t *next = d->scratch;
    memset(next, 0, sizeof(uint32_t) * d->words);
    for (int w = 0; w < d->words; w++) {
        for (uint32_t bits = clos[w]; bits != 0; bits &= bits - 1) {
            int s = w * 32 + __builtin_ctz(bits);
            for (int k = nfa->conStart[s]; k < nfa->conStart[s + 1]; k++) {
                if (SetHasColour(g, nfa->con[k].set, colour)) {
                    SetBit(next, nfa->con[k].to);
                }
            }
        }
    }
    bool search = d->states[idx].search != 0;
    if (search) {
        SetBit(next, nfa->start);
    }
    int prev = g->canonPrev[PrevOfChar(cat)];
    int to = FindOrCreate(x, d, next, prev, search, idx);
    if (to < 0) {
        return -1;
    }
    if (!(d->states[idx].flags & F_LOOKAHEAD)) {
        Trans &t = TransOf(d, idx)[colour];
        t.to = to;
        t.gen = d->states[to].gen;
    }
    return to;
}

int PrevAt(const Exec &x, int pos) {
    if (pos == 0) {
        return (x.eflags & REG_NOTBOL) ? P_BOT_NOTBOL : P_BOT;
    }
    return PrevOfChar(
        static_cast<CharCat>(x.g->colourCat[ColourOf(x.g, x.text[pos - 1])]));
}

} // namespace

int DefaultCacheSize(const Nfa *nfa) {
    return 2 * nfa->numStates;
}

Dfa *NewDfa(const JixRegexGuts *g, const Nfa *nfa, int cacheSize) {
    Dfa *d = reinterpret_cast<Dfa *>(Jix_Alloc(sizeof(Dfa)));
    memset(d, 0, sizeof(Dfa));
    d->g = g;
    d->nfa = nfa;
    d->words = (nfa->numStates + 31) / 32;
    d->numColours = g->numColours;
    size_t entryBytes = sizeof(DState) + sizeof(uint32_t) * d->words * (1 + N_NUM) +
                        sizeof(Trans) * (size_t)d->numColours;
    size_t byBudget = kCacheBudget / entryBytes;
    int cap = cacheSize;
    if ((size_t)cap > byBudget) {
        cap = byBudget < 8 ? 8 : (int)byBudget;
    }
    if (cap < 4) {
        cap = 4;
    }
    d->cap = cap;
    int buckets = 16;
    while (buckets < 2 * cap) {
        buckets *= 2;
    }
    d->mask = buckets - 1;
    d->buckets = reinterpret_cast<int *>(Jix_Alloc((unsigned)(buckets * sizeof(int))));
    for (int i = 0; i < buckets; i++) {
        d->buckets[i] = -1;
    }
    d->scratch = reinterpret_cast<uint32_t *>(
        Jix_Alloc((unsigned)(sizeof(uint32_t) * d->words)));
    d->stack = reinterpret_cast<int *>(
        Jix_Alloc((unsigned)(sizeof(int) * (nfa->numStates + 1))));
    d->rover = cap - 1;
    return d;
}

void FreeDfa(Dfa *d) {
    if (d == nullptr) {
        return;
    }
    Jix_Free(reinterpret_cast<char *>(d->states));
    Jix_Free(reinterpret_cast<char *>(d->kernels));
    Jix_Free(reinterpret_cast<char *>(d->closures));
    Jix_Free(reinterpret_cast<char *>(d->trans));
    Jix_Free(reinterpret_cast<char *>(d->buckets));
    Jix_Free(reinterpret_cast<char *>(d->scratch));
    Jix_Free(reinterpret_cast<char *>(d->stack));
    Jix_Free(reinterpret_cast<char *>(d));
}

int Scan(Exec &x, Dfa *d, int from, int accept, int begin, int limit,
         ScanMode mode, int minEnd, ScanResult &r) {
    r.end = -1;
    r.coldStart = begin;
    r.hitEnd = false;
    const JixRegexGuts *g = x.g;
    bool search = mode == SCAN_SEARCH;
    uint32_t *kernel = d->scratch;
    memset(kernel, 0, sizeof(uint32_t) * d->words);
    SetBit(kernel, from);
    int idx = FindOrCreate(x, d, kernel, g->canonPrev[PrevAt(x, begin)],
                           search, -1);
    if (idx < 0) {
        return x.status;
    }
    const NextCat atEnd = (x.eflags & REG_NOTEOL) ? N_EOT_NOTEOL : N_EOT;
    for (int i = begin;; i++) {
        DState &st = d->states[idx];
        st.lastSeen = ++d->clock;
        if (search && (st.flags & F_START_KERNEL)) {
            r.coldStart = i;
        }
        if (st.flags & F_DEAD) {
            break;
        }
        int colour = 0;
        int next = atEnd;
        if (i < x.n) {
            colour = ColourOf(g, x.text[i]);
            next = NextOfChar(static_cast<CharCat>(g->colourCat[colour]));
        }
        if (i >= minEnd && (mode != SCAN_EXACT || i == limit)) {
            bool accepted;
            if (st.acceptState == accept && ((st.acceptKnown >> next) & 1)) {
                accepted = (st.acceptBits >> next) & 1;
            } else {
                const uint32_t *clos = Closure(x, d, idx, next, i);
                if (clos == nullptr) {
                    return x.status;
                }
                accepted = HasBit(clos, accept);
                DState &again = d->states[idx];
                if (!(again.flags & F_LOOKAHEAD)) {
                    if (again.acceptState != accept) {
                        again.acceptState = accept;
                        again.acceptKnown = again.acceptBits = 0;
                    }
                    again.acceptKnown |= (uint8_t)(1u << next);
                    if (accepted) {
                        again.acceptBits |= (uint8_t)(1u << next);
                    }
                }
            }
            if (accepted) {
                r.end = i;
                if (mode != SCAN_LONGEST) {
                    break;
                }
            }
        }
        if (i >= limit) {
            if (i == x.n) {
                uint8_t flags = d->states[idx].flags;
                r.hitEnd = search ? !(flags & F_START_KERNEL) : !(flags & F_DEAD);
            }
            break;
        }
        idx = Transition(x, d, idx, colour, i);
        if (idx < 0) {
            return x.status;
        }
    }
    return REG_OKAY;
}

bool MatchesExactly(Exec &x, int from, int accept, int b, int e) {
    ScanResult r;
    int status = Scan(x, x.mainDfa, from, accept, b, e, SCAN_EXACT, b, r);
    if (status != REG_OKAY) {
        x.status = status;
        return false;
    }
    return r.end == e;
}

} // namespace jixre
