/*
 * jixRegexCompile.cpp --
 *
 *	Compiling a pattern: after the parser has read it, the characters are
 *	partitioned into colours (characters that no part of the pattern tells
 *	apart share one), the syntax tree becomes one automaton for the whole
 *	pattern and one per lookahead constraint, and beside the main
 *	automaton the subexpression tree is built for the parts whose
 *	positions must be found after a match. Compilation ends with the
 *	analyses the executor relies on (can the pattern match at all, can it
 *	match the empty string, must a match begin at the start of the text)
 *	and the compiled record's private form. Also freeing it.
 */

#include "regex/jixRegex.h"
#include "regex/jixRegexInt.h"
#include "regex/jixRegexp.h"

#include <algorithm>
#include <climits>

namespace jixre {
namespace {

/* Patterns whose automaton would need more states or arcs are refused
 * with REG_ESPACE: bounds nest multiplicatively ("(x{255}){255}"), and
 * chains of back references rebuild their groups' patterns. */
constexpr int kMaxStates = 100000;
constexpr int kMaxArcs = 1000000;
// Build recurses once per nested part, so this bounds how deep the call stack can go; a pattern
// that nests further is refused with REG_ESPACE.
constexpr int kMaxBuildDepth = 2000;

/* ------------------------------------------------------------------------
 * Colours.
 */

class Colouring {
  public:
    /* Partitions the code space by every set of the table and by the
     * extra sets given; fills the guts' colour map, set bits and colour
     * categories. */
    void Build(const SetTable &sets, const CharSet *word,
               const CharSet *newline, JixRegexGuts *g);

  private:
    // Sorted and distinct once Build has prepared it, beginning with 0. Interval i runs from
    // points[i] to points[i + 1] - 1, the last one to the end of the code space.
    Vec<int> points;   /* first character of each elementary interval */
    Vec<int> cls;      /* colour of each interval */
    // Counted in intervals, not characters, so that Refine can compare it directly with touched.
    Vec<int> classSize;
    // For each colour, how many of its intervals lie in the set being refined; all zero between
    // calls of Refine.
    Vec<int> touched;
    // For each colour, the colour its intervals inside the current set move to: itself when the
    // set covers it wholly, -1 when the set does not touch it.
    Vec<int> newOf;
    // The colours with a nonzero touched count, so that resetting costs only what one set touched
    // and not a pass over all colours.
    Vec<int> touchedList;

    // Exact only for a c that is itself a point; for another value it gives the interval after the
    // one holding c. Build makes every range's first character and the one after its last into
    // points before this is used.
    int IntervalOf(int c) const {
        return (int)(std::lower_bound(points.data(),
                                      points.data() + points.size(), c) -
                     points.data());
    }
    // Calls f with the index of each interval covered by the ranges. The ranges of one set must
    // not overlap: Refine would count a shared interval twice, and on its second pass would look
    // up the new colour's newOf, which is -1.
    template <typename F>
    void ForEachInterval(const CharRange *r, int n, F f) const {
        for (int k = 0; k < n; k++) {
            int i = IntervalOf(r[k].first);
            // The exclusive end. 0x10000 never becomes a point, so a range reaching the top of the
            // code space ends after the last interval.
            int j = r[k].last >= 0xFFFF ? points.size() : IntervalOf(r[k].last + 1);
            for (; i < j; i++) {
                f(i);
            }
        }
    }
    void Refine(const CharRange *r, int n);
};

// Splits colours so that each lies wholly inside or wholly outside the set. With points 0, 97, 123
// all in colour 0 and the set 97-122, one of three intervals is touched, so colour 1 is created:
// cls becomes 0, 1, 0 and classSize 2, 1.
void Colouring::Refine(const CharRange *r, int n) {
    ForEachInterval(r, n, [&](int i) {
        if (touched[cls[i]]++ == 0) {
            touchedList.push(cls[i]);
        }
    });
    /* A colour only partly inside the set splits in two. */
    for (int k = 0; k < touchedList.size(); k++) {
        int c = touchedList[k];
        if (touched[c] == classSize[c]) {
            newOf[c] = c;
        } else {
            // The new colour's number is the present length of classSize; the three vectors grow
            // together because all are indexed by colour. Its size starts at 0 and is filled as
            // intervals move in below.
            newOf[c] = classSize.size();
            classSize.push(0);
            touched.push(0);
            newOf.push(-1);
        }
    }
    // Moving has to wait for this second pass, since whether a colour splits is known only when
    // all its touched intervals have been counted.
    ForEachInterval(r, n, [&](int i) {
        int c = cls[i];
        if (newOf[c] != c) {
            cls[i] = newOf[c];
            classSize[c]--;
            classSize[newOf[c]]++;
        }
    });
    for (int k = 0; k < touchedList.size(); k++) {
        touched[touchedList[k]] = 0;
        newOf[touchedList[k]] = -1;
    }
    touchedList.clear();
}

// Works in a fixed order: collect the interval borders, refine one initial colour by each set,
// then derive the map, the set bits and the categories from the finished colours. No refinement
// may follow the map, as it would change colours already written there.
void Colouring::Build(const SetTable &sets, const CharSet *word,
                      const CharSet *newline, JixRegexGuts *g) {
    // Makes the intervals cover the code space from its first character, even when the pattern has
    // no sets at all.
    points.push(0);
    auto addPoints = [&](const CharRange *r, int n) {
        for (int k = 0; k < n; k++) {
            points.push(r[k].first);
            if (r[k].last < 0xFFFF) {
                points.push(r[k].last + 1);
            }
        }
    };
    for (int s = 0; s < sets.Count(); s++) {
        addPoints(sets.Ranges(s), sets.NumRanges(s));
    }
    // Refining by these as well guarantees that no colour mixes word with other characters, or
    // newline with anything else, so one category per colour is enough. A null entry causes no
    // split.
    const CharSet *extras[2] = {word, newline};
    for (const CharSet *x : extras) {
        if (x != nullptr) {
            addPoints(x->ranges.data(), x->ranges.size());
        }
    }
    std::sort(points.data(), points.data() + points.size());
    // Removes duplicates in place; unique is the number kept so far, and the i == 0 test keeps
    // points[unique - 1] from being read before there is one.
    int unique = 0;
    for (int i = 0; i < points.size(); i++) {
        if (i == 0 || points[i] != points[unique - 1]) {
            points[unique++] = points[i];
        }
    }
    points.resize(unique, 0);

    // Everything starts as colour 0, which owns all intervals; the per-colour vectors each get
    // their first entry to match.
    cls.resize(points.size(), 0);
    classSize.push(points.size());
    touched.push(0);
    newOf.push(-1);
    for (int s = 0; s < sets.Count(); s++) {
        Refine(sets.Ranges(s), sets.NumRanges(s));
    }
    for (const CharSet *x : extras) {
        if (x != nullptr) {
            Refine(x->ranges.data(), x->ranges.size());
        }
    }

    int numColours = classSize.size();
    g->numColours = numColours;

    /* The two-level map: a block of 256 colours per high byte, identical
     * blocks stored once. */
    Vec<uint16_t> blocks;
    // One entry per stored block, so its size is also the next block's number. One-colour blocks
    // push a 0 only to keep that count; they are found through uniform and never entered in
    // byHash.
    Vec<uint32_t> blockHashes;
    // Open addressing, -1 marking a free slot. At most 256 blocks are ever entered in the 512
    // slots, so a probe always meets a free one and ends.
    int byHash[512];
    for (int &b : byHash) {
        b = -1;
    }
    int blockOf[256];
    uint16_t block[256];
    // For each colour, the number of the block filled with it, or -1 while none has been stored.
    Vec<int> uniform;
    uniform.resize(numColours, -1);
    // The interval holding the current block's first character. It only moves forward, so the
    // whole map is made in one sweep over the points.
    int iv = 0;
    for (int hi = 0; hi < 256; hi++) {
        int base = hi << 8;
        while (iv + 1 < points.size() && points[iv + 1] <= base) {
            iv++;
        }
        // True when the interval at the block's start also covers its end. A block cut by a border
        // takes the longer way below even if both sides have the same colour; it is then merely
        // stored apart from the uniform one.
        if (iv + 1 >= points.size() || points[iv + 1] >= base + 256) {
            /* One colour for the whole block: kept once per colour. */
            int colour = cls[iv];
            if (uniform[colour] < 0) {
                uniform[colour] = blockHashes.size();
                blockHashes.push(0);
                blocks.resize(blocks.size() + 256, (uint16_t)colour);
            }
            blockOf[hi] = uniform[colour];
            continue;
        }
        // The hash is taken over runs of equal colour and not over 256 entries. With points 0, 97,
        // 123 the first block has three runs, ending at 97, 123 and 256.
        uint32_t h = 2166136261u;
        for (int lo = 0, j = iv; lo < 256; j++) {
            int next = j + 1 < points.size() ? points[j + 1] - base : 256;
            if (next > 256) {
                next = 256;
            }
            uint16_t colour = (uint16_t)cls[j];
            // next is at most 256, so multiplying the colour by 1024 keeps the two values apart in
            // one number.
            h = (h ^ (uint32_t)(colour * 1024 + next)) * 16777619u;
            for (; lo < next; lo++) {
                block[lo] = colour;
            }
        }
        int found = -1;
        int slot = (int)(h & 511);
        // Linear probing. The hash is compared first because it is cheap, but only the memcmp
        // decides that two blocks are the same.
        for (; byHash[slot] >= 0; slot = (slot + 1) & 511) {
            int b = byHash[slot];
            if (blockHashes[b] == h &&
                memcmp(blocks.data() + b * 256, block, sizeof(block)) == 0) {
                found = b;
                break;
            }
        }
        if (found < 0) {
            found = blockHashes.size();
            byHash[slot] = found;
            blockHashes.push(h);
            blocks.resize(blocks.size() + 256, 0);
            // The destination is computed after the resize, which may have moved the storage.
            memcpy(blocks.data() + found * 256, block, sizeof(block));
        }
        blockOf[hi] = found;
    }
    // The guts own the storage from here on and FreeGuts releases it. The pointers of colourMap
    // can be set only now, when the blocks no longer move.
    g->colourBlocks = blocks.release();
    for (int hi = 0; hi < 256; hi++) {
        g->colourMap[hi] = g->colourBlocks + blockOf[hi] * 256;
    }

    g->numSets = sets.Count();
    g->setWords = (numColours + 31) / 32;
    // One row of setWords words per set, a bit per colour: 40 colours need 2 words. A pattern
    // without sets still gets one row, so the request is never for zero bytes.
    size_t bitsSize = (size_t)g->setWords * (size_t)(g->numSets ? g->numSets : 1);
    g->setBits = reinterpret_cast<uint32_t *>(
        Jix_Alloc((unsigned)(bitsSize * sizeof(uint32_t))));
    memset(g->setBits, 0, bitsSize * sizeof(uint32_t));
    for (int s = 0; s < sets.Count(); s++) {
        uint32_t *bits = g->setBits + (size_t)s * g->setWords;
        // Refinement left each colour wholly inside or outside every set, so one interval is
        // enough to set the colour's bit correctly.
        ForEachInterval(sets.Ranges(s), sets.NumRanges(s),
                        [&](int i) { bits[cls[i] >> 5] |= 1u << (cls[i] & 31); });
    }

    g->colourCat = reinterpret_cast<uint8_t *>(Jix_Alloc((unsigned)numColours));
    memset(g->colourCat, CAT_OTHER, (size_t)numColours);
    if (word != nullptr) {
        ForEachInterval(word->ranges.data(), word->ranges.size(),
                        [&](int i) { g->colourCat[cls[i]] = CAT_WORD; });
    }
    if (newline != nullptr) {
        // ColourOf reads the colour map, so this must follow its construction. Without the newline
        // set, '\n' keeps the category its colour already has.
        g->colourCat[ColourOf(g, '\n')] = CAT_NL;
    }
}

/* ------------------------------------------------------------------------
 * Building automata and the subexpression tree.
 */

struct RawArc {
    int from;
    int to;
    uint8_t kind;  /* ArcKind, or 255 for a consuming arc */
    uint8_t neg;
    uint16_t param;
    int value;     /* set or lookahead */
};

// Must stay different from every ArcKind value, since Finish sorts arcs into the two tables by
// this alone.
constexpr uint8_t kConsuming = 255;

// Turns a syntax tree into arcs between states the caller supplies, and on request into
// subexpression nodes that name those states. The first failure sticks in status; after it no more
// arcs are recorded, and the results must not be used.
class Builder {
  public:
    Builder(Ast *const *groupAsts, bool capturing)
        : groupAsts(groupAsts), capturing(capturing) {}

    int status = REG_OKAY;
    Vec<TNode> tree;
    Vec<TKid> kids;
    // The running total of memory slots given to nodes by SetKids; each node keeps the offset of
    // its own.
    int memSize = 0;

    int NewState() {
        // State 0 returned on failure is only a placeholder valid as an index; the arcs a caller
        // then asks for are dropped, because Arc checks status first.
        if (numStates >= kMaxStates) {
            status = REG_ESPACE;
            return 0;
        }
        return numStates++;
    }
    int Build(const Ast *a, int from, int to, bool wantTree);
    void Finish(Nfa &nfa, int start, int final);

  private:
    Ast *const *groupAsts;
    bool capturing;
    int numStates = 0;
    int depth = 0;
    Vec<RawArc> arcs;

    void Arc(int from, int to, uint8_t kind, int value = 0, int param = 0,
             bool neg = false) {
        if (status != REG_OKAY) {
            return;
        }
        if (arcs.size() >= kMaxArcs) {
            status = REG_ESPACE;
            return;
        }
        arcs.push({from, to, kind, (uint8_t)neg, (uint16_t)param, value});
    }
    void Eps(int from, int to) { Arc(from, to, ARC_EMPTY); }
    void BuildRepeat(const Ast *x, int min, int max, int from, int to);
    int Leaf(int begin, int end, int pref);
    int Node(TKind kind, int begin, int end, int pref);
    int BuildCat(const Ast *a, int from, int to);
    int BuildAlt(const Ast *a, int from, int to);
    int BuildRepeatTree(const Ast *a, int from, int to);
    int LastCopy(const Ast *a, int min, int max, int from, int to);
    void SetKids(int node, const Vec<TKid> &list);
};

// Returns an index and not a pointer, as the vector may move when it grows. A missing preference
// is stored as PREF_LONG, and fields not set here stay zero for the caller to fill.
int Builder::Node(TKind kind, int begin, int end, int pref) {
    TNode t = {};
    t.kind = kind;
    t.pref = pref == PREF_SHORT ? PREF_SHORT : PREF_LONG;
    t.begin = begin;
    t.end = end;
    tree.push(t);
    return tree.size() - 1;
}

int Builder::Leaf(int begin, int end, int pref) {
    return Node(T_LEAF, begin, end, pref);
}

/* Gives a concatenation or alternation node its kids and memory. */
void Builder::SetKids(int node, const Vec<TKid> &list) {
    // The reference stays valid because only kids grows here, not tree. A node's kids must lie
    // side by side, so they are added together, after the subtrees have added theirs.
    TNode &t = tree[node];
    t.firstKid = kids.size();
    t.numKids = list.size();
    for (int i = 0; i < list.size(); i++) {
        kids.push(list[i]);
    }
    t.mem = memSize;
    // A concatenation of three kids takes 7 slots, an alternation always 1.
    memSize += t.kind == T_CAT ? 2 * list.size() + 1 : 1;
}

/* x{min,max} inside the automaton alone. */
void Builder::BuildRepeat(const Ast *x, int min, int max, int from, int to) {
    if (max == 0) {
        Eps(from, to);
        return;
    }
    if (min == 1 && max == 1) {
        Build(x, from, to, false);
        return;
    }
    // The required copies come first, chained through new states. For x{2,4} they end in a state
    // n2; then n2 and n3 each get an empty arc to the end, with one copy of x from n2 to n3 and
    // one from n3 to the end.
    int s = from;
    for (int i = 0; i < min && status == REG_OKAY; i++) {
        // The last required copy ends directly in the target state only when no optional copies
        // follow it.
        int t = (i == min - 1 && max == min) ? to : NewState();
        Build(x, s, t, false);
        s = t;
    }
    if (max == min) {
        return;
    }
    if (max == INF) {
        // The loop needs states of its own, because from and to may be shared. In "a*|b" without
        // groups both alternatives run between the same two states, and looping on from itself
        // would also accept "ab".
        int loop = NewState(), back = NewState();
        Eps(s, loop);
        Build(x, loop, back, false);
        Eps(back, loop);
        Eps(loop, to);
        return;
    }
    for (int i = min; i < max && status == REG_OKAY; i++) {
        // Leaves after the copies made so far; this is what makes each remaining copy optional.
        Eps(s, to);
        int t = i == max - 1 ? to : NewState();
        Build(x, s, t, false);
        s = t;
    }
}

// Adds arcs so that the paths between the two states spell what the part accepts. Returns the
// index of the tree node made, or -1 when the part needs none or the build has failed, so a caller
// wanting a node puts a leaf in its place after checking status.
int Builder::Build(const Ast *a, int from, int to, bool wantTree) {
    if (status != REG_OKAY) {
        return -1;
    }
    /* Back references rebuild their group's pattern in place, so chains
     * of them nest deeper than the pattern's parentheses. */
    struct DepthGuard {
        // Undone by the destructor, so that each of the many returns below restores the count.
        int &depth;
        explicit DepthGuard(int &d) : depth(d) { depth++; }
        ~DepthGuard() { depth--; }
    } guard(depth);
    if (depth > kMaxBuildDepth) {
        status = REG_ESPACE;
        return -1;
    }
    bool asNode = wantTree && a->dissect;
    switch (a->kind) {
    case AstKind::EMPTY:
        Eps(from, to);
        return -1;
    case AstKind::SET:
        Arc(from, to, kConsuming, a->num);
        return -1;
    case AstKind::CONSTRAINT:
        Arc(from, to, ARC_CONSTRAINT, 0, a->num);
        return -1;
    case AstKind::LOOKAHEAD:
        Arc(from, to, ARC_LOOKAHEAD, a->num, 0, a->neg);
        return -1;
    case AstKind::GROUP: {
        if (!asNode) {
            Build(a->kids[0], from, to, false);
            return -1;
        }
        // A group that reports nothing gets no node of its own; the node of its contents, if there
        // is one, stands for it.
        if (a->num == 0 || !capturing) {
            return Build(a->kids[0], from, to, true);
        }
        int node = Node(T_CAPTURE, from, to, a->pref);
        int child = Build(a->kids[0], from, to, true);
        // The node is indexed afresh after the inner Build, which may have moved the tree.
        // firstKid too is read only now, since the subtree has added its own kids in between.
        tree[node].num = a->num;
        tree[node].firstKid = kids.size();
        tree[node].numKids = child >= 0 ? 1 : 0;
        if (child >= 0) {
            kids.push({child, PREF_LONG});
        }
        return node;
    }
    case AstKind::CAT:
        if (!asNode) {
            int s = from;
            for (int i = 0; i < a->numKids && status == REG_OKAY; i++) {
                // Neighbouring parts meet in a new state; only the last one ends in the state the
                // caller gave.
                int t = i == a->numKids - 1 ? to : NewState();
                Build(a->kids[i], s, t, false);
                s = t;
            }
            return -1;
        }
        return BuildCat(a, from, to);
    case AstKind::ALT:
        if (!asNode) {
            for (int i = 0; i < a->numKids && status == REG_OKAY; i++) {
                Build(a->kids[i], from, to, false);
            }
            return -1;
        }
        return BuildAlt(a, from, to);
    case AstKind::REPEAT:
        if (!asNode) {
            BuildRepeat(a->kids[0], a->min, a->max, from, to);
            return -1;
        }
        return BuildRepeatTree(a, from, to);
    case AstKind::BACKREF: {
        /* The automaton accepts what the group's pattern accepts; the
         * dissection checks the actual text. */
        const Ast *group = groupAsts[a->num];
        // Builds the group's contents, not the group, so no second capture arises. For
        // "(a|b)\1{2}" the automaton takes any two of a and b here, and the node below records
        // what has to be compared. The group must already be in groupAsts, which is why Mark runs
        // over all trees before any building.
        BuildRepeat(group->kids[0], a->min, a->max, from, to);
        if (!wantTree) {
            return -1;
        }
        int node = Node(T_BACKREF, from, to, a->pref);
        tree[node].num = a->num;
        tree[node].min = a->min;
        tree[node].max = a->max;
        return node;
    }
    }
    return -1;
}

/* A concatenation with parts to dissect: runs of parts that need none
 * become one leaf each. */
int Builder::BuildCat(const Ast *a, int from, int to) {
    Vec<TKid> list;
    // Parallel to list: the preference each entry had in the pattern, with PREF_NONE kept
    // distinct, which the nodes themselves no longer do.
    Vec<uint8_t> prefs;
    // The state where the current run of parts without dissection began, or -1 outside a run.
    int runStart = -1;
    uint8_t runPref = PREF_NONE;
    int s = from;
    for (int i = 0; i < a->numKids && status == REG_OKAY; i++) {
        const Ast *kid = a->kids[i];
        int t = i == a->numKids - 1 ? to : NewState();
        if (kid->dissect) {
            // A part with positions to find ends the run, and the leaf made for it spans from the
            // run's first state to this part's first.
            if (runStart >= 0) {
                list.push({Leaf(runStart, s, runPref), 0});
                prefs.push(runPref);
                runStart = -1;
            }
            int child = Build(kid, s, t, true);
            // A part that made no node still gets a leaf, so that the entries cover the
            // concatenation without gaps.
            list.push({child >= 0 ? child : Leaf(s, t, kid->pref), 0});
            prefs.push(kid->pref);
        } else {
            if (runStart < 0) {
                runStart = s;
                runPref = kid->pref;
            } else if (runPref == PREF_NONE) {
                runPref = kid->pref;
            }
            Build(kid, s, t, false);
        }
        s = t;
    }
    if (status != REG_OKAY) {
        return -1;
    }
    // Closes a run that reaches the end of the concatenation; s is now equal to the final state.
    if (runStart >= 0) {
        list.push({Leaf(runStart, s, runPref), 0});
        prefs.push(runPref);
    }
    // The only entry already spans from the first to the last state, so a node above it would add
    // nothing.
    if (list.size() == 1) {
        return list[0].node;
    }
    /* A split of the rest from kid i on follows the first preference
     * found among kids i, i + 1, ... */
    uint8_t pref = PREF_NONE;
    // Runs backwards so that each entry sees the nearest preference at or after it. Preferences
    // none, short, none, long give short, short, long, long; with none left, long is used.
    for (int i = list.size() - 1; i >= 0; i--) {
        if (prefs[i] != PREF_NONE) {
            pref = prefs[i];
        }
        list[i].splitPref = pref == PREF_SHORT ? PREF_SHORT : PREF_LONG;
    }
    int node = Node(T_CAT, from, to, a->pref);
    SetKids(node, list);
    return node;
}

// Each alternative gets its own pair of states, unlike in the plain automaton. A node describes
// its part by a begin and an end state, and with a shared pair no alternative could be told from
// the others.
int Builder::BuildAlt(const Ast *a, int from, int to) {
    Vec<TKid> list;
    for (int i = 0; i < a->numKids && status == REG_OKAY; i++) {
        int s = NewState(), t = NewState();
        Eps(from, s);
        Eps(t, to);
        int child = Build(a->kids[i], s, t, true);
        list.push({child >= 0 ? child : Leaf(s, t, a->kids[i]->pref), PREF_LONG});
    }
    if (status != REG_OKAY) {
        return -1;
    }
    int node = Node(T_ALT, from, to, PREF_LONG);
    SetKids(node, list);
    return node;
}

/* x{min-1,max-1} followed by the copy of x whose positions are reported. */
int Builder::LastCopy(const Ast *a, int min, int max, int from, int to) {
    const Ast *x = a->kids[0];
    // Reached for x?, where nothing comes before the last copy and no middle state is needed.
    if (min == 0 && max == 0) {
        int child = Build(x, from, to, true);
        return child >= 0 ? child : Leaf(from, to, a->pref);
    }
    // The border between the earlier repetitions and the last. For x{2,5} the automaton up to here
    // takes 1 to 4 copies, and exactly one follows.
    int mid = NewState();
    BuildRepeat(x, min, max, from, mid);
    int left = Leaf(from, mid, a->pref);
    int right = Build(x, mid, to, true);
    if (status != REG_OKAY) {
        return -1;
    }
    if (right < 0) {
        right = Leaf(mid, to, x->pref);
    }
    Vec<TKid> list;
    // The repetition's own preference decides how much the earlier copies take; the preference
    // inside x applies to the last copy alone.
    uint8_t split = a->pref == PREF_SHORT ? PREF_SHORT : PREF_LONG;
    list.push({left, split});
    list.push({right, (uint8_t)(x->pref == PREF_SHORT ? PREF_SHORT : PREF_LONG)});
    int node = Node(T_CAT, from, to, a->pref);
    SetKids(node, list);
    return node;
}

/* A repeated atom with parts to dissect: its last repetition is the one
 * whose subexpressions are reported. */
int Builder::BuildRepeatTree(const Ast *a, int from, int to) {
    int min = a->min, max = a->max;
    if (min == 1 && max == 1) {
        return Build(a->kids[0], from, to, true);
    }
    // INF has to stay as it is, since BuildRepeat recognises an unbounded repeat only by comparing
    // with it.
    int lessMax = max == INF ? INF : max - 1;
    if (min > 0) {
        return LastCopy(a, min - 1, lessMax, from, to);
    }
    // Zero repetitions are allowed here, so the repeat becomes an alternation: s1 to t1 holds one
    // or more copies, s2 to t2 the empty match, in which no group inside x takes part.
    int s1 = NewState(), t1 = NewState();
    int s2 = NewState(), t2 = NewState();
    Eps(from, s1);
    Eps(t1, to);
    Eps(from, s2);
    Eps(s2, t2);
    Eps(t2, to);
    int some = LastCopy(a, 0, lessMax, s1, t1);
    if (status != REG_OKAY) {
        return -1;
    }
    Vec<TKid> list;
    list.push({some, PREF_LONG});
    list.push({Leaf(s2, t2, PREF_NONE), PREF_LONG});
    int node = Node(T_ALT, from, to, a->pref);
    SetKids(node, list);
    return node;
}

/* Lays the arcs out per state: arcs that consume nothing apart from those
 * that consume a character. */
void Builder::Finish(Nfa &nfa, int start, int final) {
    // A counting sort by source state. Arcs are first counted one place to the right, then summed,
    // so the arcs of s lie from epsStart[s] up to epsStart[s + 1]. Three states with 2, 0 and 1
    // empty arcs give 0, 2, 2, 3. Call this only while status is REG_OKAY.
    int n = numStates;
    nfa.numStates = n;
    nfa.start = start;
    nfa.final = final;
    nfa.hasLookahead = false;
    nfa.epsStart = reinterpret_cast<int *>(Jix_Alloc((unsigned)((n + 1) * sizeof(int))));
    nfa.conStart = reinterpret_cast<int *>(Jix_Alloc((unsigned)((n + 1) * sizeof(int))));
    memset(nfa.epsStart, 0, (size_t)(n + 1) * sizeof(int));
    memset(nfa.conStart, 0, (size_t)(n + 1) * sizeof(int));
    int numEps = 0, numCon = 0;
    for (int i = 0; i < arcs.size(); i++) {
        if (arcs[i].kind == kConsuming) {
            nfa.conStart[arcs[i].from + 1]++;
            numCon++;
        } else {
            nfa.epsStart[arcs[i].from + 1]++;
            numEps++;
        }
    }
    for (int s = 0; s < n; s++) {
        nfa.epsStart[s + 1] += nfa.epsStart[s];
        nfa.conStart[s + 1] += nfa.conStart[s];
    }
    nfa.eps = reinterpret_cast<EpsArc *>(
        Jix_Alloc((unsigned)((numEps ? numEps : 1) * sizeof(EpsArc))));
    nfa.con = reinterpret_cast<ConArc *>(
        Jix_Alloc((unsigned)((numCon ? numCon : 1) * sizeof(ConArc))));
    // How many arcs of each state have been placed so far; arcs from one state therefore keep the
    // order in which they were built.
    Vec<int> fillEps, fillCon;
    fillEps.resize(n, 0);
    fillCon.resize(n, 0);
    for (int i = 0; i < arcs.size(); i++) {
        const RawArc &r = arcs[i];
        if (r.kind == kConsuming) {
            int k = nfa.conStart[r.from] + fillCon[r.from]++;
            nfa.con[k] = {r.to, r.value};
        } else {
            int k = nfa.epsStart[r.from] + fillEps[r.from]++;
            nfa.eps[k] = {r.to, r.kind, r.neg, r.param, r.value};
            if (r.kind == ARC_LOOKAHEAD) {
                nfa.hasLookahead = true;
            }
        }
    }
}

/* ------------------------------------------------------------------------
 * Analyses.
 */

struct Analysis {
    // False is certain, but true is not: lookaheads are taken as passable, so a pattern that one
    // of them rules out may still count as possible. The same holds for emptyMatch.
    bool possible;
    bool emptyMatch;
    bool anchored;
};

/*
 * Whether the final state can be reached at all, and whether it can be
 * reached without consuming a character, trying every context of
 * surrounding characters. A configuration is a state with the categories
 * before and after the position; lookahead constraints count as passable.
 */
Analysis Analyse(const Nfa &nfa, const JixRegexGuts *g) {
    // Index 0 means that there is no character on that side. Indexes 1 to 3 are the character
    // categories plus one, which the search uses to turn a consumed character into the next
    // context.
    constexpr int kPrev[4] = {P_BOT, P_NL, P_WORD, P_OTHER};
    constexpr int kNext[4] = {N_EOT, N_NL, N_WORD, N_OTHER};
    Vec<uint8_t> setCats;
    setCats.resize(g->numSets, 0);
    // Per set, a bit for each category of which it holds at least one colour, so that the search
    // need not go through colours at every arc.
    for (int s = 0; s < g->numSets; s++) {
        for (int c = 0; c < g->numColours; c++) {
            if (SetHasColour(g, s, c)) {
                setCats[s] |= (uint8_t)(1 << g->colourCat[c]);
            }
        }
    }

    Analysis result = {false, false, true};
    Vec<uint8_t> seen;
    Vec<int> stack;
    auto visit = [&](int state, int pi, int qi) {
        // State, context before and context after in one number: state 3 with contexts 1 and 2
        // gives 54, which is taken apart again as 3, 1 and 2.
        int key = state * 16 + pi * 4 + qi;
        if (!seen[key]) {
            seen[key] = 1;
            stack.push(key);
        }
    };
    // The first pass follows consuming arcs and finds whether a match is possible; the second
    // ignores them and finds whether an empty one is.
    for (int pass = 0; pass < 2; pass++) {
        bool consuming = pass == 0;
        seen.clear();
        seen.resize(nfa.numStates * 16, 0);
        stack.clear();
        // A match may begin anywhere in a text, so all sixteen pairs of surroundings are starting
        // points.
        for (int pi = 0; pi < 4; pi++) {
            for (int qi = 0; qi < 4; qi++) {
                visit(nfa.start, pi, qi);
            }
        }
        bool reached = false;
        while (!stack.empty() && !reached) {
            int key = stack.back();
            stack.pop();
            int s = key / 16, pi = (key / 4) % 4, qi = key % 4;
            if (s == nfa.final) {
                reached = true;
                break;
            }
            for (int k = nfa.epsStart[s]; k < nfa.epsStart[s + 1]; k++) {
                const EpsArc &e = nfa.eps[k];
                // Only constraint arcs can block the way here; plain empty arcs and lookaheads are
                // always followed.
                if (e.kind != ARC_CONSTRAINT ||
                    ConstraintHolds(e.param, kPrev[pi], kNext[qi])) {
                    visit(e.to, pi, qi);
                }
            }
            // At the end of the text nothing can be consumed, and the second pass never consumes.
            if (!consuming || qi == 0) {
                continue;
            }
            int charCat = qi - 1; /* N_NL, N_WORD, N_OTHER in CharCat order */
            for (int k = nfa.conStart[s]; k < nfa.conStart[s + 1]; k++) {
                if (setCats[nfa.con[k].set] & (1 << charCat)) {
                    // The character just consumed becomes the context before; what follows it is
                    // not known, so every possibility is tried.
                    for (int q2 = 0; q2 < 4; q2++) {
                        visit(nfa.con[k].to, 1 + charCat, q2);
                    }
                }
            }
        }
        if (consuming) {
            result.possible = reached;
        } else {
            result.emptyMatch = reached;
        }
    }

    /* Anchored: no way from the start reaches a character or the end
     * without passing a start-of-text anchor. */
    seen.clear();
    seen.resize(nfa.numStates, 0);
    stack.clear();
    stack.push(nfa.start);
    seen[nfa.start] = 1;
    while (!stack.empty()) {
        int s = stack.back();
        stack.pop();
        // Getting here without an anchor means a match could begin elsewhere. In "^a|b" the second
        // alternative does so, and the pattern is not anchored.
        if (s == nfa.final || nfa.conStart[s] != nfa.conStart[s + 1]) {
            result.anchored = false;
            break;
        }
        for (int k = nfa.epsStart[s]; k < nfa.epsStart[s + 1]; k++) {
            const EpsArc &e = nfa.eps[k];
            // The search stops at a start-of-text anchor, and every other empty arc is followed as
            // if it always held. That can only make the answer false too often, never wrongly
            // true.
            if (e.kind == ARC_CONSTRAINT &&
                (e.param == C_CARET || e.param == C_TEXT_BEGIN)) {
                continue;
            }
            if (!seen[e.to]) {
                seen[e.to] = 1;
                stack.push(e.to);
            }
        }
    }
    return result;
}

/* ------------------------------------------------------------------------
 * Marks, bottom up, the parts that need dissection, and collects the
 * groups by number.
 */

/*
 * Which nodes can usefully be asked for another way of matching the same
 * span: only those inside which a back reference, or a group that some
 * back reference names, could come out differently. Every other node's
 * first way (exact, the automata having no back references there) is as
 * good as any. Also notes the range of capture numbers of each subtree.
 */
struct Influence {
    // The two findings passed upwards about a subtree: whether it contains a back reference, and
    // whether it contains a group that a back reference names.
    bool backref;
    bool referenced;
};

Influence Annotate(TNode *tree, const TKid *kids, int node,
                   const uint8_t *referenced) {
    TNode &t = tree[node];
    // An empty range, lower end above upper, for a subtree without captures.
    t.capLo = INT_MAX;
    t.capHi = -1;
    t.retry = false;
    Influence in = {t.kind == T_BACKREF, false};
    for (int i = 0; i < t.numKids; i++) {
        int kid = kids[t.firstKid + i].node;
        Influence k = Annotate(tree, kids, kid, referenced);
        in.backref |= k.backref;
        in.referenced |= k.referenced;
        t.retry |= tree[kid].retry;
        // A capture is left out because its kid has the same span, so by itself it can only record
        // the same text again. In "(a+)(a+)\1" the concatenation can be retried, since moving the
        // split changes group 1, while the captures cannot.
        if (t.kind != T_CAPTURE && (k.backref || k.referenced)) {
            t.retry = true;
        }
        t.capLo = tree[kid].capLo < t.capLo ? tree[kid].capLo : t.capLo;
        t.capHi = tree[kid].capHi > t.capHi ? tree[kid].capHi : t.capHi;
    }
    if (t.kind == T_CAPTURE) {
        // Added after the kids have been looked at, so it is the nodes above this capture, not the
        // capture, that learn of it.
        in.referenced |= referenced[t.num] != 0;
        t.capLo = t.num < t.capLo ? t.num : t.capLo;
        t.capHi = t.num > t.capHi ? t.num : t.capHi;
    }
    return in;
}

void CollectReferences(const Ast *a, uint8_t *referenced) {
    if (a->kind == AstKind::BACKREF) {
        referenced[a->num] = 1;
    }
    for (int i = 0; i < a->numKids; i++) {
        CollectReferences(a->kids[i], referenced);
    }
}

// Returns whether the part needs dissection. Every numbered group is entered in groupAsts even
// when nothing is captured, because back references look their patterns up there during the build.
bool Mark(Ast *a, bool capturing, Ast **groupAsts, bool &anyShorter) {
    if (a->pref == PREF_SHORT) {
        anyShorter = true;
    }
    bool need = false;
    for (int i = 0; i < a->numKids; i++) {
        need |= Mark(a->kids[i], capturing, groupAsts, anyShorter);
    }
    switch (a->kind) {
    case AstKind::GROUP:
        if (a->num > 0) {
            groupAsts[a->num] = a;
            need |= capturing;
        }
        break;
    case AstKind::BACKREF:
        need = true;
        break;
    case AstKind::LOOKAHEAD:
        // The text a lookahead examines is not part of the match, so no positions inside it are
        // ever needed.
        need = false;
        break;
    default:
        break;
    }
    a->dissect = need;
    return need;
}

// Only zero or nonzero has meaning in the result; the sign would depend on the byte order.
// CompareFolded keeps to the same convention.
int CompareExact(const Jix_UniChar *a, const Jix_UniChar *b, int length) {
    return memcmp(a, b, sizeof(Jix_UniChar) * (size_t)length);
}

int CompareFolded(const Jix_UniChar *a, const Jix_UniChar *b, int length) {
    for (int i = 0; i < length; i++) {
        if (Jix_UniCharToLower(a[i]) != Jix_UniCharToLower(b[i])) {
            return 1;
        }
    }
    return 0;
}

// Also used by Compile on guts that are only partly built; they were zeroed at first, so whatever
// was not reached is null or zero here.
void FreeGuts(JixRegexGuts *g) {
    if (g == nullptr) {
        return;
    }
    g->magic = 0;
    FreeDfa(g->mainDfa);
    if (g->lookaheadDfas != nullptr) {
        for (int i = 0; i < g->numLookaheads; i++) {
            FreeDfa(g->lookaheadDfas[i]);
        }
        Jix_Free(reinterpret_cast<char *>(g->lookaheadDfas));
    }
    Jix_Free(reinterpret_cast<char *>(g->colourBlocks));
    Jix_Free(reinterpret_cast<char *>(g->colourCat));
    Jix_Free(reinterpret_cast<char *>(g->setBits));
    Jix_Free(reinterpret_cast<char *>(g->tree));
    Jix_Free(reinterpret_cast<char *>(g->kids));
    if (g->lookaheads != nullptr) {
        for (int i = 0; i < g->numLookaheads; i++) {
            FreeNfa(g->lookaheads[i]);
        }
        Jix_Free(reinterpret_cast<char *>(g->lookaheads));
    }
    FreeNfa(g->main);
    Jix_Free(reinterpret_cast<char *>(g));
}

/* Which contexts before a position the used constraints can tell apart:
 * automaton states need not be split by contexts nobody looks at. */
void CanonicalContexts(int usedConstraints, JixRegexGuts *g) {
    // A context's signature collects the answers of the used constraints for every context that
    // may follow. Contexts with equal signatures are mapped to the lowest of them; if no
    // constraint is used, all signatures are 0 and every context becomes context 0.
    int signature[P_NUM];
    for (int p = 0; p < P_NUM; p++) {
        signature[p] = 0;
        int bit = 0;
        for (int k = 0; k < C_NUM_KINDS; k++) {
            for (int q = 0; q < N_NUM; q++, bit++) {
                if ((usedConstraints >> k) & 1 && ConstraintHolds(k, p, q)) {
                    signature[p] |= 1 << (bit % 31);
                }
            }
        }
        g->canonPrev[p] = (uint8_t)p;
        for (int earlier = 0; earlier < p; earlier++) {
            if (signature[earlier] == signature[p]) {
                g->canonPrev[p] = (uint8_t)earlier;
                break;
            }
        }
    }
}

/* The colour map, telling apart also word characters and newline when
 * constraints look at them. */
void BuildColours(const ParseResult &pr, const SetTable &sets, JixRegexGuts *g) {
    // Sets that no constraint looks at are passed on as null, which spares the colour splits they
    // would cause.
    CharSet word, newline;
    if (pr.usesWord) {
        AddWordChars(word);
        word.Normalize();
    }
    if (pr.usesNewline) {
        newline.AddChar('\n');
    }
    Colouring colouring;
    colouring.Build(sets, pr.usesWord ? &word : nullptr,
                    pr.usesNewline ? &newline : nullptr, g);
}

/* The main automaton and the subexpression tree beside it. */
int BuildMain(const ParseResult &pr, Ast *const *groupAsts, bool capturing,
              JixRegexGuts *g) {
    Builder b(groupAsts, capturing);
    // Made first, so in every automaton the start is state 0 and the final state 1.
    int start = b.NewState(), final = b.NewState();
    int root = b.Build(pr.root, start, final, true);
    if (b.status != REG_OKAY) {
        return b.status;
    }
    b.Finish(g->main, start, final);
    g->root = root;
    // The count is read before release gives the storage away to the guts.
    g->numTree = b.tree.size();
    g->tree = b.tree.release();
    g->kids = b.kids.release();
    g->memSize = b.memSize;
    if (root >= 0) {
        Vec<uint8_t> referenced;
        // Sized by the parser's group count, as group numbers start at 1 and index it directly.
        referenced.resize(pr.nsub + 1, 0);
        CollectReferences(pr.root, referenced.data());
        Annotate(g->tree, g->kids, root, referenced.data());
    }
    return REG_OKAY;
}

/* One automaton per lookahead constraint, each with its own states. */
int BuildLookaheads(const ParseResult &pr, Ast *const *groupAsts,
                    JixRegexGuts *g) {
    g->numLookaheads = pr.lookaheads.size();
    if (g->numLookaheads == 0) {
        return REG_OKAY;
    }
    size_t size = sizeof(Nfa) * (size_t)g->numLookaheads;
    g->lookaheads = reinterpret_cast<Nfa *>(Jix_Alloc((unsigned)size));
    // If a later lookahead fails to build, FreeGuts goes through all entries, and those not yet
    // built must then hold null pointers.
    memset(g->lookaheads, 0, size);
    for (int i = 0; i < g->numLookaheads; i++) {
        // Lookaheads report no positions, so they are built without captures and without a tree.
        Builder b(groupAsts, false);
        int start = b.NewState(), final = b.NewState();
        b.Build(pr.lookaheads[i].ast, start, final, false);
        if (b.status != REG_OKAY) {
            return b.status;
        }
        b.Finish(g->lookaheads[i], start, final);
    }
    return REG_OKAY;
}

// Parses, colours, marks, builds and analyses, in that order, each step using the results of the
// one before. The syntax tree and set table live only for this call; the guts keep arrays of their
// own. The record is written to only on success.
int Compile(JixRegex *re, const Jix_UniChar *pattern, int length, int flags) {
    Arena arena;
    SetTable sets;
    ParseResult pr;
    int status = ParsePattern(pattern, length, flags, arena, sets, pr);
    if (status != REG_OKAY) {
        return status;
    }

    JixRegexGuts *g = reinterpret_cast<JixRegexGuts *>(
        Jix_Alloc(sizeof(JixRegexGuts)));
    memset(g, 0, sizeof(JixRegexGuts));
    g->magic = JIX_REGEX_GUTS_MAGIC;
    g->cflags = pr.flags;
    // 0 is a valid node index, so having no tree has to be stated as -1.
    g->root = -1;
    BuildColours(pr, sets, g);

    /* Without subexpression reports, groups are kept only for back
     * references. */
    int nsub = pr.nsub;
    if ((pr.flags & REG_NOSUB) && !(pr.info & REG_UBACKREF)) {
        nsub = 0;
    }
    Vec<Ast *> groupAsts;
    // Sized by the parser's count and not by nsub, which may just have become 0 while Mark still
    // enters every group.
    groupAsts.resize(pr.nsub + 1, nullptr);
    bool anyShorter = false;
    // All trees are marked before any automaton is built: a back reference in one needs its
    // group's pattern from groupAsts, wherever that group stands.
    Mark(pr.root, nsub > 0, groupAsts.data(), anyShorter);
    for (int i = 0; i < pr.lookaheads.size(); i++) {
        Mark(pr.lookaheads[i].ast, false, groupAsts.data(), anyShorter);
    }
    status = BuildMain(pr, groupAsts.data(), nsub > 0, g);
    if (status == REG_OKAY) {
        status = BuildLookaheads(pr, groupAsts.data(), g);
    }
    if (status != REG_OKAY) {
        // The guts are not yet attached to the record, so nobody else could release them.
        FreeGuts(g);
        return status;
    }

    CanonicalContexts(pr.usedConstraints, g);
    // Needs the finished automaton together with the set bits and colour categories, so it cannot
    // run earlier.
    Analysis an = Analyse(g->main, g);
    int info = pr.info;
    if (!an.possible) {
        info |= REG_UIMPOSSIBLE;
    }
    if (an.emptyMatch) {
        info |= REG_UEMPTYMATCH;
    }
    g->info = info;
    g->nsub = nsub;
    g->anchored = an.anchored;
    g->anyShorter = anyShorter;
    g->rootPref = pr.root->pref == PREF_SHORT ? PREF_SHORT : PREF_LONG;
    g->compare = (pr.flags & REG_ICASE) ? CompareFolded : CompareExact;

    re->nsub = nsub;
    re->info = info;
    re->guts = g;
    return REG_OKAY;
}

void FreeRecord(JixRegex *re) { JixRegFree(re); }

constexpr JixRegexFunctions kFunctions = {FreeRecord};

} // namespace

// Releases the four arrays and clears their pointers, but not the Nfa itself, which lies inside
// the guts or in their lookahead array.
void FreeNfa(Nfa &nfa) {
    Jix_Free(reinterpret_cast<char *>(nfa.epsStart));
    Jix_Free(reinterpret_cast<char *>(nfa.eps));
    Jix_Free(reinterpret_cast<char *>(nfa.conStart));
    Jix_Free(reinterpret_cast<char *>(nfa.con));
    nfa.epsStart = nfa.conStart = nullptr;
    nfa.eps = nullptr;
    nfa.con = nullptr;
}

} // namespace jixre

extern "C" {

// Fills a record supplied by the caller and returns a status. With REG_INVARG the record is left
// untouched; after any other failure it has magic 0 and no guts, so JixRegFree ignores it.
int JixRegComp(JixRegex *re, const Jix_UniChar *pattern, int length,
               int flags) {
    if (re == nullptr || pattern == nullptr || length < 0) {
        return REG_INVARG;
    }
    // A literal pattern has no syntax, so flags that choose or alter the syntax contradict it.
    if ((flags & REG_LITERAL) &&
        (flags & (REG_EXTENDED | REG_ARE_FEATURES | REG_COMMENTS |
                  REG_NEWLINE_STOP | REG_NEWLINE_ANCHOR))) {
        return REG_INVARG;
    }
    if ((flags & REG_ARE_FEATURES) && !(flags & REG_EXTENDED)) {
        return REG_INVARG;
    }
    re->magic = JIX_REGEX_MAGIC;
    re->nsub = 0;
    re->info = 0;
    re->charSize = sizeof(Jix_UniChar);
    re->patternEnd = nullptr;
    re->guts = nullptr;
    re->functions = &jixre::kFunctions;
    int status = jixre::Compile(re, pattern, length, flags);
    if (status != REG_OKAY) {
        re->magic = 0;
        re->guts = nullptr;
    }
    return status;
}

// Releases what the record refers to, not the record, which remains the caller's. Clearing the
// magic number makes a second call on the same record do nothing.
void JixRegFree(JixRegex *re) {
    if (re == nullptr || re->magic != JIX_REGEX_MAGIC) {
        return;
    }
    re->magic = 0;
    JixRegexGuts *g = re->guts;
    re->guts = nullptr;
    jixre::FreeGuts(g);
}

} // extern "C"
