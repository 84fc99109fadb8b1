/*
 * memory_test.cpp --
 *
 *	Tests of the paths that keep large data sets compact and quick: the
 *	in-place integer and ascii sorts (checked against a stable reference
 *	sort), split into an array of known size, string buffers that grow by
 *	reallocation (also when the appended text is the value's own), and
 *	element arrays that grow by reallocation.
 */

#include "jixtest.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using MemoryTest = ScriptTest;

/* A small deterministic generator, so that failures repeat. */
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 1103515245u + 12345u;
        return state_ >> 8;
    }

  private:
    uint32_t state_;
};

Jix_Obj *ListOf(const std::vector<std::string> &items) {
    std::vector<Jix_Obj *> objv;
    for (const std::string &item : items) {
        objv.push_back(
            Jix_NewStringObj(item.data(), static_cast<int>(item.size())));
    }
    return Jix_NewListObj(static_cast<int>(objv.size()), objv.data());
}

std::vector<std::string> ElementsOf(Jix_Interp *interp, Jix_Obj *listPtr) {
    int objc;
    Jix_Obj **objv;
    EXPECT_EQ(JIX_OK, Jix_ListObjGetElements(interp, listPtr, &objc, &objv));
    std::vector<std::string> items;
    for (int i = 0; i < objc; i++) {
        items.push_back(Str(objv[i]));
    }
    return items;
}

/* Runs "lsort ?option? ?-decreasing? list" on the items; the sorted texts. */
std::vector<std::string> Lsort(Jix_Interp *interp,
                               const std::vector<std::string> &items,
                               const char *mode, bool decreasing) {
    std::vector<Jix_Obj *> words = {Jix_NewStringObj("lsort", -1),
                                    Jix_NewStringObj(mode, -1)};
    if (decreasing) {
        words.push_back(Jix_NewStringObj("-decreasing", -1));
    }
    words.push_back(ListOf(items));
    for (Jix_Obj *word : words) {
        Jix_IncrRefCount(word);
    }
    EXPECT_EQ(JIX_OK, Jix_EvalObjv(interp, static_cast<int>(words.size()),
                                   words.data(), 0))
        << Jix_GetStringResult(interp);
    std::vector<std::string> sorted = ElementsOf(interp, Jix_GetObjResult(interp));
    for (Jix_Obj *word : words) {
        Jix_DecrRefCount(word);
    }
    return sorted;
}

/* Bytewise order, NULs included, the shorter of two equal prefixes first. */
int AsciiOrder(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    int diff = n > 0 ? memcmp(a.data(), b.data(), n) : 0;
    if (diff != 0) {
        return diff;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

/* Integers written several ways, so that stability shows in the text. */
std::vector<std::string> IntegerItems(int count, uint32_t seed, int spread) {
    static const char *const kForms[] = {"%d", " %d", "%d "};
    Lcg lcg(seed);
    std::vector<std::string> items;
    for (int i = 0; i < count; i++) {
        int value = static_cast<int>(lcg.Next() % uint32_t(spread)) - spread / 2;
        if (i % 97 == 0) {
            value = (i % 2) ? INT32_MAX : INT32_MIN;
        }
        char buf[32];
        snprintf(buf, sizeof(buf), kForms[lcg.Next() % 3], value);
        items.push_back(buf);
    }
    return items;
}

void ExpectIntegerSort(Jix_Interp *interp, const std::vector<std::string> &items) {
    for (bool decreasing : {false, true}) {
        std::vector<std::string> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [decreasing](const std::string &a, const std::string &b) {
                             long x = strtol(a.c_str(), nullptr, 10);
                             long y = strtol(b.c_str(), nullptr, 10);
                             return decreasing ? x > y : x < y;
                         });
        EXPECT_EQ(expected, Lsort(interp, items, "-integer", decreasing))
            << items.size() << " items, decreasing " << decreasing;
    }
}

TEST_F(MemoryTest, IntegerSortIsStableOnEveryPath) {
    /* Below and above the length where the radix passes take over, with
     * few distinct keys (long runs of ties) and with many. */
    for (int count : {2, 3, 50, 1023, 1024, 1025, 6000}) {
        ExpectIntegerSort(interp, IntegerItems(count, 7u + count, 21));
        ExpectIntegerSort(interp, IntegerItems(count, 11u + count, 1 << 30));
    }
}

TEST_F(MemoryTest, IntegerSortOfEqualKeysKeepsInputOrder) {
    std::vector<std::string> items;
    for (int i = 0; i < 3000; i++) {
        items.push_back(i % 3 == 0 ? "5" : (i % 3 == 1 ? " 5" : "0x5"));
    }
    for (bool decreasing : {false, true}) {
        EXPECT_EQ(items, Lsort(interp, items, "-integer", decreasing));
    }
}

TEST_F(MemoryTest, IntegerSortErrorLeavesValuesIntact) {
    /* The records take the result's array while keys are read; a bad key
     * late in a long list must leave every value as it was. */
    std::string script = "set L {";
    for (int i = 0; i < 3000; i++) {
        script += std::to_string(3000 - i) + " ";
    }
    script += "7 x 9}";
    Ok(script.c_str());
    EXPECT_EQ("expected integer but got \"x\"", Err("lsort -integer $L"));
    EXPECT_EQ("3003", Ok("llength $L"));
    EXPECT_EQ("3000 2999 x 9", Ok("list [lindex $L 0] [lindex $L 1] [lindex $L end-1] [lindex $L end]"));
    EXPECT_EQ("1 2 3", Ok("lrange [lsort -integer [lrange $L 0 end-3]] 0 2"));
}

TEST_F(MemoryTest, AsciiSortMatchesBytewiseStableOrder) {
    /* Texts that tie on their first eight bytes, that are prefixes of one
     * another, that hold NULs or bytes above 0x7F, and duplicates. */
    std::vector<std::string> items = {
        "",           "a",          std::string("a\0", 2),
        std::string("a\0b", 3),     "abcdefgh",   "abcdefgh",
        "abcdefghi",  "abcdefghj",  "abcdefgh\x80", std::string("abcdefg\0", 8),
        std::string("abcdefg\0\0", 9), "abcdefg",  "\xc3\xa9t\xc3\xa9",
        "zz",         "Z",          "abcdefghijklmnop", "abcdefghijklmnoo",
        "abcdefghi",  "\x7f",       "\xff\xff\xff\xff\xff\xff\xff\xff\xff",
    };
    Lcg lcg(3);
    for (int i = 0; i < 2000; i++) {
        std::string s = "common-prefix-";
        s += static_cast<char>('a' + lcg.Next() % 3);
        s += std::to_string(lcg.Next() % 50);
        items.push_back(i % 2 ? s : s.substr(0, lcg.Next() % (s.size() + 1)));
    }
    for (bool decreasing : {false, true}) {
        std::vector<std::string> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [decreasing](const std::string &a, const std::string &b) {
                             int order = AsciiOrder(a, b);
                             return decreasing ? order > 0 : order < 0;
                         });
        EXPECT_EQ(expected, Lsort(interp, items, "-ascii", decreasing))
            << "decreasing " << decreasing;
    }
}

TEST_F(MemoryTest, SplitAtKnownSeparators) {
    RunCases({
        {"split a,b,,c, ,", JIX_OK, "a b {} c {}"},
        {"split ,, ,", JIX_OK, "{} {} {}"},
        {"split abc ,", JIX_OK, "abc"},
        {"split {a;b,c;d} {;,}", JIX_OK, "a b c d"},
        {"split \"a b\\tc\\n\\nd\"", JIX_OK, "a b c {} d"},
        {"split \"a\\u00e9b,c\" ,", JIX_OK, "a\xc3\xa9" "b c"},
        {"llength [split [string repeat x, 100000] ,]", JIX_OK, "100001"},
        {"lindex [split [string repeat ab, 1000]q ,] end", JIX_OK, "q"},
    });
}

TEST_F(MemoryTest, AppendOfItsOwnTextWhileGrowing) {
    EXPECT_EQ("98304 abcabc abcabc",
              Ok("set s abc; for {set i 0} {$i < 15} {incr i} {append s $s};"
                 " list [string length $s] [string range $s 0 5]"
                 " [string range $s end-5 end]"));

    /* Text from inside the value's own buffer, appended through the C
     * interface until the buffer has moved several times. */
    ObjRef value(Jix_NewStringObj("0123456789", -1));
    std::string expected = "0123456789";
    for (int i = 0; i < 200; i++) {
        int length;
        const char *bytes = Jix_GetStringFromObj(value, &length);
        Jix_AppendToObj(value, bytes + length - 7, 5);
        expected += expected.substr(expected.size() - 7, 5);
    }
    EXPECT_EQ(expected, Str(value));

    /* Several pieces at once, one of them the value's own text. */
    ObjRef many(Jix_NewStringObj("xy", -1));
    for (int i = 0; i < 12; i++) {
        std::string own = Str(many);
        Jix_AppendStringsToObj(many, "<", Jix_GetString(many), ">",
                               static_cast<char *>(nullptr));
        EXPECT_EQ(own + "<" + own + ">", Str(many));
    }
}

TEST_F(MemoryTest, SetObjLengthKeepsTextWhenGrowing) {
    ObjRef value(Jix_NewStringObj("keep me", -1));
    Jix_SetObjLength(value, 100000);
    EXPECT_EQ(0, memcmp(value->bytes, "keep me", 7));
    EXPECT_EQ(100000, value->length);
    EXPECT_EQ('\0', value->bytes[100000]);
    Jix_SetObjLength(value, 4);
    EXPECT_EQ("keep", Str(value));
}

TEST_F(MemoryTest, ElementArraysGrowWithoutLosingElements) {
    ObjRef list(Jix_NewObj());
    for (int i = 0; i < 20000; i++) {
        ASSERT_EQ(JIX_OK,
                  Jix_ListObjAppendElement(interp, list, Jix_NewIntObj(i)));
    }
    /* A growing insert in the middle, of the list's own first elements. */
    int objc;
    Jix_Obj **objv;
    ASSERT_EQ(JIX_OK, Jix_ListObjGetElements(interp, list, &objc, &objv));
    ASSERT_EQ(JIX_OK, Jix_ListObjReplace(interp, list, 2, 1, objc, objv));
    ASSERT_EQ(JIX_OK, Jix_ListObjGetElements(interp, list, &objc, &objv));
    ASSERT_EQ(39999, objc);
    std::vector<long> got;
    for (int i = 0; i < objc; i++) {
        got.push_back(objv[i]->internalRep.longValue);
    }
    std::vector<long> want = {0, 1};
    for (long i = 0; i < 20000; i++) {
        want.push_back(i);
    }
    for (long i = 3; i < 20000; i++) {
        want.push_back(i);
    }
    EXPECT_EQ(want, got);
}

} // namespace
