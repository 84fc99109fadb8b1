/*
 * list_test.cpp --
 *
 *	List syntax on strings (splitting, element quoting, merging,
 *	concatenation) and the list value type (conversion, growth,
 *	replacement, sharing rules).
 */

#include "jixtest.h"

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

/* Splits with Jix_SplitList; the error message replaces the elements. */
Strings Split(Jix_Interp *interp, const std::string &list, int *codePtr) {
    // Both outputs start out empty, so the paths below never look at an unset count or pointer.
    int argc = 0;
    char **argv = nullptr;
    *codePtr = Jix_SplitList(interp, list.c_str(), &argc, &argv);
    Strings out;
    // A failed split has no array to walk or free. With an interpreter the message comes back as a
    // single element, so a test can compare it like a normal result; with a null one there is
    // nowhere to read it from, and the vector stays empty.
    if (*codePtr != JIX_OK) {
        if (interp != nullptr) {
            out.push_back(Jix_GetStringResult(interp));
        }
        return out;
    }
    for (int i = 0; i < argc; i++) {
        out.push_back(argv[i]);
    }
    // The array carries one extra slot past the last element, which must be null, as with the argv
    // of main.
    EXPECT_EQ(argv[argc], nullptr);
    // One release covers the whole result, array and strings together, so the elements have to be
    // copied into out before this point.
    Jix_Free(reinterpret_cast<char *>(argv));
    return out;
}

// Quotes one element by the two-step protocol: the scan gives an upper bound for the size and sets
// the flags, and the conversion must then get the same element, length and flags. The default
// length of -1 means the text runs up to its NUL. The extra byte past the bound is for the
// terminator.
std::string Convert(const char *element, int length = -1) {
    int flags = 0;
    const int bound = Jix_ScanCountedElement(element, length, &flags);
    std::string dst(static_cast<size_t>(bound) + 1, '#');
    const int written = Jix_ConvertCountedElement(element, length, &dst[0], flags);
    EXPECT_LE(written, bound);
    // The buffer was filled with '#', so a conversion that forgot its terminator would show up
    // here instead of passing by luck on zeroed memory.
    EXPECT_EQ(dst[static_cast<size_t>(written)], '\0');
    dst.resize(static_cast<size_t>(written));
    return dst;
}

// Asking for the elements turns the value into a list in place if it isn't one yet. The returned
// array belongs to the list, so it is read and not freed here.
Strings ElementsOf(Jix_Interp *interp, Jix_Obj *listPtr) {
    int objc = 0;
    Jix_Obj **objv = nullptr;
    EXPECT_EQ(Jix_ListObjGetElements(interp, listPtr, &objc, &objv), JIX_OK);
    Strings out;
    for (int i = 0; i < objc; i++) {
        out.push_back(Str(objv[i]));
    }
    return out;
}

// The explicit size lets embedded NUL bytes through, which c_str() would cut off. The new value
// has no holder yet: the caller must put it in an ObjRef, take a reference or hand it to a list.
Jix_Obj *NewStr(const std::string &s) {
    return Jix_NewStringObj(s.data(), static_cast<int>(s.size()));
}

/* A list value built from strings, holding one reference per element. */
Jix_Obj *NewList(const Strings &elements) {
    // This array is gone on return, so it merely passes the pointers in; the list keeps them in
    // storage of its own. With no elements the result is a plain empty value, not one of list
    // type.
    std::vector<Jix_Obj *> objv;
    for (const std::string &s : elements) {
        objv.push_back(NewStr(s));
    }
    return Jix_NewListObj(static_cast<int>(objv.size()), objv.data());
}

// Gives direct access to capacity and element storage, which the public calls don't show. It is
// valid only while the value has the list type; for another type the same field means something
// else.
List *Rep(Jix_Obj *listPtr) {
    return static_cast<List *>(listPtr->internalRep.otherValuePtr);
}

/* Elements chosen to exercise every quoting rule. */
const Strings kAwkward = {
    "plain",    "",          "a b",        "{",         "}",
    "{}",       "}{",        "{{}",        "a{b",       "a}b",
    "{a",       "a}",        "{a} b",      "\\",        "a\\",
    "\\{",      "\\}",       "a\\}b",      "\"",        "\"a\"",
    "a\"b",     "\n",        "x\ny",       "a\\\nb",    "\\\n",
    "\t\v\f\r", "$x",        "[cmd]",      ";",         " lead",
    "trail ",   "a]",        "\xC0\x80",   "a\xC0\x80" "b", "\xC3\xA9",
    "\\n",      "\\\\",      "\\x41",      "#",         "a\\ ",
    "{a\\}",    "\\\"",      "{\"",        "\"{",       "x{y}z",
};

// The two fixtures add nothing to InterpTest; separate names group the tests on list strings apart
// from those on list values.
class ListSyntax : public InterpTest {};
class ListObj : public InterpTest {};

} // namespace

// Quotes and braces count only at the start of an element, so a"b and a{b are ordinary words.
// Inside braces a backslash is kept, so {a\}b} gives a\}b, while the bare a\}b gives a}b. A
// backslash-newline with the blanks after it becomes one space outside braces and stays as written
// inside. \0 yields the two bytes C0 80, so that the element can still be a C string.
TEST_F(ListSyntax, SplitsElements) {
    struct Case {
        const char *list;
        Strings elements;
    } cases[] = {
        {"a {b c} \"d e\" f\\ g", {"a", "b c", "d e", "f g"}},
        {"", {}},
        {" \t\n\v\f\r", {}},
        {"  a  ", {"a"}},
        {"{a\\}b}", {"a\\}b"}},
        {"a\\}b", {"a}b"}},
        {"{} \"\"", {"", ""}},
        {"{a {b c} d}", {"a {b c} d"}},
        {"a\"b a{b \"a{b\" {a\"b}", {"a\"b", "a{b", "a{b", "a\"b"}},
        {"\"a \\\" b\"", {"a \" b"}},
        {"a\\\n   b", {"a b"}},
        {"{a\\\n b}", {"a\\\n b"}},
        {"\\x41\\u00e9 \\0", {"A\xC3\xA9", "\xC0\x80"}},
        {"x \\", {"x", "\\"}},
    };
    for (const Case &c : cases) {
        int code;
        EXPECT_EQ(Split(interp, c.list, &code), c.elements) << c.list;
        EXPECT_EQ(code, JIX_OK) << c.list;
    }
}

// The message quotes the text stuck to the closing brace or quote up to the next blank, but at
// most 20 bytes: bcdefghijklmnopqrstuvwxyz is cut after the u, while the 20 digits just fit. An
// escaped closer, as in {a\}, doesn't close the element.
TEST_F(ListSyntax, SyntaxErrors) {
    struct Case {
        const char *list;
        const char *message;
    } cases[] = {
        {"{a}b", "list element in braces followed by \"b\" instead of space"},
        {"\"a\"b", "list element in quotes followed by \"b\" instead of space"},
        {"{a", "unmatched open brace in list"},
        {"\"a", "unmatched open quote in list"},
        {"x {a {b} c", "unmatched open brace in list"},
        {"{a\\}", "unmatched open brace in list"},
        {"\"a\\\"", "unmatched open quote in list"},
        {"{a}xy z", "list element in braces followed by \"xy\" instead of space"},
        {"{a}bcdefghijklmnopqrstuvwxyz",
         "list element in braces followed by \"bcdefghijklmnopqrstu\" instead of space"},
        {"\"a\"12345678901234567890 x",
         "list element in quotes followed by \"12345678901234567890\" instead of space"},
    };
    for (const Case &c : cases) {
        int code;
        EXPECT_EQ(Split(interp, c.list, &code), Strings{c.message}) << c.list;
        EXPECT_EQ(code, JIX_ERROR) << c.list;
        // A null interpreter drops the message but must not change the completion code.
        EXPECT_EQ(Split(nullptr, c.list, &code), Strings{}) << c.list;
        EXPECT_EQ(code, JIX_ERROR) << c.list;
    }
}

// In this list the brace is at offset 2, so the element starts at 3 and has 3 bytes; next skips
// the closing brace and both blanks and lands on the c at 9. The length passed is that of the
// remaining text, here 10, then 1, then 0.
TEST_F(ListSyntax, FindElementReportsPositions) {
    const char *list = "  {a b}  c";
    const char *element = nullptr;
    const char *next = nullptr;
    int size = -1, brace = -1;
    ASSERT_EQ(JixFindElement(nullptr, list, 10, &element, &next, &size, &brace), JIX_OK);
    EXPECT_EQ(element - list, 3);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(brace, 1);
    EXPECT_EQ(next - list, 9);
    // next is both input and output: its old value is passed as the start before the call
    // overwrites it, which is how a caller walks a list. The size and brace outputs may be null
    // when they aren't wanted.
    ASSERT_EQ(JixFindElement(nullptr, next, 1, &element, &next, nullptr, nullptr), JIX_OK);
    EXPECT_EQ(element - list, 9);
    EXPECT_EQ(next - list, 10);
    // The end of the list is not an error. It shows as an element pointer equal to the end of the
    // text with size 0, whereas an empty {} element would set brace.
    ASSERT_EQ(JixFindElement(nullptr, next, 0, &element, &next, &size, &brace), JIX_OK);
    EXPECT_EQ(element - list, 10);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(brace, 0);
}

/*
 * The text sits at the very end of an exact-size heap block, so any read
 * past the given length is caught by the address sanitizer.
 */
TEST_F(ListSyntax, FindElementStaysInsideLength) {
    struct Case {
        std::string text;
        std::string element; /* collapsed, or the message */
        int code;
    } cases[] = {
        {"a\\", "a\\", JIX_OK},
        {"a\\x4", std::string("a\x04"), JIX_OK},
        {"a\\x", "ax", JIX_OK},
        {"a\\u412", "a\xD0\x92", JIX_OK},
        {"a\\12", "a\n", JIX_OK},
        {"a\\\n  ", "a ", JIX_OK},
        /* A stray lead byte reads as Latin-1 and is re-encoded. */
        {"a\\\xC3", "a\xC3\x83", JIX_OK},
        {"{a} b", "a", JIX_OK},
        {"{a", "unmatched open brace in list", JIX_ERROR},
        {"\"a\\", "unmatched open quote in list", JIX_ERROR},
        {"{a}bcd", "list element in braces followed by \"bcd\" instead of space",
         JIX_ERROR},
    };
    for (const Case &c : cases) {
        // The vector copies the bytes without a terminator, so the parser can't lean on a NUL to
        // stop.
        std::vector<char> block(c.text.begin(), c.text.end());
        const char *element = nullptr;
        const char *next = nullptr;
        int size = 0, brace = 0;
        const int code = JixFindElement(interp, block.data(), static_cast<int>(block.size()),
                                        &element, &next, &size, &brace);
        ASSERT_EQ(code, c.code) << c.text;
        if (code != JIX_OK) {
            EXPECT_EQ(Result(), c.element) << c.text;
            continue;
        }
        // Collapsing can lengthen a piece, since one stray byte may turn into two, so the buffer
        // is larger than the source. The added byte leaves room for a terminator even when size is
        // 0.
        std::string out(static_cast<size_t>(size) * 3 + 1, '#');
        // A braced element is taken as it stands. Bare and quoted ones may still hold backslash
        // sequences, which the finder leaves in place for the collapse step.
        const int n = brace ? size : JixCopyAndCollapse(size, element, &out[0]);
        if (brace) {
            out.assign(element, static_cast<size_t>(size));
        } else {
            out.resize(static_cast<size_t>(n));
        }
        EXPECT_EQ(out, c.element) << c.text;
        // Skipping blanks after the element must stop at the end of the block too.
        EXPECT_LE(next, block.data() + block.size());
    }
}

// An element is left alone, wrapped in braces or escaped with backslashes. Braces can't be used
// when those inside don't balance, as in a{b, or when a final backslash would escape the closing
// brace, as in a\. In those cases every special character gets its own backslash, and a newline is
// written as \n.
TEST_F(ListSyntax, ConvertsElements) {
    struct Case {
        const char *element;
        const char *written;
    } cases[] = {
        {"", "{}"},
        {"abc", "abc"},
        {"a b", "{a b}"},
        {"a{b", "a\\{b"},
        {"{a", "\\{a"},
        {"a}", "a\\}"},
        {"}{", "\\}\\{"},
        {"{a}", "{{a}}"},
        {"a\\", "a\\\\"},
        {"a\\b", "{a\\b}"},
        {"a\\\nb", "a\\\\\\nb"},
        {"$x", "{$x}"},
        {"[x]", "{[x]}"},
        {"a;b", "{a;b}"},
        {"a\tb", "{a\tb}"},
        {"a\n}", "a\\n\\}"},
        {"\"a", "{\"a}"},
        /* No braces needed, so the few specials get backslashes. */
        {"a\"b", "a\\\"b"},
        {"a]", "a\\]"},
        {"a] b\"{", "a\\]\\ b\\\"\\{"},
        {"x\f\n\r\t\v}", "x\\f\\n\\r\\t\\v\\}"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Convert(c.element), c.written) << c.element;
        // The same cases run through the calls that take no length, which must give the same text.
        // The returned count leaves out the terminator: "a b" becomes {a b} and counts 5.
        char dst[64];
        int flags;
        Jix_ScanElement(c.element, &flags);
        EXPECT_EQ(Jix_ConvertElement(c.element, dst, flags), static_cast<int>(strlen(c.written)));
        EXPECT_STREQ(dst, c.written);
    }
}

// Balance depends on order, not just on counts: }{ has one brace of each kind but closes before it
// opens, so it is unmatched, and {{} ends with one still open.
TEST_F(ListSyntax, ScanFlags) {
    struct Case {
        const char *element;
        int flags;
    } cases[] = {
        {nullptr, USE_BRACES},
        {"", USE_BRACES},
        {"abc", 0},
        {"{a}", USE_BRACES},
        {"a b", USE_BRACES},
        {"a}", JIX_DONT_USE_BRACES | BRACES_UNMATCHED},
        {"a\\", JIX_DONT_USE_BRACES | BRACES_UNMATCHED},
        /* The backslash-newline resets the flags; the newline adds braces. */
        {"a b\\\n", JIX_DONT_USE_BRACES | BRACES_UNMATCHED | USE_BRACES},
        {"}{", JIX_DONT_USE_BRACES | BRACES_UNMATCHED},
        {"{{}", JIX_DONT_USE_BRACES | BRACES_UNMATCHED},
    };
    for (const Case &c : cases) {
        // Starting from -1 proves that the scan sets the flags afresh instead of adding bits to
        // what was there.
        int flags = -1;
        const int length = c.element ? static_cast<int>(strlen(c.element)) : 0;
        // The bound allows a backslash before every byte plus a pair of braces. For {a} that is 2
        // * 3 + 2 = 8, although the written form {{a}} takes 5. A null element counts as empty and
        // gives 2, enough for {}.
        EXPECT_EQ(Jix_ScanElement(c.element, &flags), 2 * length + 2);
        EXPECT_EQ(flags, c.flags) << (c.element ? c.element : "NULL");
    }
    char dst[4];
    // A null element is written as {} even when the flags don't ask for braces, because an empty
    // word would vanish from the list.
    EXPECT_EQ(Jix_ConvertElement(nullptr, dst, 0), 2);
    EXPECT_STREQ(dst, "{}");
}

TEST_F(ListSyntax, MergeAndSplitRoundTrip) {
    // The pointers borrow from kAwkward, which outlives the test; the casts are there because the
    // merge takes non-const strings.
    std::vector<char *> argv;
    for (const std::string &s : kAwkward) {
        argv.push_back(const_cast<char *>(s.c_str()));
    }
    char *merged = Jix_Merge(static_cast<int>(argv.size()), argv.data());
    int code;
    EXPECT_EQ(Split(interp, merged, &code), kAwkward) << merged;
    EXPECT_EQ(code, JIX_OK) << Result();
    Jix_Free(merged);

    // Each element is also merged alone, where it is both first and last, so that quoting which
    // works only thanks to its neighbours would show.
    for (const std::string &s : kAwkward) {
        char *one[] = {const_cast<char *>(s.c_str())};
        char *single = Jix_Merge(1, one);
        EXPECT_EQ(Split(interp, single, &code), Strings{s}) << single;
        Jix_Free(single);
    }
}

// Zero elements still give a string that the caller has to free, and the null array is then not
// read.
TEST_F(ListSyntax, MergeForms) {
    char *none = Jix_Merge(0, nullptr);
    EXPECT_STREQ(none, "");
    Jix_Free(none);
    char *argv[] = {const_cast<char *>("a"), const_cast<char *>("b c"),
                    const_cast<char *>("")};
    char *merged = Jix_Merge(3, argv);
    EXPECT_STREQ(merged, "a {b c} {}");
    Jix_Free(merged);
}

TEST_F(ListSyntax, Backslash) {
    struct Case {
        const char *text;
        char value;
        int read;
    } cases[] = {
        {"\\n", '\n', 2},  {"\\x41z", 'A', 4}, {"\\u00e9", '\xE9', 6},
        {"\\u0141", 'A', 6}, {"\\", '\\', 1},  {"\\0", '\0', 2},
        {"\\{", '{', 2},
    };
    for (const Case &c : cases) {
        int read = 0;
        EXPECT_EQ(Jix_Backslash(c.text, &read), c.value) << c.text;
        EXPECT_EQ(read, c.read) << c.text;
    }
}

TEST_F(ListSyntax, Concat) {
    struct Case {
        Strings pieces;
        const char *joined;
    } cases[] = {
        {{" a ", "b\\ ", "  "}, "a b\\ "},
        {{}, ""},
        {{"  ", "\t"}, ""},
        {{"a b", " {c d}\n"}, "a b {c d}"},
        {{"\\\n"}, "\\\n"},
    };
    for (const Case &c : cases) {
        std::vector<char *> argv;
        std::vector<Jix_Obj *> objv;
        for (const std::string &s : c.pieces) {
            argv.push_back(const_cast<char *>(s.c_str()));
            objv.push_back(NewStr(s));
        }
        char *joined = Jix_Concat(static_cast<int>(argv.size()), argv.data());
        EXPECT_STREQ(joined, c.joined);
        Jix_Free(joined);

        // The new values have no holder, so the test takes a reference to each before the call and
        // drops it afterwards, whatever the call does with them.
        for (Jix_Obj *o : objv) {
            Jix_IncrRefCount(o);
        }
        ObjRef result(Jix_ConcatObj(static_cast<int>(objv.size()), objv.data()));
        EXPECT_EQ(result.get()->typePtr, nullptr);
        // Even an empty result has its own buffer here rather than the shared empty string.
        EXPECT_NE(result.get()->bytes, jixEmptyStringRep);
        EXPECT_EQ(Str(result), c.joined);
        for (Jix_Obj *o : objv) {
            Jix_DecrRefCount(o);
        }
    }
}

// With no elements the constructor returns an untyped empty value. The length query then converts
// it in place, which is why the type differs before and after.
TEST_F(ListObj, EmptyNewListIsNotAList) {
    ObjRef empty(Jix_NewListObj(0, nullptr));
    EXPECT_NE(empty.get()->typePtr, Jix_GetObjType("list"));
    EXPECT_EQ(Str(empty), "");
    int length = -1;
    EXPECT_EQ(Jix_ListObjLength(nullptr, empty, &length), JIX_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(empty.get()->typePtr, Jix_GetObjType("list"));
}

TEST_F(ListObj, NewListHasNoStringUntilAsked) {
    ObjRef list(NewList({"a", "b c", ""}));
    EXPECT_EQ(list.get()->typePtr, Jix_GetObjType("list"));
    // A null bytes pointer means that the string has not been built. Str makes it on demand, and
    // it stays cached with its length: "a {b c} {}" is 1 + 1 + 5 + 1 + 2 = 10 bytes.
    EXPECT_EQ(list.get()->bytes, nullptr);
    EXPECT_EQ(Str(list), "a {b c} {}");
    EXPECT_EQ(list.get()->length, 10);
}

TEST_F(ListObj, ObjectRoundTrip) {
    Strings elements = kAwkward;
    // Only the value form can carry this element, as the C strings given to Jix_Merge would end at
    // the NUL. That is why the comparison with the merged text below goes back to kAwkward.
    elements.push_back(std::string("a\0b", 3)); /* a raw NUL byte */
    ObjRef list(NewList(elements));
    ObjRef reparsed(NewStr(Str(list)));
    EXPECT_EQ(ElementsOf(interp, reparsed), elements) << Str(list);

    /* More than 20 elements: the string is the same as the merged form. */
    std::vector<char *> argv;
    for (const std::string &s : kAwkward) {
        argv.push_back(const_cast<char *>(s.c_str()));
    }
    char *merged = Jix_Merge(static_cast<int>(argv.size()), argv.data());
    ObjRef plain(NewList(kAwkward));
    EXPECT_EQ(Str(plain), merged);
    Jix_Free(merged);
}

// Conversion adds the list form beside the existing string: the bytes pointer stays the same, not
// merely the text. Capacity may exceed the element count, here 4 for three elements.
TEST_F(ListObj, ConversionKeepsStringAndMakesPlainElements) {
    ObjRef value(NewStr("x {a\\}b} c\\ d"));
    const char *bytes = value.get()->bytes;
    EXPECT_EQ(ElementsOf(interp, value), (Strings{"x", "a\\}b", "c d"}));
    EXPECT_EQ(value.get()->bytes, bytes);
    EXPECT_EQ(Rep(value)->maxElemCount, 4);
    Jix_Obj *element = nullptr;
    ASSERT_EQ(Jix_ListObjIndex(interp, value, 1, &element), JIX_OK);
    EXPECT_EQ(element->typePtr, nullptr);
    // The list is the one holder of each new element; the pointer from Jix_ListObjIndex is
    // borrowed and adds no reference.
    EXPECT_EQ(element->refCount, 1);

    // A value of another type is converted by way of its string, so an integer becomes a list of
    // one element.
    ObjRef number(Jix_NewIntObj(42));
    EXPECT_EQ(ElementsOf(interp, number), Strings{"42"});
}

// A failed parse must leave type and string as they were, so the type is noted just before the
// attempt and compared after it.
TEST_F(ListObj, ConversionFailureLeavesValueAlone) {
    ObjRef value(Jix_NewIntObj(7));
    Jix_SetStringObj(value, "{a}b", 4);
    Jix_ObjType *typePtr = value.get()->typePtr;
    int length;
    EXPECT_EQ(Jix_ListObjLength(interp, value, &length), JIX_ERROR);
    EXPECT_EQ(Result(), "list element in braces followed by \"b\" instead of space");
    EXPECT_EQ(value.get()->typePtr, typePtr);
    EXPECT_EQ(Str(value), "{a}b");

    ObjRef unmatched(NewStr("a {b c"));
    Jix_Obj **objv;
    EXPECT_EQ(Jix_ListObjGetElements(nullptr, unmatched, &length, &objv), JIX_ERROR);
    // The ObjRef keeps this value alive and releases it, because an append that fails does not
    // take it over.
    ObjRef extra(Jix_NewObj());
    EXPECT_EQ(Jix_ListObjAppendElement(interp, unmatched, extra), JIX_ERROR);
    EXPECT_EQ(Result(), "unmatched open brace in list");
}

TEST_F(ListObj, IndexOutOfRange) {
    ObjRef list(NewList({"a", "b"}));
    // The variable's own address serves as a non-null filler, so the null checks prove that the
    // call stored a null. An index outside the list is reported that way, with JIX_OK and no
    // message; 2 is the first index past the end.
    Jix_Obj *element = reinterpret_cast<Jix_Obj *>(&element);
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(Jix_ListObjIndex(nullptr, list, index, &element), JIX_OK);
        EXPECT_EQ(element, nullptr) << index;
    }
    ASSERT_EQ(Jix_ListObjIndex(nullptr, list, 1, &element), JIX_OK);
    EXPECT_EQ(Str(element), "b");
}

// A full list grows to twice the count it needs. The second append needs 2 and gets 4, the fifth
// needs 5 and gets 10, the eleventh needs 11 and gets 22; appends in between reuse the spare
// slots.
TEST_F(ListObj, AppendGrowsByDoubling) {
    ObjRef list(Jix_NewObj());
    std::vector<int> capacities;
    for (int i = 0; i < 12; i++) {
        ASSERT_EQ(Jix_ListObjAppendElement(interp, list, Jix_NewIntObj(i)), JIX_OK);
        // Every append has to drop the string, or it would no longer match the elements.
        EXPECT_EQ(list.get()->bytes, nullptr);
        capacities.push_back(Rep(list)->maxElemCount);
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 4, 4, 4, 10, 10, 10, 10, 10, 10, 22, 22}));
    EXPECT_EQ(Str(list), "0 1 2 3 4 5 6 7 8 9 10 11");
}

// The steps build on each other. A negative first counts as 0, one past the end as the end, a
// negative count as 0, and a count that is too large stops at the last element. Capacity 5 lasts
// until step three needs 6 slots and gets 12; removing elements never shrinks it, even when the
// list becomes empty.
TEST_F(ListObj, ReplaceShrinksAndGrows) {
    struct Step {
        int first, count;
        Strings added;
        const char *result;
        int capacity;
    } steps[] = {
        {1, 2, {}, "a d e", 5},
        {1, 0, {"x", "y"}, "a x y d e", 5},
        {0, 0, {"p"}, "p a x y d e", 12},
        {-5, 1, {"q", "r"}, "q r a x y d e", 12},
        {100, 0, {"z"}, "q r a x y d e z", 12},
        {6, 50, {}, "q r a x y d", 12},
        {2, -3, {"m"}, "q r m a x y d", 12},
        {0, 7, {}, "", 12},
    };
    ObjRef list(NewList({"a", "b", "c", "d", "e"}));
    for (const Step &s : steps) {
        std::vector<Jix_Obj *> objv;
        for (const std::string &e : s.added) {
            objv.push_back(NewStr(e));
        }
        ASSERT_EQ(Jix_ListObjReplace(interp, list, s.first, s.count,
                                     static_cast<int>(objv.size()), objv.data()),
                  JIX_OK);
        // This must come before Str, which builds the string again. Each later step thus starts
        // with a cached string that the replacement has to discard.
        EXPECT_EQ(list.get()->bytes, nullptr);
        EXPECT_EQ(Str(list), s.result);
        EXPECT_EQ(Rep(list)->maxElemCount, s.capacity) << s.result;
    }
}

// The list holds the sole reference to "a", so the replacement must take a reference to what it
// inserts before it releases what it deletes; the other order would free "a" while it is still
// needed.
TEST_F(ListObj, ReplaceKeepsReinsertedAndOwnElements) {
    ObjRef list(NewList({"a", "b", "c"}));
    Jix_Obj *a = nullptr;
    ASSERT_EQ(Jix_ListObjIndex(nullptr, list, 0, &a), JIX_OK);
    ASSERT_EQ(a->refCount, 1);
    /* The only holder of "a" deletes it and inserts it again. */
    ASSERT_EQ(Jix_ListObjReplace(nullptr, list, 0, 1, 1, &a), JIX_OK);
    EXPECT_EQ(Str(list), "a b c");

    int objc;
    Jix_Obj **objv;
    ASSERT_EQ(Jix_ListObjGetElements(nullptr, list, &objc, &objv), JIX_OK);
    // Here the inserted array is the list's own storage, which the call shifts or replaces as it
    // works. Deleting the first element and inserting all three gives a b c followed by the old b
    // c.
    ASSERT_EQ(Jix_ListObjReplace(nullptr, list, 0, 1, objc, objv), JIX_OK);
    EXPECT_EQ(Str(list), "a b c b c");

    // Source and target are the same list, so the append must work from the five elements present
    // at the start and not chase its own growth.
    ASSERT_EQ(Jix_ListObjAppendList(nullptr, list, list), JIX_OK);
    EXPECT_EQ(Str(list), "a b c b c a b c b c");

    // The array is fetched again, because the calls above may have moved it. The new contents are
    // then taken from the very list that is being replaced, so they have to survive the release of
    // the old form.
    ASSERT_EQ(Jix_ListObjGetElements(nullptr, list, &objc, &objv), JIX_OK);
    Jix_SetListObj(list, 2, objv + 1);
    EXPECT_EQ(Str(list), "b c");
}

TEST_F(ListObj, AppendList) {
    ObjRef list(NewStr("a b"));
    ObjRef more(NewStr("{c d} e"));
    ASSERT_EQ(Jix_ListObjAppendList(interp, list, more), JIX_OK);
    EXPECT_EQ(ElementsOf(interp, list), (Strings{"a", "b", "c d", "e"}));
    // The source is parsed before the target changes, so a bad source leaves the target as it was.
    ObjRef bad(NewStr("\"x"));
    EXPECT_EQ(Jix_ListObjAppendList(interp, list, bad), JIX_ERROR);
    EXPECT_EQ(Result(), "unmatched open quote in list");
    EXPECT_EQ(Str(list), "a b {c d} e");
}

TEST_F(ListObj, SetListObj) {
    ObjRef value(Jix_NewIntObj(5));
    Jix_Obj *objv[] = {NewStr("x y"), NewStr("z")};
    Jix_SetListObj(value, 2, objv);
    EXPECT_EQ(value.get()->typePtr, Jix_GetObjType("list"));
    EXPECT_EQ(Rep(value)->maxElemCount, 2);
    EXPECT_EQ(Str(value), "{x y} z");
    // Setting zero elements gives an untyped value that points at the shared empty string, so Rep
    // must not be used on it afterwards.
    Jix_SetListObj(value, 0, nullptr);
    EXPECT_EQ(value.get()->typePtr, nullptr);
    EXPECT_EQ(value.get()->bytes, jixEmptyStringRep);
    EXPECT_EQ(value.get()->length, 0);
}

// A duplicate gets its own element array with the same capacity, but the element values are
// shared, hence the count of 2. Appending to the copy touches its array alone.
TEST_F(ListObj, DuplicateIsIndependent) {
    ObjRef list(NewList({"a", "b"}));
    ObjRef copy(Jix_DuplicateObj(list));
    EXPECT_EQ(copy.get()->typePtr, Jix_GetObjType("list"));
    EXPECT_NE(Rep(copy)->elements, Rep(list)->elements);
    EXPECT_EQ(Rep(copy)->maxElemCount, Rep(list)->maxElemCount);
    EXPECT_EQ(Rep(list)->elements[0], Rep(copy)->elements[0]);
    EXPECT_EQ(Rep(list)->elements[0]->refCount, 2);
    ASSERT_EQ(Jix_ListObjAppendElement(nullptr, copy, NewStr("c")), JIX_OK);
    EXPECT_EQ(Str(copy), "a b c");
    EXPECT_EQ(Str(list), "a b");
}

// Since the recorder returns instead of aborting, each call must also back out by itself, with
// JIX_ERROR where it has a result, and leave the list unchanged. The recorder is declared first so
// that it is still installed when list is released.
TEST_F(ListObj, SharedValuesPanic) {
    PanicRecorder panics;
    ObjRef list(NewList({"a", "b"}));
    // A second reference is what makes the value shared; the calls that modify a list refuse it,
    // as another holder would see the change.
    Jix_IncrRefCount(list.get());
    Jix_Obj *element = NewStr("c");
    // None of the refused calls takes the element over, so the test holds it and releases it at
    // the end.
    Jix_IncrRefCount(element);

    Jix_SetListObj(list, 1, &element);
    EXPECT_EQ(PanicRecorder::last(), "Jix_SetListObj called with shared object");
    EXPECT_EQ(Jix_ListObjAppendElement(nullptr, list, element), JIX_ERROR);
    EXPECT_EQ(PanicRecorder::last(), "Jix_ListObjAppendElement called with shared object");
    EXPECT_EQ(Jix_ListObjAppendList(nullptr, list, list), JIX_ERROR);
    EXPECT_EQ(PanicRecorder::last(), "Jix_ListObjAppendList called with shared object");
    EXPECT_EQ(Jix_ListObjReplace(nullptr, list, 0, 1, 0, nullptr), JIX_ERROR);
    EXPECT_EQ(PanicRecorder::last(), "Jix_ListObjReplace called with shared object");
    EXPECT_EQ(PanicRecorder::count(), 4);
    EXPECT_EQ(Str(list), "a b");

    // This drops the extra reference by hand; the ObjRef releases the last one.
    Jix_DecrRefCount(list.get());
    Jix_DecrRefCount(element);
}
