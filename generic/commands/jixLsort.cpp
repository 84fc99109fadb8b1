/*
 * jixLsort.cpp --
 *
 *	The lsort command: a stable bottom-up merge sort over a linked array of
 *	the list's elements, with ascii, dictionary, integer and real order, an
 *	optional sub-list key (-index) and comparison by a script (-command).
 *
 *	The sort never moves values: it relinks one array of nodes, allocated
 *	once, and the 30 slots of sorted runs live on the stack. The result
 *	list is made before the sort from the same elements, so that it holds
 *	a reference to each of them while comparison scripts run, and the
 *	sorted order is written into its element array at the end (a
 *	permutation of the same values, so the references stay right).
 *
 *	Integer and ascii order without -index or -command need no nodes: each
 *	element's key and its input position are packed into one compact
 *	record, and since the position breaks every tie the records are in a
 *	strict total order whose sorted sequence is exactly the stable one, so
 *	they are sorted in place with no links and no second buffer. Keys are
 *	found before the sort in input order, as for the lean nodes below.
 *
 *	Three kinds of node, from lean to general:
 *	- Real and dictionary order without -index or -command (whose
 *	  comparisons need not be a total order) give each node only its link
 *	  and its key (number or string), found before the sort in input
 *	  order: a merge
 *	  sort compares the elements for the first time in exactly that order,
 *	  so the first element that fails to convert is the error the sort
 *	  would meet. A one-element list is never compared, so never converted.
 *	  The node's element is found again from its position in the array.
 *	- With -index the key is looked up at the element's first comparison
 *	  (both sub-elements, then both conversions, as one comparison does)
 *	  and kept. A kept sub-element holds a reference, because converting
 *	  another key may drop the list form that owned it.
 *	- Comparison scripts may change any value, so command mode looks
 *	  everything up at every comparison.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

enum SortMode { kAscii = 0, kInteger = 1, kReal = 2, kCommand = 3, kDictionary = 4 };

constexpr int kNoIndex = -1;
constexpr int kNumSlots = 30;

struct SortInfo {
    int isIncreasing;
    int sortMode;
    Jix_Obj *compareCmd;
    int index;
    Jix_Interp *interp;
    int resultCode;
};

constexpr const char *kOptions[] = {"-ascii",      "-command", "-decreasing",
                                    "-dictionary", "-increasing", "-index",
                                    "-integer",    "-real",    nullptr};
enum Option {
    kOptAscii,
    kOptCommand,
    kOptDecreasing,
    kOptDictionary,
    kOptIncreasing,
    kOptIndex,
    kOptInteger,
    kOptReal
};

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

template <typename T> inline int Sign(T a, T b) { return (a > b) - (a < b); }

/*
 * Dictionary order: case folded with upper case first among otherwise
 * equal strings, and runs of digits compared as numbers, the one with
 * more leading zeros later.
 */
int DictionaryCompare(const char *leftText, const char *rightText) {
    auto left = reinterpret_cast<const unsigned char *>(leftText);
    auto right = reinterpret_cast<const unsigned char *>(rightText);
    int secondaryDiff = 0;
    for (;;) {
        if (IsDigit(*left) && IsDigit(*right)) {
            int zeros = 0;
            while (*right == '0' && IsDigit(right[1])) {
                right++;
                zeros--;
            }
            while (*left == '0' && IsDigit(left[1])) {
                left++;
                zeros++;
            }
            int diff = 0;
            for (;;) {
                if (diff == 0) {
                    diff = int(*left) - int(*right);
                }
                left++;
                right++;
                if (!IsDigit(*right)) {
                    if (IsDigit(*left)) {
                        return 1;
                    }
                    break;
                }
                if (!IsDigit(*left)) {
                    return -1;
                }
            }
            if (diff != 0) {
                return diff;
            }
            if (secondaryDiff == 0) {
                secondaryDiff = zeros;
            }
            continue;
        }
        if (*left == '\0' || *right == '\0') {
            int diff = int(*left) - int(*right);
            return diff != 0 ? diff : secondaryDiff;
        }
        Jix_UniChar uniLeft;
        Jix_UniChar uniRight;
        if (*left < 0x80 && *right < 0x80) {
            uniLeft = *left++;
            uniRight = *right++;
        } else {
            left += Jix_UtfToUniChar(reinterpret_cast<const char *>(left), &uniLeft);
            right +=
                Jix_UtfToUniChar(reinterpret_cast<const char *>(right), &uniRight);
        }
        if (uniLeft == uniRight) {
            continue;
        }
        if (Jix_UniCharIsUpper(uniLeft) && Jix_UniCharIsLower(uniRight)) {
            int diff = int(Jix_UniCharToLower(uniLeft)) - int(uniRight);
            if (diff != 0) {
                return diff;
            }
            if (secondaryDiff == 0) {
                secondaryDiff = -1;
            }
        } else if (Jix_UniCharIsUpper(uniRight) && Jix_UniCharIsLower(uniLeft)) {
            int diff = int(uniLeft) - int(Jix_UniCharToLower(uniRight));
            if (diff != 0) {
                return diff;
            }
            if (secondaryDiff == 0) {
                secondaryDiff = 1;
            }
        } else {
            return int(uniLeft) - int(uniRight);
        }
    }
}

/* Bytewise order of two counted strings (strcmp order, NULs included). */
inline int AsciiCompare(const char *a, int lengthA, const char *b, int lengthB) {
    int n = lengthA < lengthB ? lengthA : lengthB;
    int diff = n > 0 ? memcmp(a, b, static_cast<size_t>(n)) : 0;
    return diff != 0 ? diff : Sign(lengthA, lengthB);
}

/* ------------------------------------------------------------------------
 * The merge sort, over any node with a `next` link.
 */

/* Merges two sorted runs; on ties the left run (earlier input) goes first. */
template <typename Node, typename Cmp>
Node *MergeRuns(Node *left, Node *right, const Cmp &cmp) {
    if (left == nullptr) {
        return right;
    }
    if (right == nullptr) {
        return left;
    }
    Node *head;
    Node **tail = &head;
    for (;;) {
        if (cmp(left, right) <= 0) {
            *tail = left;
            tail = &left->next;
            left = left->next;
            if (left == nullptr) {
                *tail = right;
                break;
            }
        } else {
            *tail = right;
            tail = &right->next;
            right = right->next;
            if (right == nullptr) {
                *tail = left;
                break;
            }
        }
    }
    return head;
}

/*
 * Bottom-up merge of the nodes linked in input order: slot i holds a
 * sorted run of 2^i elements, the higher slots the earlier ones, so
 * merging from slot 0 upwards keeps ties in input order.
 */
template <typename Node, typename Cmp>
Node *MergeSort(Node *headPtr, const Cmp &cmp) {
    Node *slots[kNumSlots] = {};
    while (headPtr != nullptr) {
        Node *run = headPtr;
        headPtr = headPtr->next;
        run->next = nullptr;
        int i = 0;
        for (; i < kNumSlots && slots[i] != nullptr; i++) {
            run = MergeRuns(slots[i], run, cmp);
            slots[i] = nullptr;
        }
        if (i >= kNumSlots) {
            i = kNumSlots - 1;
        }
        slots[i] = run;
    }
    Node *result = nullptr;
    for (int i = 0; i < kNumSlots; i++) {
        result = MergeRuns(slots[i], result, cmp);
    }
    return result;
}

/* One allocation of `count` nodes linked in array order. */
template <typename Node> class NodeArray {
  public:
    explicit NodeArray(int count) : count_(count) {
        auto bytes = static_cast<unsigned long long>(count) * sizeof(Node);
        if (bytes > UINT_MAX) {
            Jix_Panic("unable to alloc %llu bytes", bytes);
            abort();
        }
        nodes_ = reinterpret_cast<Node *>(Jix_Alloc(static_cast<unsigned>(bytes)));
        for (int i = 0; i < count; i++) {
            nodes_[i].next = i + 1 < count ? &nodes_[i + 1] : nullptr;
        }
    }
    ~NodeArray() { Jix_Free(reinterpret_cast<char *>(nodes_)); }
    NodeArray(const NodeArray &) = delete;
    NodeArray &operator=(const NodeArray &) = delete;
    Node &operator[](int i) { return nodes_[i]; }
    Node *Head() { return nodes_; }
    int Position(const Node *node) const { return static_cast<int>(node - nodes_); }
    int Count() const { return count_; }

  private:
    Node *nodes_;
    int count_;
};

/* ------------------------------------------------------------------------
 * Real and dictionary keys found before the sort (no -index, no
 * -command).
 */

struct RealKey {
    double value;
    static int Order(const RealKey &a, const RealKey &b) { return Sign(a.value, b.value); }
};

struct DictKey {
    const char *bytes;
    static int Order(const DictKey &a, const DictKey &b) {
        return DictionaryCompare(a.bytes, b.bytes);
    }
};

bool FindKey(Jix_Interp *interp, Jix_Obj *objPtr, RealKey *keyPtr) {
    return Jix_GetDoubleFromObj(interp, objPtr, &keyPtr->value) == JIX_OK;
}

bool FindKey(Jix_Interp *, Jix_Obj *objPtr, DictKey *keyPtr) {
    keyPtr->bytes = Jix_GetString(objPtr);
    return true;
}

template <typename Key> struct KeyNode {
    KeyNode *next;
    Key key;
};

template <typename Key, bool kIncreasing> struct KeyCompare {
    int operator()(const KeyNode<Key> *a, const KeyNode<Key> *b) const {
        int order = Key::Order(a->key, b->key);
        return kIncreasing ? order : -Sign(order, 0);
    }
};

/* Sorts elemv[0..elemc) by keys into outv. */
template <typename Key>
int SortByKeys(SortInfo &info, int elemc, Jix_Obj *const elemv[], Jix_Obj **outv) {
    NodeArray<KeyNode<Key>> nodes(elemc);
    if (elemc > 1) {
        for (int i = 0; i < elemc; i++) {
            if (!FindKey(info.interp, elemv[i], &nodes[i].key)) {
                return JIX_ERROR;
            }
        }
    }
    KeyNode<Key> *headPtr = info.isIncreasing
                                ? MergeSort(nodes.Head(), KeyCompare<Key, true>{})
                                : MergeSort(nodes.Head(), KeyCompare<Key, false>{});
    for (int i = 0; headPtr != nullptr; headPtr = headPtr->next) {
        outv[i++] = elemv[nodes.Position(headPtr)];
    }
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * Integer and ascii keys sorted in place (no -index, no -command).
 */

/*
 * Scratch room for `count` records. Where a record is as wide as an
 * element pointer it lives in the result's own element array, which is
 * rewritten from the sorted records one slot at a time; Restore puts the
 * elements back when a conversion fails before that.
 */
template <typename Record> class RecordArray {
  public:
    RecordArray(int count, Jix_Obj **outv) : outv_(outv), count_(count) {
        if constexpr (kInPlace) {
            records_ = reinterpret_cast<Record *>(outv);
        } else {
            auto bytes = static_cast<unsigned long long>(count) * sizeof(Record);
            if (bytes > UINT_MAX) {
                Jix_Panic("unable to alloc %llu bytes", bytes);
                abort();
            }
            records_ = reinterpret_cast<Record *>(
                Jix_Alloc(static_cast<unsigned>(bytes)));
        }
    }
    ~RecordArray() {
        if constexpr (!kInPlace) {
            Jix_Free(reinterpret_cast<char *>(records_));
        }
    }
    RecordArray(const RecordArray &) = delete;
    RecordArray &operator=(const RecordArray &) = delete;
    Record &operator[](int i) { return records_[i]; }
    Record *begin() { return records_; }
    Record *end() { return records_ + count_; }
    void Restore(Jix_Obj *const elemv[]) {
        if constexpr (kInPlace) {
            memcpy(outv_, elemv, size_t(count_) * sizeof(Jix_Obj *));
        }
    }

  private:
    static constexpr bool kInPlace =
        sizeof(Record) == sizeof(Jix_Obj *) && alignof(Record) <= alignof(Jix_Obj *);
    Record *records_;
    Jix_Obj **outv_;
    int count_;
};

/*
 * Writes the elements in the order of the sorted records. The positions
 * jump about the input array, so each slot is fetched a little ahead.
 */
template <typename Record, typename PositionOf>
void GatherSorted(Record *records, int elemc, Jix_Obj *const elemv[],
                  Jix_Obj **outv, PositionOf positionOf) {
    constexpr int kAhead = 16;
    for (int i = 0; i < elemc; i++) {
        if (i + kAhead < elemc) {
            __builtin_prefetch(&elemv[positionOf(records[i + kAhead])]);
        }
        outv[i] = elemv[positionOf(records[i])];
    }
}

/*
 * Sorts integer records by their key words. Long arrays go through a
 * least-significant-digit radix sort over the key's four bytes: every pass
 * is stable, so records with equal keys stay in position order, which is
 * exactly the order of a comparison sort of the whole records. A pass on
 * a byte that all keys share is skipped. Without room for the second
 * buffer, or for short arrays, the comparison sort runs instead.
 */
constexpr int kRadixMinimum = 1024;
constexpr int kKeyBytes = 4;

void SortKeyWords(uint64_t *records, int count) {
    const uint64_t size = uint64_t(count) * sizeof(uint64_t);
    uint64_t *scratch = nullptr;
    if (count >= kRadixMinimum && size <= UINT_MAX) {
        scratch = reinterpret_cast<uint64_t *>(JixpAlloc(static_cast<unsigned>(size)));
    }
    if (scratch == nullptr) {
        std::sort(records, records + count);
        return;
    }
    uint32_t counts[kKeyBytes][256] = {};
    for (int i = 0; i < count; i++) {
        const uint32_t key = uint32_t(records[i] >> 32);
        for (int d = 0; d < kKeyBytes; d++) {
            counts[d][(key >> (8 * d)) & 0xFF]++;
        }
    }
    uint64_t *from = records;
    uint64_t *to = scratch;
    for (int d = 0; d < kKeyBytes; d++) {
        const int shift = 32 + 8 * d;
        uint32_t *slots = counts[d];
        if (slots[(from[0] >> shift) & 0xFF] == uint32_t(count)) {
            continue;
        }
        uint32_t sum = 0;
        for (int b = 0; b < 256; b++) {
            const uint32_t n = slots[b];
            slots[b] = sum;
            sum += n;
        }
        for (int i = 0; i < count; i++) {
            to[slots[(from[i] >> shift) & 0xFF]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != records) {
        memcpy(records, from, size_t(size));
    }
    Jix_Free(reinterpret_cast<char *>(scratch));
}

/*
 * The key, biased so that unsigned order is signed order (and inverted for
 * a decreasing sort), in the high word; the input position in the low.
 */
int SortIntegers(SortInfo &info, int elemc, Jix_Obj *const elemv[],
                 Jix_Obj **outv) {
    RecordArray<uint64_t> records(elemc, outv);
    const uint32_t flip = info.isIncreasing ? 0x80000000u : 0x7FFFFFFFu;
    for (int i = 0; i < elemc; i++) {
        int value;
        if (Jix_GetIntFromObj(info.interp, elemv[i], &value) != JIX_OK) {
            records.Restore(elemv);
            return JIX_ERROR;
        }
        records[i] = uint64_t(uint32_t(value) ^ flip) << 32 | uint32_t(i);
    }
    SortKeyWords(records.begin(), elemc);
    GatherSorted(records.begin(), elemc, elemv, outv,
                 [](uint64_t record) { return uint32_t(record); });
    return JIX_OK;
}

/*
 * An ascii key: its first eight bytes, big-endian and zero-padded, order
 * like the strings themselves wherever they differ, so the text is read
 * again only when both strings are longer than the prefix and it ties.
 */
struct AsciiRecord {
    uint64_t prefix;
    uint32_t position;
    int length;
};

constexpr int kPrefixBytes = 8;

uint64_t AsciiPrefix(const char *bytes, int length) {
    uint64_t prefix = 0;
    const int n = length < kPrefixBytes ? length : kPrefixBytes;
    for (int k = 0; k < n; k++) {
        prefix |= uint64_t(static_cast<unsigned char>(bytes[k])) << (56 - 8 * k);
    }
    return prefix;
}

struct AsciiLess {
    Jix_Obj *const *elemv;
    bool increasing;

    int KeyOrder(const AsciiRecord &a, const AsciiRecord &b) const {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix ? -1 : 1;
        }
        if (a.length <= kPrefixBytes && b.length <= kPrefixBytes) {
            return Sign(a.length, b.length);
        }
        return AsciiCompare(elemv[a.position]->bytes, a.length,
                            elemv[b.position]->bytes, b.length);
    }
    bool operator()(const AsciiRecord &a, const AsciiRecord &b) const {
        const int order = KeyOrder(a, b);
        if (order != 0) {
            return increasing ? order < 0 : order > 0;
        }
        return a.position < b.position;
    }
};

int SortAscii(SortInfo &info, int elemc, Jix_Obj *const elemv[], Jix_Obj **outv) {
    RecordArray<AsciiRecord> records(elemc, outv);
    for (int i = 0; i < elemc; i++) {
        int length;
        const char *bytes = Jix_GetStringFromObj(elemv[i], &length);
        records[i] = {AsciiPrefix(bytes, length), uint32_t(i), length};
    }
    std::sort(records.begin(), records.end(),
              AsciiLess{elemv, info.isIncreasing != 0});
    GatherSorted(records.begin(), elemc, elemv, outv,
                 [](const AsciiRecord &record) { return record.position; });
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * Sub-list keys and comparison scripts.
 */

enum KeyState : unsigned char { kFresh, kLocated, kConverted };

struct SortElement {
    SortElement *next;
    Jix_Obj *value;
    Jix_Obj *keyObj; /* with -index: the sub-element, one reference held */
    union {
        long i;
        double d;
        const char *s;
    } key;
    int keyLength;
    KeyState state;
};

class Sorter {
  public:
    explicit Sorter(SortInfo &info) : info_(info) {}

    /* Ordering of two elements by their sub-list keys. */
    template <int Mode> int Compare(SortElement *a, SortElement *b) {
        if (info_.resultCode != JIX_OK) {
            return 0;
        }
        if ((a->state != kConverted || b->state != kConverted) &&
            !(Locate(a) && Locate(b) && Convert<Mode>(a) && Convert<Mode>(b))) {
            return 0;
        }
        int order;
        if constexpr (Mode == kInteger) {
            order = Sign(a->key.i, b->key.i);
        } else if constexpr (Mode == kReal) {
            order = Sign(a->key.d, b->key.d);
        } else if constexpr (Mode == kDictionary) {
            order = DictionaryCompare(a->key.s, b->key.s);
        } else {
            order = AsciiCompare(a->key.s, a->keyLength, b->key.s, b->keyLength);
        }
        return info_.isIncreasing ? order : -Sign(order, 0);
    }

    /* Ordering by the comparison script. */
    int CompareByCommand(SortElement *a, SortElement *b) {
        if (info_.resultCode != JIX_OK) {
            return 0;
        }
        Jix_Interp *interp = info_.interp;
        Jix_Obj *pair[2] = {a->value, b->value};
        if (info_.index != kNoIndex &&
            ((pair[0] = SubElement(a->value)) == nullptr ||
             (pair[1] = SubElement(b->value)) == nullptr)) {
            return 0;
        }
        Jix_Obj *cmdPtr = info_.compareCmd;
        int cmdc;
        Jix_Obj **cmdv;
        Jix_ListObjLength(nullptr, cmdPtr, &cmdc);
        Jix_ListObjReplace(nullptr, cmdPtr, cmdc - 2, 2, 2, pair);
        Jix_ListObjGetElements(nullptr, cmdPtr, &cmdc, &cmdv);
        int code = Jix_EvalObjv(interp, cmdc, cmdv, 0);
        if (code != JIX_OK) {
            Jix_AddErrorInfo(interp, "\n    (-compare command)");
            info_.resultCode = code;
            return 0;
        }
        int order;
        if (Jix_GetIntFromObj(nullptr, Jix_GetObjResult(interp), &order) !=
            JIX_OK) {
            Jix_ResetResult(interp);
            Jix_AppendResult(interp,
                             "-compare command returned non-numeric result",
                             static_cast<char *>(nullptr));
            info_.resultCode = JIX_ERROR;
            return 0;
        }
        order = Sign(order, 0);
        return info_.isIncreasing ? order : -order;
    }

  private:
    /*
     * The sub-element at the -index position; "end" is -2 and "end-N"
     * -2-N, counted back from the last element. NULL after an error.
     */
    Jix_Obj *SubElement(Jix_Obj *valuePtr) {
        Jix_Interp *interp = info_.interp;
        int length;
        if (Jix_ListObjLength(interp, valuePtr, &length) != JIX_OK) {
            info_.resultCode = JIX_ERROR;
            return nullptr;
        }
        const int64_t position = info_.index >= 0
                                     ? int64_t(info_.index)
                                     : int64_t(length) + 1 + info_.index;
        Jix_Obj *elemPtr = nullptr;
        if (position >= 0 && position < length) {
            Jix_ListObjIndex(interp, valuePtr, static_cast<int>(position),
                             &elemPtr);
        }
        if (elemPtr == nullptr) {
            char buf[JIX_INTEGER_SPACE];
            JixFormatInt(buf, info_.index);
            Jix_ResetResult(interp);
            Jix_AppendResult(interp, "element ", buf, " missing from sublist \"",
                             Jix_GetString(valuePtr), "\"",
                             static_cast<char *>(nullptr));
            info_.resultCode = JIX_ERROR;
        }
        return elemPtr;
    }

    bool Locate(SortElement *e) {
        if (e->state != kFresh) {
            return true;
        }
        Jix_Obj *elemPtr = SubElement(e->value);
        if (elemPtr == nullptr) {
            return false;
        }
        Jix_IncrRefCount(elemPtr);
        e->keyObj = elemPtr;
        e->state = kLocated;
        return true;
    }

    template <int Mode> bool Convert(SortElement *e) {
        if (e->state == kConverted) {
            return true;
        }
        Jix_Interp *interp = info_.interp;
        if constexpr (Mode == kInteger) {
            int value;
            if (Jix_GetIntFromObj(interp, e->keyObj, &value) != JIX_OK) {
                info_.resultCode = JIX_ERROR;
                return false;
            }
            e->key.i = value;
        } else if constexpr (Mode == kReal) {
            if (Jix_GetDoubleFromObj(interp, e->keyObj, &e->key.d) != JIX_OK) {
                info_.resultCode = JIX_ERROR;
                return false;
            }
        } else {
            e->key.s = Jix_GetStringFromObj(e->keyObj, &e->keyLength);
        }
        e->state = kConverted;
        return true;
    }

    SortInfo &info_;
};

template <int Mode> struct ModeCompare {
    Sorter &sorter;
    int operator()(SortElement *a, SortElement *b) const {
        return sorter.Compare<Mode>(a, b);
    }
};

struct CommandCompare {
    Sorter &sorter;
    int operator()(SortElement *a, SortElement *b) const {
        return sorter.CompareByCommand(a, b);
    }
};

/* Sorts with -index or -command into outv; returns the code. */
int SortElements(SortInfo &info, int elemc, Jix_Obj *const elemv[],
                 Jix_Obj **outv) {
    NodeArray<SortElement> nodes(elemc);
    for (int i = 0; i < elemc; i++) {
        nodes[i].value = elemv[i];
        nodes[i].keyObj = nullptr;
        nodes[i].keyLength = 0;
        nodes[i].state = kFresh;
    }
    Sorter sorter(info);
    SortElement *headPtr;
    switch (info.sortMode) {
    case kInteger:
        headPtr = MergeSort(nodes.Head(), ModeCompare<kInteger>{sorter});
        break;
    case kReal:
        headPtr = MergeSort(nodes.Head(), ModeCompare<kReal>{sorter});
        break;
    case kDictionary:
        headPtr = MergeSort(nodes.Head(), ModeCompare<kDictionary>{sorter});
        break;
    case kCommand:
        headPtr = MergeSort(nodes.Head(), CommandCompare{sorter});
        break;
    default:
        headPtr = MergeSort(nodes.Head(), ModeCompare<kAscii>{sorter});
        break;
    }
    for (int i = 0; i < elemc; i++) {
        if (nodes[i].keyObj != nullptr) {
            Jix_DecrRefCount(nodes[i].keyObj);
        }
    }
    if (info.resultCode == JIX_OK) {
        for (int i = 0; headPtr != nullptr; headPtr = headPtr->next) {
            outv[i++] = headPtr->value;
        }
    }
    return info.resultCode;
}

/* ------------------------------------------------------------------------
 * Options and the command.
 */

int ParseOptions(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 SortInfo &info, Jix_Obj **cmdPtrPtr) {
    for (int i = 1; i < objc - 1; i++) {
        int option;
        if (Jix_GetIndexFromObj(interp, objv[i], kOptions, "option", 0,
                                &option) != JIX_OK) {
            return JIX_ERROR;
        }
        switch (option) {
        case kOptAscii:
            info.sortMode = kAscii;
            break;
        case kOptCommand:
            if (i == objc - 2) {
                Jix_AppendResult(
                    interp, "\"-command\" option must be followed by comparison command",
                    static_cast<char *>(nullptr));
                return JIX_ERROR;
            }
            *cmdPtrPtr = objv[++i];
            info.sortMode = kCommand;
            break;
        case kOptDecreasing:
            info.isIncreasing = 0;
            break;
        case kOptDictionary:
            info.sortMode = kDictionary;
            break;
        case kOptIncreasing:
            info.isIncreasing = 1;
            break;
        case kOptIndex:
            if (i == objc - 2) {
                Jix_AppendResult(interp,
                                 "\"-index\" option must be followed by list index",
                                 static_cast<char *>(nullptr));
                return JIX_ERROR;
            }
            if (JixGetIntForIndex(interp, objv[i + 1], -2, &info.index) !=
                JIX_OK) {
                return JIX_ERROR;
            }
            i++;
            break;
        case kOptInteger:
            info.sortMode = kInteger;
            break;
        case kOptReal:
            info.sortMode = kReal;
            break;
        }
    }
    return JIX_OK;
}

/*
 * The private copy of the comparison command with two placeholder words
 * at its end; NULL (with the list message) when it is not a list.
 */
Jix_Obj *NewCompareCommand(Jix_Interp *interp, Jix_Obj *cmdPtr) {
    Jix_Obj *copyPtr = Jix_DuplicateObj(cmdPtr);
    Jix_IncrRefCount(copyPtr);
    if (Jix_ListObjAppendElement(interp, copyPtr, Jix_NewObj()) != JIX_OK) {
        Jix_DecrRefCount(copyPtr);
        return nullptr;
    }
    Jix_ListObjAppendElement(nullptr, copyPtr, Jix_NewObj());
    return copyPtr;
}

/*
 * Sorts the elements into the result list, which holds the same values
 * (so its array can take them in any order). Without scripts the input
 * array stays as it is for the whole sort.
 */
int SortInto(SortInfo &info, int elemc, Jix_Obj *const elemv[],
             Jix_Obj *sortedPtr) {
    int outc;
    Jix_Obj **outv;
    Jix_ListObjGetElements(nullptr, sortedPtr, &outc, &outv);
    if (info.sortMode == kCommand || info.index != kNoIndex) {
        /* Scripts may drop the input's array: take the result's copy. */
        return SortElements(info, outc, outv, outv);
    }
    if (elemc < 2) {
        return JIX_OK; /* never compared, so never converted */
    }
    switch (info.sortMode) {
    case kInteger:
        return SortIntegers(info, elemc, elemv, outv);
    case kReal:
        return SortByKeys<RealKey>(info, elemc, elemv, outv);
    case kDictionary:
        return SortByKeys<DictKey>(info, elemc, elemv, outv);
    default:
        return SortAscii(info, elemc, elemv, outv);
    }
}

} // namespace

extern "C" {

int Jix_LsortObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "?options? list");
        return JIX_ERROR;
    }
    SortInfo info = {1, kAscii, nullptr, kNoIndex, interp, JIX_OK};
    Jix_Obj *cmdPtr = nullptr;
    if (ParseOptions(interp, objc, objv, info, &cmdPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    if (info.sortMode == kCommand &&
        (info.compareCmd = NewCompareCommand(interp, cmdPtr)) == nullptr) {
        return JIX_ERROR;
    }

    int code = JIX_OK;
    int elemc;
    Jix_Obj **elemv;
    if (Jix_ListObjGetElements(interp, objv[objc - 1], &elemc, &elemv) !=
        JIX_OK) {
        code = JIX_ERROR;
    } else if (elemc > 0) {
        Jix_Obj *sortedPtr = Jix_NewListObj(elemc, elemv);
        Jix_IncrRefCount(sortedPtr);
        code = SortInto(info, elemc, elemv, sortedPtr);
        if (code == JIX_OK) {
            Jix_SetObjResult(interp, sortedPtr);
        }
        Jix_DecrRefCount(sortedPtr);
    }
    if (info.compareCmd != nullptr) {
        Jix_DecrRefCount(info.compareCmd);
    }
    return code;
}

} // extern "C"
