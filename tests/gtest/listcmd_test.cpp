/*
 * listcmd_test.cpp --
 *
 *	The list and string commands where the script level cannot reach:
 *	byte-array values indexed by byte, text with raw NUL bytes, values
 *	kept in their internal form (no text round trip), and the identity of
 *	the values lsort hands back.
 */

#include "jixtest.h"

namespace {

class ListCmdTest : public InterpTest {
  protected:
    /* Sets global `name` to the value. */
    void SetVar(const char *name, Jix_Obj *valuePtr) {
        ASSERT_NE(Jix_SetVar2Ex(interp, name, nullptr, valuePtr, JIX_GLOBAL_ONLY),
                  nullptr);
    }
    Jix_Obj *GetVar(const char *name) {
        return Jix_GetVar2Ex(interp, name, nullptr, JIX_GLOBAL_ONLY);
    }
    /* Keeps the object result as it is (no text round trip). */
    int Eval(const char *script) { return Jix_EvalEx(interp, script, -1, 0); }
    std::string EvalOk(const char *script) {
        EXPECT_EQ(Eval(script), JIX_OK) << script << ": " << Result();
        return Str(Jix_GetObjResult(interp));
    }
};

const unsigned char kBinary[] = {0x00, 0x41, 0xFF, 0x80, 0x7F};

TEST_F(ListCmdTest, ByteArraysAreIndexedByByte) {
    SetVar("b", Jix_NewByteArrayObj(kBinary, sizeof(kBinary)));
    struct Case {
        const char *script;
        std::string expected;
    } cases[] = {
        {"string length $b", "5"},
        {"string index $b 1", "A"},
        {"string index $b 5", ""},
        {"string index $b end", "\x7F"},
        {"string index $b 2", "\xC3\xBF"},
        {"string index $b 0", std::string("\xC0\x80", 2)},
        {"string length [string range $b 1 3]", "3"},
        {"string range $b 4 2", ""},
        {"string length [string range $b -3 100]", "5"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EvalOk(c.script), c.expected) << c.script;
    }
    /* The argument stayed binary, and a range of it is binary too. */
    EXPECT_EQ(GetVar("b")->typePtr, Jix_GetObjType("bytearray"));
    ASSERT_EQ(Eval("string range $b 2 3"), JIX_OK);
    Jix_Obj *rangePtr = Jix_GetObjResult(interp);
    ASSERT_EQ(rangePtr->typePtr, Jix_GetObjType("bytearray"));
    int length;
    unsigned char *bytes = Jix_GetByteArrayFromObj(rangePtr, &length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x80);
    /* The same text as a plain string counts characters. */
    EXPECT_EQ(EvalOk("string bytelength $b"), "8");
}

TEST_F(ListCmdTest, RawNulBytesAreKept) {
    SetVar("s", Jix_NewStringObj("a\0b\0", 4));
    SetVar("l", Jix_NewStringObj("x a\0b y", 7));
    SetVar("t", Jix_NewStringObj("true\0", 5));
    SetVar("n", Jix_NewStringObj("12\0", 3));
    struct Case {
        const char *script;
        std::string expected;
    } cases[] = {
        {"string length [string toupper $s]", "4"},
        {"string toupper $s", std::string("A\0B\0", 4)},
        {"string totitle $s", std::string("A\0b\0", 4)},
        {"string length $s", "4"},
        {"string is boolean $t", "0"},
        {"string is true [string range $t 0 3]", "1"},
        {"string is alpha -failindex i $s", "0"},
        {"set i", "1"},
        {"string is integer -failindex i $n", "0"},
        {"set i", "2"},
        {"string is double -failindex i $n", "0"},
        {"set i", "2"},
        {"string first b $s", "2"},
        {"string last \\0 a\\0b", "1"},
        {"llength [split $s b]", "2"},
        {"llength [split a\\0b\\0c [string range $s 1 1]]", "3"},
        {"string length [join [list $s $s] -]", "9"},
        {"string map [list b X] $s", std::string("a\0X\0", 4)},
        {"string equal $s [string range $s 0 end]", "1"},
        {"string compare $s [string range $s 0 2]", "1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EvalOk(c.script), c.expected) << c.script;
    }
    /* Exact search compares whole elements; glob stops at a NUL. */
    SetVar("p", Jix_NewStringObj("a", 1));
    EXPECT_EQ(EvalOk("lsearch -exact $l $p"), "-1");
    EXPECT_EQ(EvalOk("lsearch -glob $l $p"), "1");
}

TEST_F(ListCmdTest, ListsStayLists) {
    Jix_Obj *elems[3] = {Jix_NewIntObj(3), Jix_NewIntObj(1), Jix_NewIntObj(2)};
    Jix_Obj *listPtr = Jix_NewListObj(3, elems);
    SetVar("l", listPtr);
    Jix_Obj *pair[2] = {listPtr, listPtr};
    SetVar("ll", Jix_NewListObj(2, pair));
    ASSERT_EQ(listPtr->bytes, nullptr);
    for (const char *script :
         {"llength $l", "lindex $l 1", "lrange $l 0 1", "lsearch -exact $l 2",
          "lsort -integer $l", "lsort -integer -index 0 $ll",
          "linsert $l 0 x", "lreplace $l 0 0", "join $l"}) {
        EXPECT_EQ(Eval(script), JIX_OK) << script;
        EXPECT_EQ(listPtr->typePtr, Jix_GetObjType("list")) << script;
        EXPECT_EQ(listPtr->bytes, nullptr) << script;
    }
    /* lsort hands back the very element values, in order. */
    ASSERT_EQ(Eval("lsort -integer $l"), JIX_OK);
    int objc;
    Jix_Obj **objv;
    ASSERT_EQ(Jix_ListObjGetElements(interp, Jix_GetObjResult(interp), &objc,
                                     &objv),
              JIX_OK);
    ASSERT_EQ(objc, 3);
    EXPECT_EQ(objv[0], elems[1]);
    EXPECT_EQ(objv[1], elems[2]);
    EXPECT_EQ(objv[2], elems[0]);
    EXPECT_EQ(Str(GetVar("l")), "3 1 2");
}

TEST_F(ListCmdTest, UnsharedListIsModifiedInPlace) {
    /* A list held only by the command's words is changed, not copied. */
    Jix_Obj *listPtr = Jix_NewListObj(0, nullptr);
    Jix_Obj *words[4] = {Jix_NewStringObj("linsert", -1), listPtr,
                         Jix_NewStringObj("0", -1), Jix_NewStringObj("x", -1)};
    for (Jix_Obj *w : words) {
        Jix_IncrRefCount(w);
    }
    ASSERT_EQ(Jix_EvalObjv(interp, 4, words, 0), JIX_OK);
    EXPECT_EQ(Jix_GetObjResult(interp), listPtr);
    EXPECT_EQ(Str(listPtr), "x");
    /* A shared one is copied and left as it was. */
    Jix_IncrRefCount(listPtr);
    ASSERT_EQ(Jix_EvalObjv(interp, 4, words, 0), JIX_OK);
    EXPECT_NE(Jix_GetObjResult(interp), listPtr);
    EXPECT_EQ(Result(), "x x");
    EXPECT_EQ(Str(listPtr), "x");
    Jix_DecrRefCount(listPtr);
    Jix_ResetResult(interp);
    for (Jix_Obj *w : words) {
        Jix_DecrRefCount(w);
    }
}

TEST_F(ListCmdTest, LsortLargeIntegerList) {
    /* Descending input, then a check that the result ascends. */
    const int n = 20000;
    Jix_Obj *listPtr = Jix_NewObj();
    for (int i = 0; i < n; i++) {
        Jix_ListObjAppendElement(nullptr, listPtr, Jix_NewIntObj((n - i) * 7 % 10007));
    }
    SetVar("big", listPtr);
    ASSERT_EQ(Eval("lsort -integer $big"), JIX_OK);
    int objc;
    Jix_Obj **objv;
    ASSERT_EQ(Jix_ListObjGetElements(interp, Jix_GetObjResult(interp), &objc,
                                     &objv),
              JIX_OK);
    ASSERT_EQ(objc, n);
    for (int i = 1; i < n; i++) {
        ASSERT_LE(objv[i - 1]->internalRep.longValue, objv[i]->internalRep.longValue);
    }
}

} // namespace
