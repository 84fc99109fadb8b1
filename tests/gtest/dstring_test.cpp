/*
 * dstring_test.cpp --
 *
 *	Dynamic strings (growth, list building, moving to and from results),
 *	glob matching, and numbers as text: reals under the process-wide
 *	precision, the printf-style real conversions, integers, the integer
 *	look-alike test and end-relative indexes.
 */

#include "jixtest.h"
#include "values/jixNumText.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

/* A dynamic string freed at the end of the scope. */
struct DString {
    DString() { Jix_DStringInit(&ds); }
    ~DString() { Jix_DStringFree(&ds); }
    // Copying is ruled out because `string` may point into the object's own staticSpace. A copied
    // struct would point into the other object, or both would free the same heap buffer.
    DString(const DString &) = delete;
    DString &operator=(const DString &) = delete;
    // Built from the length and not up to the first NUL, so embedded NUL bytes take part in
    // comparisons.
    std::string Text() const { return std::string(ds.string, (size_t)ds.length); }
    Jix_DString ds;
};

/* ------------------------------------------------------------------------
 * Growth.
 */

TEST(DString, StaysInPlaceUpTo199Bytes) {
    DString d;
    EXPECT_EQ(d.ds.string, d.ds.staticSpace);
    EXPECT_EQ(d.ds.spaceAvl, JIX_DSTRING_STATIC_SIZE);
    EXPECT_STREQ(d.ds.string, "");
    // 199 bytes and the closing NUL fill the 200 bytes of built-in space exactly, the largest text
    // that needs no heap. A count of -1 takes the text up to its NUL.
    Jix_DStringAppend(&d.ds, std::string(199, 'x').c_str(), -1);
    EXPECT_EQ(d.ds.string, d.ds.staticSpace);
    EXPECT_EQ(d.ds.length, 199);
    EXPECT_EQ(d.ds.spaceAvl, 200);
}

TEST(DString, GrowthDoublesAndExplicitLengthIsNotDoubled) {
    DString d;
    std::string text(200, 'y');
    // 200 bytes leave no place for the NUL, so the text moves to the heap with room for 400.
    Jix_DStringAppend(&d.ds, text.c_str(), 200);
    EXPECT_NE(d.ds.string, d.ds.staticSpace);
    EXPECT_EQ(d.ds.spaceAvl, 400);
    EXPECT_EQ(d.Text(), text);
    // Length 1000 needs 1001 bytes, more than twice the old 400, so exactly 1001 are allocated.
    // The next call needs only 1002, less than twice 1001, and so gets 2002.
    Jix_DStringSetLength(&d.ds, 1000);
    EXPECT_EQ(d.ds.spaceAvl, 1001);
    EXPECT_EQ(d.ds.length, 1000);
    EXPECT_EQ(d.ds.string[1000], '\0');
    // Growing keeps the earlier text. The bytes between the old and the new end are not checked,
    // only the NUL at the new length.
    EXPECT_EQ(std::string(d.ds.string, 200), text);
    Jix_DStringSetLength(&d.ds, 1001); /* twice the old room wins */
    EXPECT_EQ(d.ds.spaceAvl, 2002);
    // Shrinking cuts the text and closes it with a NUL. A negative length is taken as zero.
    Jix_DStringSetLength(&d.ds, 3);
    EXPECT_EQ(d.Text(), "yyy");
    Jix_DStringSetLength(&d.ds, -5);
    EXPECT_EQ(d.ds.length, 0);
    EXPECT_STREQ(d.ds.string, "");
}

// An explicit count takes that many bytes whatever they are: three of "abcdef", then three with a
// NUL in the middle. The length is 6 and a closing NUL still follows at index 6.
TEST(DString, AppendCountsAndEmbeddedNuls) {
    DString d;
    Jix_DStringAppend(&d.ds, "abcdef", 3);
    Jix_DStringAppend(&d.ds, "x\0y", 3);
    EXPECT_EQ(d.Text(), std::string("abcx\0y", 6));
    EXPECT_EQ(d.ds.string[6], '\0');
}

// The source pointer lies inside the buffer that has to grow, so the append must not read through
// it once the old buffer has been given up or overwritten.
TEST(DString, AppendsPartOfItsOwnTextWhileGrowing) {
    DString d;
    std::string text;
    for (int i = 0; i < 150; i++) {
        text += (char)('a' + i % 26);
    }
    Jix_DStringAppend(&d.ds, text.c_str(), -1);
    // 150 + 140 = 290 bytes exceed the 200 in place, so the text moves to the heap during this
    // very call.
    Jix_DStringAppend(&d.ds, d.ds.string + 10, 140);
    EXPECT_EQ(d.Text(), text + text.substr(10));
    // Here the count is measured from the string itself, which has to happen before its NUL is
    // overwritten. 290 bytes appended to themselves give 580.
    Jix_DStringAppend(&d.ds, d.ds.string, -1);
    EXPECT_EQ(d.ds.length, 580);
}

TEST(DString, FreeReinitialises) {
    DString d;
    Jix_DStringAppend(&d.ds, std::string(500, 'z').c_str(), -1);
    // Freeing returns the string to its initial state, so it can be filled again without another
    // init. The Sublists test relies on this between its two halves.
    Jix_DStringFree(&d.ds);
    EXPECT_EQ(d.ds.string, d.ds.staticSpace);
    EXPECT_EQ(d.ds.length, 0);
    EXPECT_EQ(d.ds.spaceAvl, 200);
    Jix_DStringAppend(&d.ds, "again", -1);
    EXPECT_EQ(d.Text(), "again");
}

/* ------------------------------------------------------------------------
 * Lists in dynamic strings.
 */

TEST(DString, AppendElementQuotesAndSeparates) {
    // A space goes only between elements, never before the first. An element containing a space is
    // put in braces, and an empty one becomes {} so that it still counts as an element.
    DString d;
    for (const char *element : {"a", "b c", ""}) {
        Jix_DStringAppendElement(&d.ds, element);
    }
    EXPECT_EQ(d.Text(), "a {b c} {}");
}

TEST(DString, Sublists) {
    DString d;
    Jix_DStringStartSublist(&d.ds);
    EXPECT_EQ(d.Text(), "{");
    Jix_DStringAppendElement(&d.ds, "x");
    Jix_DStringEndSublist(&d.ds);
    EXPECT_EQ(d.Text(), "{x}");
    Jix_DStringFree(&d.ds);

    // No space follows an opening brace, but one goes before a sublist or an element that comes
    // after another. The text grows as "a", "a {", "a {{", "a {{b", "a {{b {c d}", then "}}" and "
    // e".
    Jix_DStringAppendElement(&d.ds, "a");
    Jix_DStringStartSublist(&d.ds);
    EXPECT_EQ(d.Text(), "a {");
    Jix_DStringStartSublist(&d.ds);
    Jix_DStringAppendElement(&d.ds, "b");
    Jix_DStringAppendElement(&d.ds, "c d");
    Jix_DStringEndSublist(&d.ds);
    Jix_DStringEndSublist(&d.ds);
    Jix_DStringAppendElement(&d.ds, "e");
    EXPECT_EQ(d.Text(), "a {{b {c d}}} e");
}

TEST(DString, AppendElementGrowsAndMayUseItsOwnText) {
    DString d;
    std::string big(300, 'q');
    Jix_DStringAppendElement(&d.ds, big.c_str());
    EXPECT_EQ(d.Text(), big);
    // Offset 295 of the 300 bytes leaves "qqqqq" as the element, read from the same buffer it is
    // appended to.
    Jix_DStringAppendElement(&d.ds, d.ds.string + 295);
    EXPECT_EQ(d.Text(), big + " qqqqq");
}

TEST(DString, NeedSpace) {
    struct Case {
        const char *text;
        int expected;
    };
    const Case cases[] = {
        {"", 0},     {"a", 1},     {"a ", 0},   {"a\t", 0},  {"a\\ ", 1},
        {" ", 0},    {"{", 0},     {"{{", 0},   {"a {", 0},  {"a {{", 0},
        {"a{", 1},   {"a{{", 1},   {"a\n{", 0}, {"}", 1},
    };
    for (const Case &c : cases) {
        size_t n = strlen(c.text);
        EXPECT_EQ(JixNeedSpace(c.text, c.text + n), c.expected) << '"' << c.text << '"';
    }
}

/* ------------------------------------------------------------------------
 * Moving text to and from results.
 */

class DStringResult : public InterpTest {};

TEST_F(DStringResult, ShortTextIsCopiedIntoResultSpace) {
    Interp *iPtr = (Interp *)interp;
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, "short", -1);
    // Text still in the built-in space cannot be handed over, because that space belongs to the
    // local struct. It is copied into the interpreter's own buffer, and the string is left empty
    // with nothing to free.
    Jix_DStringResult(interp, &ds);
    EXPECT_EQ(iPtr->result, iPtr->resultSpace);
    EXPECT_EQ(Result(), "short");
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.length, 0);
}

TEST_F(DStringResult, HeapTextIsHandedOverWithoutCopy) {
    Interp *iPtr = (Interp *)interp;
    Jix_DString ds;
    Jix_DStringInit(&ds);
    std::string big(1000, 'h');
    Jix_DStringAppend(&ds, big.c_str(), -1);
    // The address is kept so that the checks below can tell a handover of the same block from a
    // copy with equal text.
    char *buffer = ds.string;
    Jix_DStringResult(interp, &ds);
    EXPECT_EQ(iPtr->result, buffer);
    // The interpreter now owns the block and will free it as dynamic memory. The string must have
    // let go of it, or the block would be freed twice.
    EXPECT_EQ(iPtr->freeProc, JIX_DYNAMIC);
    EXPECT_EQ(Result(), big);
    EXPECT_EQ(ds.string, ds.staticSpace);

    /* ... and taken back the same way. */
    Jix_DStringGetResult(interp, &ds);
    EXPECT_EQ(ds.string, buffer);
    EXPECT_EQ(ds.length, 1000);
    // Only the text is known when the block comes back, not how much was allocated for it. The
    // room is therefore taken as the length plus the NUL, 1001.
    EXPECT_EQ(ds.spaceAvl, 1001);
    EXPECT_EQ(iPtr->result, iPtr->resultSpace);
    EXPECT_EQ(iPtr->freeProc, JIX_STATIC);
    EXPECT_EQ(Result(), "");
    Jix_DStringFree(&ds);
}

TEST_F(DStringResult, GetResultOfStaticAndObjectResults) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    // Leaves a heap buffer in the string, which the next fetch must release before it takes the
    // result.
    Jix_DStringAppend(&ds, std::string(300, 'o').c_str(), -1); /* freed first */
    static char staticText[] = "static text";
    // A static result is memory the interpreter may not free, so its text has to be copied and
    // cannot be adopted. Eleven bytes fit the built-in space.
    Jix_SetResult(interp, staticText, JIX_STATIC);
    Jix_DStringGetResult(interp, &ds);
    EXPECT_EQ(std::string(ds.string), "static text");
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.spaceAvl, 200);
    EXPECT_EQ(ds.length, 11);

    // The result is now held as an object and not as text. Fetching it must produce its string and
    // still leave the result empty.
    Jix_SetObjResult(interp, Jix_NewStringObj("from an object", -1));
    Jix_DStringGetResult(interp, &ds);
    EXPECT_EQ(std::string(ds.string), "from an object");
    EXPECT_EQ(Result(), "");

    // 250 bytes exceed the built-in space, so the copy goes to a heap block of 251. The text is
    // static because the interpreter keeps only a pointer to it.
    static std::string longStatic(250, 's');
    Jix_SetResult(interp, longStatic.data(), JIX_STATIC);
    Jix_DStringGetResult(interp, &ds);
    EXPECT_EQ(std::string(ds.string), longStatic);
    EXPECT_NE(ds.string, longStatic.data());
    EXPECT_EQ(ds.spaceAvl, 251);
    Jix_DStringFree(&ds);
}

// A free procedure receives nothing but the block, so the count has to be global. The test sets it
// to zero before use.
int freedCount = 0;
void CountingFree(char *block) {
    freedCount++;
    Jix_Free(block);
}

// A block with its own free procedure cannot be adopted, since the string would later release it
// in a different way. The text is copied and the procedure called exactly once. The copy goes to a
// heap block of just 6 bytes, although it would fit the built-in space.
TEST_F(DStringResult, GetResultCopiesAndFreesForeignText) {
    char *text = Jix_Alloc(6);
    memcpy(text, "owned", 6);
    freedCount = 0;
    Jix_SetResult(interp, text, CountingFree);
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringGetResult(interp, &ds);
    EXPECT_EQ(freedCount, 1);
    EXPECT_EQ(std::string(ds.string), "owned");
    EXPECT_NE(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.spaceAvl, 6);
    Jix_DStringFree(&ds);
}

/* ------------------------------------------------------------------------
 * Glob matching.
 */

struct MatchCase {
    const char *string;
    const char *pattern;
    int expected;
};

TEST(GlobMatch, Cases) {
    // Several rows fix the edges of malformed patterns. A class without its ']' still matches a
    // listed character, but an unfinished range "[a-" and a lone "[" match nothing, and neither
    // does a trailing backslash. A reversed range works like the ordered one. In "[a]]" the first
    // ']' closes the class and the second is plain text. The last group checks that a two-byte
    // UTF-8 character counts as one for '?' and in ranges.
    const MatchCase cases[] = {
        {"abc", "a*", 1},      {"abc", "*b", 0},      {"abc", "a?c", 1},
        {"b", "[a-c]", 1},     {"b", "[c-a]", 1},     {"*", "\\*", 1},
        {"a", "[a", 1},        {"ab", "[a", 0},       {"", "", 1},
        {"", "*", 1},          {"", "?", 0},          {"a", "", 0},
        {"abc", "*", 1},       {"abc", "**c", 1},     {"abc", "*c*", 1},
        {"abc", "a*b*c", 1},   {"abc", "a*b*c?", 0},  {"abcbc", "*bc", 1},
        {"ab", "a\\", 0},      {"a\\", "a\\\\", 1},   {"b", "[a-", 0},
        {"b", "[", 0},         {"b", "[]", 0},        {"b", "[xyz]", 0},
        {"y", "[xyz]", 1},     {"-", "[a-]", 0},      {"x", "x[", 0},
        {"\xC3\xA9", "?", 1},  {"\xC3\xA9", "??", 0}, {"\xC3\xA9", "[\xC3\xA0-\xC3\xAA]", 1},
        {"ab", "a[b]", 1},     {"ab", "a[b]c", 0},    {"a]", "[a]]", 1},
    };
    for (const MatchCase &c : cases) {
        EXPECT_EQ(Jix_StringMatch(c.string, c.pattern), c.expected)
            << "string \"" << c.string << "\" pattern \"" << c.pattern << '"';
        // With case respected the second function must agree with the first on each row, so both
        // share one table.
        EXPECT_EQ(Jix_StringCaseMatch(c.string, c.pattern, 0), c.expected)
            << "case-sensitive: string \"" << c.string << "\" pattern \"" << c.pattern << '"';
    }
}

TEST(GlobMatch, IgnoringCase) {
    // Folding applies to both sides: an upper-case letter matches a lower-case range and the
    // reverse. It also covers escaped characters and letters outside ASCII, here a two-byte pair.
    const MatchCase cases[] = {
        {"ABC", "a*", 1},       {"abc", "A?C", 1},  {"B", "[a-c]", 1},
        {"b", "[A-C]", 1},      {"X", "\\x", 1},    {"\xC3\x89", "\xC3\xA9", 1},
        {"ABC", "a*d", 0},
    };
    for (const MatchCase &c : cases) {
        EXPECT_EQ(Jix_StringCaseMatch(c.string, c.pattern, 1), c.expected)
            << "string \"" << c.string << "\" pattern \"" << c.pattern << '"';
    }
    // The flag alone decides: the first row's match disappears once case counts.
    EXPECT_EQ(Jix_StringCaseMatch("ABC", "a*", 0), 0);
}

TEST(GlobMatch, StarRetriesEveryBytePosition) {
    /* The star's rest must start inside the two-byte character. */
    EXPECT_EQ(Jix_StringMatch("\xC3\xA9x", "*\xA9x"), 1);
    EXPECT_EQ(Jix_StringMatch("aXbXc", "*X*X?"), 1);
    EXPECT_EQ(Jix_StringMatch("aXbXc", "*X*X??"), 0);
}

/*
 * Answers of the recursive definition (a star tries the rest at every byte
 * position), recorded from a matcher that searched that way: for the
 * byte matcher, the character matcher and the character matcher ignoring
 * case. Among them the cases where only a search that may move an earlier
 * star gets it right: a star stopping inside a multi-byte character, and a
 * set whose range ends in "]", after which the pattern resumes at a place
 * that depends on the character matched.
 */
struct GlobAnswer {
    const char *string;
    const char *pattern;
    int bytes;
    int chars;
    int nocase;
};

TEST(GlobMatch, SameAnswersAsTheRecursiveSearch) {
    const GlobAnswer cases[] = {
        {"abc", "a*", 1, 1, 1},
        {"abc", "*b", 0, 0, 0},
        {"abc", "a?c", 1, 1, 1},
        {"b", "[a-c]", 1, 1, 1},
        {"b", "[c-a]", 1, 1, 1},
        {"*", "\\*", 1, 1, 1},
        {"a", "[a", 1, 1, 1},
        {"ab", "[a", 0, 0, 0},
        {"", "*", 1, 1, 1},
        {"", "**", 1, 1, 1},
        {"", "?", 0, 0, 0},
        {"a", "", 0, 0, 0},
        {"abc", "***", 1, 1, 1},
        {"abc", "a**c", 1, 1, 1},
        {"aXbXc", "*X*X?", 1, 1, 1},
        {"aXbXc", "*X*X??", 0, 0, 0},
        {"abcabd", "*ab?", 1, 1, 1},
        {"abcabc", "*a*bc", 1, 1, 1},
        {"mississippi", "m*iss*ppi", 1, 1, 1},
        {"mississippi", "m*iss*iss*ppi", 1, 1, 1},
        {"b", "[a-", 0, 0, 0},
        {"-", "[a-]", 0, 0, 0},
        {"]", "[a-]", 1, 1, 1},
        {"a]", "[a]]", 1, 1, 1},
        {"x", "x[", 0, 0, 0},
        {"b", "[]b]", 0, 0, 0},
        {"]", "[]", 0, 0, 0},
        {"ab", "a\\", 0, 0, 0},
        {"a\\", "a\\\\", 1, 1, 1},
        {"a*", "*\\*", 1, 1, 1},
        {"ab", "*\\", 0, 0, 0},
        {"\xC3\xA9x", "*\xA9x", 1, 1, 1},
        {"\xE2\x82\xAC", "*?*?", 1, 1, 1},
        {"\xE2\x82\xAC" "b", "*?*?b", 1, 1, 1},
        {"\xE2\x82\xAC", "?", 1, 1, 1},
        {"\xE2\x82\xAC", "??", 0, 0, 0},
        {"\xC3\xA9\xC3\xA9", "*\xC3\xA9*\xA9", 1, 1, 1},
        {"a\xC3\xA9" "b", "a[\xC3\xA0-\xC3\xAA]b", 1, 1, 1},
        {"\xC3", "?", 1, 1, 1},
        {"\xC3" "a", "??", 1, 1, 1},
        {"b_x", "*[ba-]*]x", 1, 1, 1},
        {"b]x", "*[ba-]*]x", 1, 1, 1},
        {"_x", "*[ba-]*]x", 1, 1, 1},
        {"bx", "*[ba-]*]x", 0, 0, 0},
        {"K", "k", 0, 0, 1},
        {"\xE2\x84\xAA", "k", 0, 0, 0},
        {"k", "\xE2\x84\xAA", 0, 0, 0},
        {"ABC", "a*", 0, 0, 1},
        {"abc", "A?C", 0, 0, 1},
        {"B", "[a-c]", 0, 0, 1},
        {"X", "\\x", 0, 0, 1},
        {"\xC3\x89", "\xC3\xA9", 0, 0, 1},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", 1, 1, 1},
        {"\xC3\xA9", "\xC3?", 1, 0, 0},
        {"\xC3\xA9", "*\xA9", 1, 1, 1},
        {"x\xC3\xA9y", "*?\xA9y", 0, 0, 0},
        {"\xC3\xA9\xC3\xA9" "a", "*?*?a", 1, 1, 1},
        {"\xC3\xA9\xC3\xA9", "*\xC3\xA9*?", 1, 1, 1},
        {"\xC3\x89\xE2\x82\xAC" "b", "*\xC3\xA9*?b", 0, 0, 1},
        {"\xE2\x82\xAC\xE2\x82\xAC", "*\xE2\x82\xAC*\xAC", 1, 1, 1},
        {"\xE2\x82\xAC" "a", "*?*?a", 1, 1, 1},
    };
    for (const GlobAnswer &c : cases) {
        EXPECT_EQ(Jix_StringMatch(c.string, c.pattern), c.bytes)
            << "string \"" << c.string << "\" pattern \"" << c.pattern << '"';
        EXPECT_EQ(Jix_StringCaseMatch(c.string, c.pattern, 0), c.chars)
            << "string \"" << c.string << "\" pattern \"" << c.pattern << '"';
        EXPECT_EQ(Jix_StringCaseMatch(c.string, c.pattern, 1), c.nocase)
            << "nocase: string \"" << c.string << "\" pattern \"" << c.pattern << '"';
    }
}

/* Searches that try every star at every position take exponential time. */
TEST(GlobMatch, StarsThatCannotMatchFailQuickly) {
    std::string pattern, string(40, 'a');
    for (int i = 0; i < 20; i++) {
        pattern += "*a";
    }
    pattern += "b";
    EXPECT_EQ(Jix_StringMatch(string.c_str(), pattern.c_str()), 0);
    EXPECT_EQ(Jix_StringCaseMatch(string.c_str(), pattern.c_str(), 0), 0);
    EXPECT_EQ(Jix_StringCaseMatch(string.c_str(), pattern.c_str(), 1), 0);

    /* Multi-byte characters take the exact search over all positions. */
    std::string wide, wideString;
    for (int i = 0; i < 200; i++) {
        wide += "*\xC3\xA9";
    }
    wide += "b";
    for (int i = 0; i < 400; i++) {
        wideString += "\xC3\xA9";
    }
    EXPECT_EQ(Jix_StringCaseMatch(wideString.c_str(), wide.c_str(), 0), 0);
    EXPECT_EQ(Jix_StringCaseMatch(wideString.c_str(), wide.c_str(), 1), 0);
    wideString += "b";
    EXPECT_EQ(Jix_StringCaseMatch(wideString.c_str(), wide.c_str(), 0), 1);

    /* So do sets whose range ends in "]". */
    std::string bracket;
    for (int i = 0; i < 200; i++) {
        bracket += "*[a-]";
    }
    bracket += "b";
    EXPECT_EQ(Jix_StringMatch(string.c_str(), bracket.c_str()), 0);
}

// A matcher that called itself once per star would need 100000 nested calls here. The second
// pattern does the same with one unbroken run of 60000 stars.
TEST(GlobMatch, VeryManyStarsDoNotExhaustTheStack) {
    std::string pattern, string(100000, 'a');
    for (int i = 0; i < 100000; i++) {
        pattern += "*a";
    }
    EXPECT_EQ(Jix_StringMatch(string.c_str(), pattern.c_str()), 1);
    EXPECT_EQ(Jix_StringCaseMatch(string.c_str(), pattern.c_str(), 1), 1);
    string.back() = 'b';
    pattern = std::string(60000, '*') + "a*b";
    EXPECT_EQ(Jix_StringMatch(string.c_str(), pattern.c_str()), 1);
}

/* ------------------------------------------------------------------------
 * Reals as text.
 */

class NumText : public ::testing::Test {
  protected:
    // The precision belongs to the whole process, so a test that changed it would alter what later
    // tests print. A null return from JixSetPrecision means success.
    void TearDown() override { ASSERT_EQ(JixSetPrecision("12"), nullptr); }

    static std::string Print(double value) {
        char buf[JIX_DOUBLE_SPACE];
        Jix_PrintDouble(nullptr, value, buf);
        return buf;
    }
};

TEST_F(NumText, PrintDoubleAtDefaultPrecision) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char *text;
    };
    // Twelve significant digits decide the style: 123456789012.0 just fits and stays fixed, while
    // 1e12 needs thirteen and takes an exponent. Whole values get ".0" so that they still read as
    // reals. Exponents have at least three digits, negative zero keeps its sign and NaN loses it.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1e20, "1e+020"},
        {1e-5, "1e-005"},
        {1.5e-7, "1.5e-007"},
        {123456789012345.0, "1.23456789012e+014"},
        {123456789012.0, "123456789012.0"},
        {1e12, "1e+012"},
        {0.0001, "0.0001"},
        {100.0, "100.0"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.7976931348623157e308, "1.79769313486e+308"},
        {5e-324, "4.94065645841e-324"},
        {inf, "Inf"},
        {-inf, "-Inf"},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
    };
    EXPECT_STREQ(JixGetPrecisionString(), "12");
    for (const Case &c : cases) {
        EXPECT_EQ(Print(c.value), c.text);
    }
}

TEST_F(NumText, Precision) {
    EXPECT_EQ(JixSetPrecision("17"), nullptr);
    EXPECT_STREQ(JixGetPrecisionString(), "17");
    EXPECT_EQ(Print(0.1), "0.10000000000000001");
    EXPECT_EQ(Print(-1.2345678901234567e-300), "-1.2345678901234568e-300");
    EXPECT_EQ(JixSetPrecision("1"), nullptr);
    // One digit must stand for 25, which lies exactly halfway between 20 and 30. The tie goes to
    // the even digit, giving 2e+001.
    EXPECT_EQ(Print(25.0), "2e+001");
    EXPECT_EQ(Print(3.0), "3.0");

    // Only 1 to 17 without trailing characters are accepted, and a refused value leaves the
    // earlier setting in force. 4294967301 is 2^32 + 5, which would pass as 5 if it were cut to 32
    // bits before the range check.
    for (const char *bad : {"0", "18", "5x", "", "-1", "4294967301", " ", "1.5"}) {
        EXPECT_STREQ(JixSetPrecision(bad), "improper value for precision") << bad;
        EXPECT_STREQ(JixGetPrecisionString(), "1") << bad;
    }
    EXPECT_EQ(JixSetPrecision(" +5"), nullptr) << "strtoul skips space and a sign";
    EXPECT_STREQ(JixGetPrecisionString(), "5");
}

TEST_F(NumText, FormatDoubleConversions) {
    struct Case {
        double value;
        int conv, width, precision, flags;
        const char *text;
    };
    // A precision of -1 selects the default of 6. Ties go to the even digit, so 2.5 prints as "2"
    // and 9.5 as "1e+001". For 'g' the style is chosen after rounding: 999999.5 becomes 1000000,
    // whose exponent 6 no longer lies below the precision, so it prints as "1e+006". Zero padding
    // goes between the sign and the digits, but "Inf" is padded with spaces even when zeros were
    // asked for.
    const Case cases[] = {
        {1.0, 'e', 0, -1, 0, "1.000000e+000"},
        {0.0, 'e', 0, 2, 0, "0.00e+000"},
        {12345.0, 'E', 0, 2, 0, "1.23E+004"},
        {9.5, 'e', 0, 0, 0, "1e+001"},
        {9.5, 'e', 0, 0, JIX_FMT_ALT, "1.e+001"},
        {0.1, 'e', 0, 20, 0, "1.00000000000000005551e-001"},
        {3.14159, 'f', 0, 2, 0, "3.14"},
        {2.5, 'f', 0, 0, 0, "2"},
        {2.0, 'f', 0, 0, JIX_FMT_ALT, "2."},
        {-1e-10, 'f', 0, -1, 0, "-0.000000"},
        {100000.0, 'g', 0, -1, 0, "100000"},
        {1e6, 'g', 0, -1, 0, "1e+006"},
        {999999.5, 'g', 0, -1, 0, "1e+006"},
        {0.0001234, 'G', 0, -1, 0, "0.0001234"},
        {1.5e-5, 'G', 0, -1, 0, "1.5E-005"},
        {1.0, 'g', 0, 0, 0, "1"},
        {1.0, 'g', 0, -1, JIX_FMT_ALT, "1.00000"},
        {100.0, 'g', 0, 3, JIX_FMT_ALT, "100."},
        {1e-5, 'g', 0, 3, JIX_FMT_ALT, "1.00e-005"},
        {1.5, 'g', 10, -1, 0, "       1.5"},
        {1.5, 'g', 10, -1, JIX_FMT_LEFT, "1.5       "},
        {-1.5, 'g', 10, -1, JIX_FMT_ZERO, "-0000001.5"},
        {1.5, 'g', 0, -1, JIX_FMT_PLUS, "+1.5"},
        {1.5, 'g', 0, -1, JIX_FMT_SPACE, " 1.5"},
        {1.5, 'e', 12, 1, JIX_FMT_ZERO | JIX_FMT_PLUS, "+0001.5e+000"},
        {std::numeric_limits<double>::infinity(), 'f', 6, -1, JIX_FMT_ZERO, "   Inf"},
        {-std::numeric_limits<double>::infinity(), 'e', 0, -1, 0, "-Inf"},
        {std::nan(""), 'g', 0, -1, JIX_FMT_PLUS, "+NaN"},
        {1e300, 'g', 0, 17, 0, "1.0000000000000001e+300"},
    };
    for (const Case &c : cases) {
        char buf[64];
        int n = JixFormatDouble(buf, (int)sizeof(buf), c.value, c.width, c.precision,
                                c.conv, c.flags);
        EXPECT_EQ(std::string(buf), c.text)
            << (char)c.conv << " width " << c.width << " precision " << c.precision
            << " flags " << c.flags;
        EXPECT_EQ(n, (int)strlen(c.text));
    }
}

TEST_F(NumText, FormatDoubleLongTextsAndSmallBuffers) {
    char small[4];
    // The return value is the full length of "1.000000", 8, even though only three characters and
    // the NUL fit. A caller can thus detect a cut, or measure first with a null buffer of size 0.
    EXPECT_EQ(JixFormatDouble(small, 4, 1.0, 0, -1, 'f', 0), 8);
    EXPECT_STREQ(small, "1.0");
    EXPECT_EQ(JixFormatDouble(nullptr, 0, 1.0, 20, -1, 'f', 0), 20);

    /* Precisions beyond every digit a double has are zeros. */
    std::string buf(1300, '?');
    int n = JixFormatDouble(buf.data(), 1300, 1.0, 0, 1200, 'f', 0);
    // One digit, the point and 1200 decimals make 1202.
    EXPECT_EQ(n, 1202);
    EXPECT_EQ(std::string(buf.c_str()), "1." + std::string(1200, '0'));
    n = JixFormatDouble(buf.data(), 1300, 0.5, 0, 1200, 'e', 0);
    EXPECT_EQ(std::string(buf.c_str()), "5." + std::string(1200, '0') + "e-001");
    // For 'g' the precision counts significant digits, so the 5 uses one and 1199 zeros follow.
    // The leading "0." is not counted. Without the flag in the next call the trailing zeros are
    // dropped.
    n = JixFormatDouble(buf.data(), 1300, 0.5, 0, 1200, 'g', JIX_FMT_ALT);
    EXPECT_EQ(std::string(buf.c_str()), "0.5" + std::string(1199, '0'));
    n = JixFormatDouble(buf.data(), 1300, 0.5, 0, 1200, 'g', 0);
    EXPECT_EQ(std::string(buf.c_str()), "0.5");

    /* The largest double in fixed style: all 309 digits. */
    std::string big(400, '?');
    n = JixFormatDouble(big.data(), 400, 1.7976931348623157e308, 0, 0, 'f', 0);
    EXPECT_EQ(n, 309);
    // The digits go on past the 17 that identify the value: they are those of the exact binary
    // number, not zeros.
    EXPECT_EQ(big.substr(0, 20), "17976931348623157081");
}

/* ------------------------------------------------------------------------
 * Integers.
 */

TEST(NumTextInt, FormatInt) {
    struct Case {
        long value;
        const char *text;
    };
    // The smallest value is written as a subtraction because 2147483648 does not fit a 32-bit
    // long. It is also the value whose negation would overflow there.
    const Case cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {2147483647L, "2147483647"},
        {-2147483647L - 1, "-2147483648"},
    };
    for (const Case &c : cases) {
        char buf[JIX_INTEGER_SPACE];
        EXPECT_EQ(JixFormatInt(buf, c.value), (int)strlen(c.text));
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(NumTextInt, LooksLikeInt) {
    struct Case {
        const char *text;
        int length;
        int expected;
    };
    // Only the start of the text is judged: optional white space, a sign, then a digit. What
    // follows the digits matters only if it makes a real, so "12abc" passes but "1.5" and "7E1" do
    // not. A length of 2 hides the ".5" of "12.5", and a length of 0 leaves nothing to accept.
    const Case cases[] = {
        {"12", -1, 1},   {"  -3", -1, 1}, {"+0", -1, 1},   {"12abc", -1, 1},
        {"0x1F", -1, 1}, {"1.5", -1, 0},  {"1e5", -1, 0},  {"7E1", -1, 0},
        {"", -1, 0},     {"   ", -1, 0},  {"-", -1, 0},    {"abc", -1, 0},
        {".5", -1, 0},   {"12.5", 2, 1},  {"12", 0, 0},    {"- 1", -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JixLooksLikeInt(c.text, c.length), c.expected)
            << '"' << c.text << "\" " << c.length;
    }
}

/* ------------------------------------------------------------------------
 * Indexes.
 */

class NumTextIndex : public InterpTest {
  protected:
    int Index(const std::string &text, int endValue, int *indexPtr) {
        // The size is passed along so that a NUL inside the text reaches the parser. The holder
        // keeps the value alive during the call.
        ObjRef obj(Jix_NewStringObj(text.data(), (int)text.size()));
        return JixGetIntForIndex(interp, obj, endValue, indexPtr);
    }
};

TEST_F(NumTextIndex, Accepted) {
    struct Case {
        const char *text;
        int expected;
    };
    // The end value is 4, so "end-1" gives 3. Any leading part of "end" counts as the whole word.
    // A plain number is returned as it is, so -1 is not raised to 0, and callers have to check the
    // range themselves.
    const Case cases[] = {
        {"end", 4}, {"end-1", 3}, {"e", 4},  {"en", 4},
        {"2", 2},   {" 2 ", 2},   {"-1", -1}, {"end-0", 4},
    };
    for (const Case &c : cases) {
        // A value no case expects, so that a call which succeeds without storing an index is
        // noticed.
        int index = -99;
        EXPECT_EQ(Index(c.text, 4, &index), JIX_OK) << c.text;
        EXPECT_EQ(index, c.expected) << c.text;
    }
    int index;
    ObjRef intObj(Jix_NewIntObj(7));
    EXPECT_EQ(JixGetIntForIndex(nullptr, intObj, 4, &index), JIX_OK);
    EXPECT_EQ(index, 7);
}

TEST_F(NumTextIndex, EndMinusWrapsAt32Bits) {
    int index;
    // INT_MIN - 1 lies below the int range, and the expected answer is the wrapped value INT_MAX,
    // not an error.
    EXPECT_EQ(Index("end-1", INT_MIN, &index), JIX_OK);
    EXPECT_EQ(index, INT_MAX);
}

TEST_F(NumTextIndex, Refused) {
    for (const char *text : {"end+1", "endx", "ex", "x", "", "1.5", "end "}) {
        // Clears the previous message, so that each comparison sees only what its own call left.
        Jix_ResetResult(interp);
        int index;
        EXPECT_EQ(Index(text, 4, &index), JIX_ERROR) << text;
        EXPECT_EQ(Result(), std::string("bad index \"") + text +
                                "\": must be integer or end?-integer?");
    }
    Jix_ResetResult(interp);
    int index;
    // All seven bytes are given, including the NUL. The number must not be taken to end there, or
    // this would pass as "end-1".
    EXPECT_EQ(Index(std::string("end-1\0x", 7), 4, &index), JIX_ERROR);
    // The literal contains a NUL, so its length is spelled out: 11 bytes up to the opening quote
    // and the 7 of the index make 18.
    EXPECT_EQ(Str(Jix_GetObjResult(interp)), std::string("bad index \"end-1\0x", 18) +
                            "\": must be integer or end?-integer?");

    /* A bad number after end- leaves the integer conversion's message. */
    Jix_ResetResult(interp);
    EXPECT_EQ(Index("end-x", 4, &index), JIX_ERROR);
    EXPECT_NE(Result(), "");
    EXPECT_EQ(Result().find("bad index"), std::string::npos);

    ObjRef obj(Jix_NewStringObj("endx", -1));
    // Without an interpreter there is nowhere to leave a message, and the failure is told by the
    // return code alone.
    EXPECT_EQ(JixGetIntForIndex(nullptr, obj, 4, &index), JIX_ERROR);
}

} // namespace
