/*
 * jixRegexExec.cpp --
 *
 *	Executing a compiled pattern. The search automaton finds the earliest
 *	position at which some match ends, and the last position before it at
 *	which no attempt was alive; the match is the first start from there
 *	whose anchored run matches, taking the longest (or, when the pattern
 *	prefers it, the shortest) end. Subexpression positions come from
 *	dissecting that span over the subexpression tree.
 *
 *	Dissection is written once for both kinds of pattern: each tree node
 *	can be asked for its first way of matching a span and then for further
 *	ways, keeping where it stands in the execution's node memory. Without
 *	back references every automaton check is exact, so the first way always
 *	succeeds; with them the automaton only proposes, each back reference is
 *	checked against its group's text, and a failure asks the nodes before
 *	it for their next way (full backtracking).
 */

#include "regex/jixRegex.h"
#include "regex/jixRegexInt.h"
#include "regex/jixRegexp.h"

namespace jixre {
namespace {

/* Pairs and node memory up to these sizes live on the stack. */
constexpr int kStackPairs = 20;
constexpr int kStackMem = 40;

int Next(Exec &x, int node, int b, int e, bool first);

inline const TNode &NodeAt(const Exec &x, int node) { return x.g->tree[node]; }
inline const TKid &KidOf(const Exec &x, const TNode &t, int i) {
    return x.g->kids[t.firstKid + i];
}

int NextCapture(Exec &x, const TNode &t, int b, int e, bool first) {
    int r;
    if (t.numKids == 0) {
        r = first ? REG_OKAY : REG_NOMATCH;
    } else {
        r = Next(x, KidOf(x, t, 0).node, b, e, first);
    }
    if (r == REG_OKAY) {
        x.pm[t.num].start = b;
        x.pm[t.num].end = e;
    } else if (r == REG_NOMATCH) {
        x.pm[t.num].start = x.pm[t.num].end = -1;
    }
    return r;
}

/* A back reference: copies of its group's text, as many as allowed. */
bool BackrefMatches(const Exec &x, const TNode &t, int b, int e) {
    const Jix_RegExpIndices &group = x.pm[t.num];
    if (group.start < 0) {
        return false;
    }
    int length = group.end - group.start;
    int span = e - b;
    if (length == 0) {
        return span == 0;
    }
    if (span % length != 0) {
        return false;
    }
    int count = span / length;
    if (count < t.min || (t.max != INF && count > t.max)) {
        return false;
    }
    for (int p = b; p < e; p += length) {
        if (x.g->compare(x.text + p, x.text + group.start, length) != 0) {
            return false;
        }
    }
    return true;
}

int NextAlt(Exec &x, const TNode &t, int b, int e, bool first) {
    int *mem = x.mem + t.mem;
    int j = 0;
    if (!first) {
        j = mem[0];
        int r = Next(x, KidOf(x, t, j).node, b, e, false);
        if (r != REG_NOMATCH) {
            return r;
        }
        j++;
    }
    for (; j < t.numKids; j++) {
        const TNode &alt = NodeAt(x, KidOf(x, t, j).node);
        if (!MatchesExactly(x, alt.begin, alt.end, b, e)) {
            if (x.status != REG_OKAY) {
                return x.status;
            }
            continue;
        }
        int r = Next(x, KidOf(x, t, j).node, b, e, true);
        if (r == REG_NOMATCH) {
            continue;
        }
        mem[0] = j;
        return r;
    }
    return REG_NOMATCH;
}

/*
 * The next end for kid i of a concatenation that starts at `start`, in the
 * kid's order of preference beginning at `from`, such that the rest of the
 * concatenation matches from there to `e`. -1 when there is none (or on a
 * failure, left in x.status).
 */
int NextSplit(Exec &x, const TNode &t, int i, int start, int e, int from) {
    const TKid &kid = KidOf(x, t, i);
    const TNode &kt = NodeAt(x, kid.node);
    bool shortest = kid.splitPref == PREF_SHORT;
    int bound = from;
    for (;;) {
        if (shortest ? bound > e : bound < start) {
            return -1;
        }
        ScanResult r;
        int status = shortest
                         ? Scan(x, x.mainDfa, kt.begin, kt.end, start, e,
                                SCAN_SHORTEST, bound, r)
                         : Scan(x, x.mainDfa, kt.begin, kt.end, start, bound,
                                SCAN_LONGEST, start, r);
        if (status != REG_OKAY) {
            x.status = status;
            return -1;
        }
        if (r.end < 0) {
            return -1;
        }
        if (MatchesExactly(x, kt.end, t.end, r.end, e)) {
            return r.end;
        }
        if (x.status != REG_OKAY) {
            return -1;
        }
        bound = shortest ? r.end + 1 : r.end - 1;
    }
}

/*
 * A concatenation of k kids. Memory: the kid being worked on, the k + 1
 * split positions (the first and last are the span's ends), and for each
 * kid but the last where its search for a split continues.
 */
int NextCat(Exec &x, const TNode &t, int b, int e, bool first) {
    int k = t.numKids;
    int *mem = x.mem + t.mem;
    int *pos = mem + 1;
    int *cand = mem + 2 + k;
    enum { NEW_SPLIT, FIND_SPLIT, RETRY, BACK } step;
    int i;
    if (first) {
        pos[0] = b;
        pos[k] = e;
        i = 0;
        step = NEW_SPLIT;
    } else {
        i = k - 1;
        step = RETRY;
    }
    for (;;) {
        switch (step) {
        case NEW_SPLIT:
            if (i == k - 1) {
                int r = Next(x, KidOf(x, t, i).node, pos[i], e, true);
                if (r != REG_NOMATCH) {
                    return r;
                }
                step = BACK;
                break;
            }
            cand[i] = KidOf(x, t, i).splitPref == PREF_SHORT ? pos[i] : e;
            step = FIND_SPLIT;
            break;
        case FIND_SPLIT: {
            int c = NextSplit(x, t, i, pos[i], e, cand[i]);
            if (c < 0) {
                if (x.status != REG_OKAY) {
                    return x.status;
                }
                step = BACK;
                break;
            }
            pos[i + 1] = c;
            cand[i] = KidOf(x, t, i).splitPref == PREF_SHORT ? c + 1 : c - 1;
            int r = Next(x, KidOf(x, t, i).node, pos[i], c, true);
            if (r == REG_OKAY) {
                i++;
                step = NEW_SPLIT;
            } else if (r != REG_NOMATCH) {
                return r;
            }
            break;
        }
        case RETRY: {
            int r = Next(x, KidOf(x, t, i).node, pos[i], pos[i + 1], false);
            if (r == REG_OKAY) {
                if (i == k - 1) {
                    return REG_OKAY;
                }
                i++;
                step = NEW_SPLIT;
            } else if (r == REG_NOMATCH) {
                step = i == k - 1 ? BACK : FIND_SPLIT;
            } else {
                return r;
            }
            break;
        }
        case BACK:
            if (i == 0) {
                return REG_NOMATCH;
            }
            i--;
            step = RETRY;
            break;
        }
    }
}

/* The first (or the next) way for a node to match exactly [b, e]. */
int Next(Exec &x, int node, int b, int e, bool first) {
    const TNode &t = NodeAt(x, node);
    if (!first && !t.retry) {
        /* No other way can change what a back reference sees. */
        for (int i = t.capLo; i <= t.capHi; i++) {
            x.pm[i].start = x.pm[i].end = -1;
        }
        return REG_NOMATCH;
    }
    switch (t.kind) {
    case T_LEAF:
        return first ? REG_OKAY : REG_NOMATCH;
    case T_CAPTURE:
        return NextCapture(x, t, b, e, first);
    case T_BACKREF:
        return first && BackrefMatches(x, t, b, e) ? REG_OKAY : REG_NOMATCH;
    case T_ALT:
        return NextAlt(x, t, b, e, first);
    case T_CAT:
        return NextCat(x, t, b, e, first);
    }
    return REG_ASSERT;
}

void ClearPairs(Exec &x, int from) {
    for (int i = from; i <= x.g->nsub; i++) {
        x.pm[i].start = x.pm[i].end = -1;
    }
}

/* The earliest end of a match from `from` on, and where the attempts that
 * lead there can begin. */
int Search(Exec &x, int from, int &end, int &cold, bool &hitEnd) {
    const Nfa &nfa = x.g->main;
    ScanResult r;
    int status;
    end = -1;
    if (x.g->anchored) {
        cold = from;
        if (from > 0) {
            hitEnd = false;
            return REG_OKAY;
        }
        status = Scan(x, x.mainDfa, nfa.start, nfa.final, 0, x.n,
                      SCAN_SHORTEST, 0, r);
    } else {
        status = Scan(x, x.mainDfa, nfa.start, nfa.final, from, x.n,
                      SCAN_SEARCH, from, r);
    }
    if (status == REG_OKAY) {
        end = r.end;
        cold = r.coldStart;
        hitEnd = r.hitEnd;
    }
    return status;
}

/* The anchored match from `start`: its preferred end, or -1. */
int MatchFrom(Exec &x, int start, int limit, int minEnd, bool shortest,
              bool &hitEnd) {
    const Nfa &nfa = x.g->main;
    ScanResult r;
    int status = Scan(x, x.mainDfa, nfa.start, nfa.final, start, limit,
                      shortest ? SCAN_SHORTEST : SCAN_LONGEST, minEnd, r);
    if (status != REG_OKAY) {
        x.status = status;
        return -1;
    }
    hitEnd = r.hitEnd;
    return r.end;
}

/* Matching without back references. */
int FindSimple(Exec &x, int nmatch, Jix_RegExpIndices *details) {
    int end, cold;
    bool hitEnd;
    int status = Search(x, 0, end, cold, hitEnd);
    if (status != REG_OKAY) {
        return status;
    }
    bool partial = (x.g->cflags & REG_PARTIAL) != 0;
    if (end < 0) {
        if (partial) {
            details->start = x.g->anchored ? (hitEnd ? 0 : x.n) : cold;
            details->end = x.n;
        }
        return REG_NOMATCH;
    }
    if (nmatch == 0 && !partial) {
        return REG_OKAY;
    }
    bool shortest = x.g->rootPref == PREF_SHORT;
    int start = -1, matchEnd = -1, extend = -1;
    for (int s = cold; s <= end; s++) {
        bool ranOut = false;
        int e = MatchFrom(x, s, x.n, s, shortest, ranOut);
        if (x.status != REG_OKAY) {
            return x.status;
        }
        if (ranOut && extend < 0) {
            extend = s;
        }
        if (e >= 0) {
            start = s;
            matchEnd = e;
            break;
        }
    }
    if (start < 0) {
        return REG_ASSERT;
    }
    if (partial) {
        details->start = extend >= 0 ? extend : x.n;
        details->end = x.n;
    }
    if (nmatch == 0) {
        return REG_OKAY;
    }
    ClearPairs(x, 0);
    x.pm[0].start = start;
    x.pm[0].end = matchEnd;
    if (nmatch > 1 && x.g->root >= 0) {
        int r = Next(x, x.g->root, start, matchEnd, true);
        if (r != REG_OKAY) {
            return r == REG_NOMATCH ? REG_ASSERT : r;
        }
    }
    return REG_OKAY;
}

/* Whether the back-reference checks accept [s, e]. */
int TryDissect(Exec &x, int s, int e) {
    ClearPairs(x, 0);
    x.pm[0].start = s;
    x.pm[0].end = e;
    return Next(x, x.g->root, s, e, true);
}

/* Matching with back references: the automata propose, dissection with
 * backtracking decides. */
int FindWithBackrefs(Exec &x, Jix_RegExpIndices *details) {
    bool shortest = x.g->rootPref == PREF_SHORT;
    bool partial = (x.g->cflags & REG_PARTIAL) != 0;
    int extend = -1;
    for (int from = 0; from <= x.n;) {
        int end, cold;
        bool hitEnd;
        int status = Search(x, from, end, cold, hitEnd);
        if (status != REG_OKAY) {
            return status;
        }
        if (end < 0) {
            if (partial) {
                if (extend < 0) {
                    extend = x.g->anchored ? (hitEnd ? 0 : x.n) : cold;
                }
                details->start = extend;
                details->end = x.n;
            }
            return REG_NOMATCH;
        }
        for (int s = cold; s <= end; s++) {
            int bound = shortest ? s : x.n;
            for (;;) {
                bool ranOut = false;
                int e = shortest ? MatchFrom(x, s, x.n, bound, true, ranOut)
                                 : MatchFrom(x, s, bound, s, false, ranOut);
                if (x.status != REG_OKAY) {
                    return x.status;
                }
                if (ranOut && extend < 0) {
                    extend = s;
                }
                if (e < 0) {
                    break;
                }
                int r = TryDissect(x, s, e);
                if (r == REG_OKAY) {
                    if (partial) {
                        details->start = extend >= 0 ? extend : x.n;
                        details->end = x.n;
                    }
                    return REG_OKAY;
                }
                if (r != REG_NOMATCH) {
                    return r;
                }
                if (shortest ? e >= x.n : e <= s) {
                    break;
                }
                bound = shortest ? e + 1 : e - 1;
            }
        }
        from = end + 1;
    }
    if (partial) {
        details->start = extend >= 0 ? extend : x.n;
        details->end = x.n;
    }
    return REG_NOMATCH;
}

/* Holds the automata's run-time caches for one execution: the compiled
 * form's own ones, or with REG_SMALL_CACHE temporary small ones. */
class Caches {
  public:
    Caches(JixRegexGuts *g, bool small) : g(g), small(small) {
        if (!small) {
            if (g->mainDfa == nullptr) {
                g->mainDfa = NewDfa(g, &g->main, DefaultCacheSize(&g->main));
            }
            if (g->numLookaheads > 0 && g->lookaheadDfas == nullptr) {
                g->lookaheadDfas = MakeLookaheads(g, false);
            }
            main = g->mainDfa;
            lookaheads = g->lookaheadDfas;
            return;
        }
        main = NewDfa(g, &g->main, 7);
        lookaheads = g->numLookaheads > 0 ? MakeLookaheads(g, true) : nullptr;
    }
    ~Caches() {
        if (!small) {
            return;
        }
        FreeDfa(main);
        if (lookaheads != nullptr) {
            for (int i = 0; i < g->numLookaheads; i++) {
                FreeDfa(lookaheads[i]);
            }
            Jix_Free(reinterpret_cast<char *>(lookaheads));
        }
    }
    Caches(const Caches &) = delete;
    Caches &operator=(const Caches &) = delete;

    Dfa *main;
    Dfa **lookaheads;

  private:
    JixRegexGuts *g;
    bool small;

    static Dfa **MakeLookaheads(JixRegexGuts *g, bool small) {
        Dfa **list = reinterpret_cast<Dfa **>(
            Jix_Alloc((unsigned)(sizeof(Dfa *) * g->numLookaheads)));
        for (int i = 0; i < g->numLookaheads; i++) {
            const Nfa *nfa = &g->lookaheads[i];
            list[i] = NewDfa(g, nfa, small ? 7 : DefaultCacheSize(nfa));
        }
        return list;
    }
};

/* A buffer on the stack when small enough, else on the heap. */
template <typename T, int N> class Buffer {
  public:
    explicit Buffer(int count) {
        ptr = count <= N ? local
                         : reinterpret_cast<T *>(Jix_Alloc(
                               (unsigned)(sizeof(T) * (size_t)count)));
    }
    ~Buffer() {
        if (ptr != local) {
            Jix_Free(reinterpret_cast<char *>(ptr));
        }
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    T *get() { return ptr; }

  private:
    T local[N];
    T *ptr;
};

} // namespace
} // namespace jixre

extern "C" int JixRegExec(JixRegex *re, const Jix_UniChar *text, int length,
                          Jix_RegExpIndices *details, int nmatch,
                          Jix_RegExpIndices pmatch[], int eflags) {
    using namespace jixre;
    if (re == nullptr || text == nullptr || length < 0 ||
        re->magic != JIX_REGEX_MAGIC) {
        return REG_INVARG;
    }
    if (re->charSize != (int)sizeof(Jix_UniChar)) {
        return REG_MIXED;
    }
    JixRegexGuts *g = re->guts;
    if (g == nullptr || g->magic != JIX_REGEX_GUTS_MAGIC) {
        return REG_INVARG;
    }
    if ((g->cflags & REG_PARTIAL) && details == nullptr) {
        return REG_INVARG;
    }
    if (g->info & REG_UIMPOSSIBLE) {
        if (details != nullptr && (g->cflags & REG_PARTIAL)) {
            details->start = details->end = length; /* no attempt got anywhere */
        }
        return REG_NOMATCH;
    }
    if ((g->cflags & REG_NOSUB) || pmatch == nullptr || nmatch < 0) {
        nmatch = 0;
    }
    bool backrefs = (g->info & REG_UBACKREF) != 0;

    Caches caches(g, (eflags & REG_SMALL_CACHE) != 0);
    int numPairs = g->nsub + 1;
    bool own = nmatch < numPairs;
    Buffer<Jix_RegExpIndices, kStackPairs> privatePairs(own ? numPairs : 0);
    Buffer<int, kStackMem> mem(g->memSize);

    Exec x;
    x.g = g;
    x.text = text;
    x.n = length;
    x.eflags = eflags;
    x.mainDfa = caches.main;
    x.lookaheadDfas = caches.lookaheads;
    x.pm = own ? privatePairs.get() : pmatch;
    x.mem = mem.get();
    x.status = REG_OKAY;

    int status = backrefs ? FindWithBackrefs(x, details)
                          : FindSimple(x, nmatch, details);
    if (status != REG_OKAY) {
        return status;
    }
    if (own) {
        for (int i = 0; i < nmatch; i++) {
            pmatch[i] = x.pm[i];
        }
    } else {
        for (int i = numPairs; i < nmatch; i++) {
            pmatch[i].start = pmatch[i].end = -1;
        }
    }
    return REG_OKAY;
}
