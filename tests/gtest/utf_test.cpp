/*
 * utf_test.cpp --
 *
 *	Tests of the UTF-8 routines and character classes: encoding and
 *	lenient decoding, stepping over malformed text without reading past
 *	the bytes given, conversions through dynamic strings, comparison, case
 *	mapping (including in place) and classification samples per category.
 */

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jixInt.h"

namespace {

// The returned byte count sizes the string, so the bytes need no terminator and a zero byte would
// be kept. The round-trip test relies on that when it searches for '\0'.
std::string Encode(int ch) {
    char buf[JIX_UTF_MAX];
    int n = Jix_UniCharToUtf(ch, buf);
    return std::string(buf, (size_t)n);
}

/* Runs an in-place conversion on a copy of `text`; returns the result and
 * checks that the returned length matches the NUL written. */
std::string Convert(int (*proc)(char *), const std::string &text) {
    // The buffer holds the text and one NUL with no spare room. A conversion that made the text
    // longer would therefore write past the end of a heap block.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    int length = proc(buf.data());
    // strlen can measure the result because an encoded NUL is the two bytes C0 80, so the first
    // real zero byte is the terminator.
    EXPECT_EQ((size_t)length, strlen(buf.data()));
    return std::string(buf.data(), (size_t)length);
}

/* A heap copy of exactly `text`'s bytes, with no terminator, so that the
 * sanitizer catches any read past them. */
struct Exact {
    // The bytes live as long as the object. A temporary written inside a call, as in
    // Exact("...").data(), lasts until that call's full expression ends, but its pointer must not
    // be stored. The count has to be passed along with data(), since nothing marks the end.
    explicit Exact(const std::string &text) : bytes(text.begin(), text.end()) {}
    const char *data() const { return bytes.data(); }
    int size() const { return (int)bytes.size(); }
    std::vector<char> bytes;
};

// ---------------------------------------------------------------------------

TEST(UtfEncode, Lengths) {
    // Most entries sit on both sides of a length change: 0x7F/0x80 for one to two bytes,
    // 0x7FF/0x800 for two to three. For 0xE9 the lead is 0xC0 | (0xE9 >> 6) = C3 and the tail is
    // 0x80 | (0xE9 & 0x3F) = A9. Values above 0xFFFF or below zero come out as EF BF BD, the
    // encoding of U+FFFD.
    struct Case {
        int ch;
        const char *bytes;
    } cases[] = {
        {0x00, "\xC0\x80"},         {0x41, "A"},
        {0x7F, "\x7F"},             {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},         {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},    {0x4E2D, "\xE4\xB8\xAD"},
        {0xFFFF, "\xEF\xBF\xBF"},   {0x10000, "\xEF\xBF\xBD"},
        {0x7FFFFFFF, "\xEF\xBF\xBD"}, {-1, "\xEF\xBF\xBD"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Encode(c.ch), c.bytes) << std::hex << c.ch;
    }
}

TEST(UtfEncode, EveryCodePointRoundTripsWithoutZeroBytes) {
    // The loop covers the surrogates 0xD800 to 0xDFFF too, which must survive as ordinary
    // three-byte characters. The counter is an int because a 16-bit one would wrap after 0xFFFF
    // and the loop would not end.
    for (int ch = 0; ch <= 0xFFFF; ch++) {
        std::string bytes = Encode(ch);
        ASSERT_EQ(bytes.find('\0'), std::string::npos) << ch;
        // The odd starting value shows up a decode that returns a length but stores nothing; only
        // ch == 0xBEEF itself could hide that.
        Jix_UniChar back = 0xBEEF;
        ASSERT_EQ(Jix_UtfToUniChar(bytes.c_str(), &back), (int)bytes.size());
        ASSERT_EQ(back, ch);
    }
}

TEST(UtfDecode, LenientForms) {
    // A sequence that isn't complete gives up only its first byte, read as Latin-1, so decoding
    // resumes at the very next byte. In "\xE9x" the lead E9 wants two continuation bytes, 'x' is
    // not one, and the result is 0x00E9 with 1 consumed. The overlong C1 81 decodes as (1 << 6) |
    // 1 = 0x41. Even the empty string consumes 1, its terminator, so a caller has to check for the
    // end before stepping.
    struct Case {
        const char *text;
        Jix_UniChar ch;
        int consumed;
    } cases[] = {
        {"\xC0\x80", 0x0000, 2},     /* the encoded NUL */
        {"\xC3\xA9", 0x00E9, 2},
        {"\xE4\xB8\xAD", 0x4E2D, 3},
        {"\xE9x", 0x00E9, 1},        /* lead without continuation: Latin-1 */
        {"\x80", 0x0080, 1},         /* stray continuation bytes */
        {"\xBF\xBF", 0x00BF, 1},
        {"\xC3", 0x00C3, 1},         /* cut at the terminator */
        {"\xE4\xB8", 0x00E4, 1},
        {"\xE4x\xAD", 0x00E4, 1},
        {"\xF0\x9F\x98\x80", 0x00F0, 1}, /* no four-byte forms */
        {"\xF8\x80", 0x00F8, 1},
        {"\xFF", 0x00FF, 1},
        {"\xC1\x81", 0x0041, 2},     /* overlong forms are accepted */
        {"\xE0\x80\x80", 0x0000, 3},
        {"", 0x0000, 1},
    };
    for (const Case &c : cases) {
        Jix_UniChar ch = 0xBEEF;
        EXPECT_EQ(Jix_UtfToUniChar(c.text, &ch), c.consumed) << c.text;
        EXPECT_EQ(ch, c.ch) << c.text;
    }
}

TEST(UtfDecode, CharComplete) {
    // The answer must come from `avail`, not from the bytes lying behind it: C3 A9 with 1
    // available is incomplete although A9 is there. Bytes such as 80 and F0 stand for themselves,
    // so one is enough, while a count of zero or less is never complete.
    struct Case {
        const char *text;
        int avail;
        int complete;
    } cases[] = {
        {"a", 1, 1},          {"\xC3\xA9", 1, 0}, {"\xC3\xA9", 2, 1},
        {"\xE4\xB8\xAD", 2, 0}, {"\xE4\xB8\xAD", 3, 1}, {"\x80", 1, 1},
        {"\xF0", 1, 1},       {"a", 0, 0},        {"a", -1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Jix_UtfCharComplete(c.text, c.avail), c.complete)
            << c.text << " " << c.avail;
    }
}

// ---------------------------------------------------------------------------

TEST(UtfStep, NumUtfChars) {
    // A negative length means "up to the terminator", and there a decoded zero character ends the
    // count as well. With an explicit count the encoded NUL is one character like the others, so
    // the same text gives 1 and then 3. The literals are split before "b" because 'b' is a hex
    // digit and would otherwise be taken into the \x80 escape.
    struct Case {
        const char *text;
        int length;
        int chars;
    } cases[] = {
        {"a\xC3\xA9\xE4\xB8\xAD", -1, 3},
        {"a\xC3\xA9\xE4\xB8\xAD", 6, 3},
        {"a\xC3\xA9\xE4\xB8\xAD", 3, 2},
        {"\xE4\xB8", 2, 2},            /* cut sequence: each byte alone */
        {"\xE4\xB8", -1, 2},
        {"a\xC0\x80" "b", -1, 1},      /* the encoded NUL ends the text */
        {"a\xC0\x80" "b", 4, 3},
        {"\x80\x80\xFF", -1, 3},
        {"", -1, 0},
        {"abc", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Jix_NumUtfChars(c.text, c.length), c.chars)
            << c.text << " " << c.length;
    }
}

TEST(UtfStep, CountedRoutinesStayWithinTheirBytes) {
    /* A sequence cut by the count is read as separate bytes, never
     * completed from bytes beyond the count. */
    EXPECT_EQ(Jix_NumUtfChars(Exact("a\xC3").data(), 2), 2);
    // Both bytes of the heap copy belong to a three-byte form, so a decoder that trusted the lead
    // byte alone would read one byte past the block.
    EXPECT_EQ(Jix_NumUtfChars(Exact("\xE4\xB8").data(), 2), 2);
    // Here the missing third byte does exist in memory, so a routine that ignored the count would
    // answer 1 instead of 2.
    EXPECT_EQ(Jix_NumUtfChars("\xE4\xB8\xAD", 2), 2);

    Exact cut("x\xE4\xB8");
    Jix_DString ds;
    Jix_DStringInit(&ds);
    // The returned pointer lies inside ds, so the characters must be checked before
    // Jix_DStringFree. The zero expected in u[3] is the terminator added after the three converted
    // characters.
    Jix_UniChar *u = Jix_UtfToUniCharDString(cut.data(), cut.size(), &ds);
    EXPECT_EQ(u[0], 'x');
    EXPECT_EQ(u[1], 0xE4);
    EXPECT_EQ(u[2], 0xB8);
    EXPECT_EQ(u[3], 0);
    Jix_DStringFree(&ds);
}

TEST(UtfStep, FindFirstAndLast) {
    // Byte offsets are 'a' 0, é 1 to 2, 'a' 3, é 4 to 5 and the terminator 6. Matches are reported
    // at the first byte of the character.
    const char *text = "a\xC3\xA9" "a\xC3\xA9";
    EXPECT_EQ(Jix_UtfFindFirst(text, 0xE9), text + 1);
    EXPECT_EQ(Jix_UtfFindLast(text, 0xE9), text + 4);
    EXPECT_EQ(Jix_UtfFindFirst(text, 'a'), text);
    EXPECT_EQ(Jix_UtfFindLast(text, 'a'), text + 3);
    EXPECT_EQ(Jix_UtfFindFirst(text, 0), text + 6); /* the terminator */
    EXPECT_EQ(Jix_UtfFindLast(text, 0), text + 6);
    EXPECT_EQ(Jix_UtfFindFirst(text, 'z'), nullptr);
    EXPECT_EQ(Jix_UtfFindLast(text, 'z'), nullptr);
    // The low 16 bits of 0x100E9 are 0xE9, which does occur in the text. The search must compare
    // the whole value, unlike the case and class routines, which read their argument as 16 bits.
    EXPECT_EQ(Jix_UtfFindFirst(text, 0x100E9), nullptr);
    /* A stray byte is found as its Latin-1 character. */
    const char *stray = "ab\xE9";
    EXPECT_EQ(Jix_UtfFindFirst(stray, 0xE9), stray + 2);
}

TEST(UtfStep, Next) {
    // The offsets cover a step of each size, 1, 2 and 3 bytes, and then a stray continuation byte,
    // which counts as a step of one.
    const char *text = "a\xC3\xA9\xE4\xB8\xAD\x80";
    EXPECT_EQ(Jix_UtfNext(text), text + 1);
    EXPECT_EQ(Jix_UtfNext(text + 1), text + 3);
    EXPECT_EQ(Jix_UtfNext(text + 3), text + 6);
    EXPECT_EQ(Jix_UtfNext(text + 6), text + 7);
}

TEST(UtfStep, Prev) {
    // A lead byte found further back is accepted only when its sequence ends exactly at `pos`;
    // otherwise the step is a single byte. For "a\xC3\xA9" at 3, C3 lies two back and claims two
    // bytes, so the answer is 1. For "\xE4\xB8" at 2, E4 claims three bytes but lies only two
    // back, so the answer is 1, the byte before.
    struct Case {
        const char *text;
        int pos;
        int prev;
    } cases[] = {
        {"a\xC3\xA9", 3, 1},        /* after "aé": back to 0xC3 */
        {"a\xC3\xA9", 1, 0},
        {"a\xC3\xA9", 0, 0},        /* at the start: the start */
        {"\xE4\xB8\xAD", 3, 0},
        {"a\x80", 2, 1},            /* stray continuation */
        {"\x80\x80\x80\x80", 4, 3}, /* no lead within three bytes */
        {"\xC3", 1, 0},             /* lead byte cut off */
        {"\xE4\xB8", 2, 1},         /* three-byte lead two back */
        {"\xC3\xB8\xAD", 3, 2},     /* two-byte lead three back */
        {"\xFF", 1, 0},
        {"a\xFF\x80", 3, 2},        /* 0xFF claims one byte only */
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Jix_UtfPrev(c.text + c.pos, c.text) - c.text, c.prev)
            << c.text << " at " << c.pos;
    }
    /* Never looks before the start, even when a lead byte is there. */
    const char *text = "\xC3\xA9";
    EXPECT_EQ(Jix_UtfPrev(text + 2, text + 1), text + 1);
}

TEST(UtfStep, AtIndex) {
    const char *text = "a\xC3\xA9\xE4\xB8\xAD" "x";
    // Indexes count characters while these offsets count bytes: character 2 starts at byte 3
    // because é took two bytes.
    const int offsets[] = {0, 1, 3, 6};
    const Jix_UniChar chars[] = {'a', 0xE9, 0x4E2D, 'x'};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Jix_UtfAtIndex(text, i), text + offsets[i]);
        EXPECT_EQ(Jix_UniCharAtIndex(text, i), chars[i]);
    }
    // A negative index is clamped to the start of the text.
    EXPECT_EQ(Jix_UtfAtIndex(text, -1), text);
}

TEST(UtfStep, UniCharLen) {
    const Jix_UniChar empty[] = {0};
    // The characters after the first zero show that the length stops there, at 3, and does not run
    // on to the second zero.
    const Jix_UniChar three[] = {'a', 0xE9, 0x4E2D, 0, 'b', 0};
    EXPECT_EQ(Jix_UniCharLen(empty), 0);
    EXPECT_EQ(Jix_UniCharLen(three), 3);
}

// ---------------------------------------------------------------------------

TEST(UtfDString, ToUniChar) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    // With a length of -1 the conversion runs to the real terminator and turns C0 80 into a zero
    // character in the middle. Jix_NumUtfChars with -1 would stop at that same place.
    Jix_UniChar *u = Jix_UtfToUniCharDString("a\xC3\xA9\xC0\x80\xE4\xB8\xAD", -1, &ds);
    EXPECT_EQ(u, (Jix_UniChar *)Jix_DStringValue(&ds));
    const Jix_UniChar want[] = {'a', 0xE9, 0, 0x4E2D, 0};
    // The comparison takes in the final zero of `want`, so the wide terminator is checked too. It
    // is not part of the string's length, which is 4 characters of 2 bytes, or 8.
    EXPECT_EQ(memcmp(u, want, sizeof(want)), 0);
    EXPECT_EQ(Jix_DStringLength(&ds), 8);

    /* A count stops early; conversions append after the contents. */
    Jix_DStringSetLength(&ds, 0);
    Jix_DStringAppend(&ds, "xyz", 3);
    // The count of 2 covers only the bytes of é, so 'q' is left out. The length becomes 3 + 2 = 5.
    Jix_UniChar *v = Jix_UtfToUniCharDString("\xC3\xA9q", 2, &ds);
    EXPECT_EQ((char *)v, Jix_DStringValue(&ds) + 3);
    Jix_UniChar got[2];
    // After "xyz" the characters start at offset 3, an odd address for a 16-bit type. They are
    // copied out bytewise because reading through v directly could be a misaligned access.
    memcpy(got, v, sizeof(got));
    EXPECT_EQ(got[0], 0xE9);
    EXPECT_EQ(got[1], 0);
    EXPECT_EQ(Jix_DStringLength(&ds), 5);
    EXPECT_EQ(memcmp(Jix_DStringValue(&ds), "xyz", 3), 0);
    Jix_DStringFree(&ds);
}

TEST(UtfDString, ToUtf) {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, "xy", 2);
    // There is no terminator in this array: the count passed decides how much is read, and the
    // zero at index 1 is converted as a character. The total is 2 bytes already there plus 1 + 2 +
    // 2 + 3, which is 10.
    const Jix_UniChar chars[] = {'a', 0, 0xE9, 0x4E2D};
    char *text = Jix_UniCharToUtfDString(chars, 4, &ds);
    EXPECT_EQ(text, Jix_DStringValue(&ds) + 2);
    EXPECT_EQ(std::string(Jix_DStringValue(&ds)),
              "xya\xC0\x80\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(Jix_DStringLength(&ds), 10);
    // Converting no characters still returns a usable pointer, which is the end of the existing
    // contents, and leaves the length at 10.
    EXPECT_EQ(*Jix_UniCharToUtfDString(chars, 0, &ds), '\0');
    EXPECT_EQ(Jix_DStringLength(&ds), 10);
    Jix_DStringFree(&ds);
}

TEST(UtfDString, LargeTextsRoundTrip) {
    std::string text;
    for (int i = 0; i < 400; i++) {
        // % binds tighter than +, so the characters climb in steps of 97 from 0x20 to 0x974F. None
        // is zero, which matters because both Jix_NumUtfChars with -1 and Jix_UniCharLen stop at a
        // zero character.
        text += Encode(0x20 + i * 97 % 0xFFDF);
    }
    int numChars = Jix_NumUtfChars(text.c_str(), -1);
    ASSERT_EQ(numChars, 400);
    Jix_DString wide, back;
    Jix_DStringInit(&wide);
    Jix_DStringInit(&back);
    Jix_UniChar *u = Jix_UtfToUniCharDString(text.c_str(), (int)text.size(), &wide);
    EXPECT_EQ(Jix_UniCharLen(u), numChars);
    Jix_UniCharToUtfDString(u, numChars, &back);
    // Building the string from the recorded length, not up to a terminator, makes a wrong length
    // fail as well as wrong bytes.
    EXPECT_EQ(std::string(Jix_DStringValue(&back), (size_t)Jix_DStringLength(&back)),
              text);
    Jix_DStringFree(&wide);
    Jix_DStringFree(&back);
}

// ---------------------------------------------------------------------------

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(UtfCompare, Ncmp) {
    // `n` counts characters, not bytes: the two "école" texts compare 5 characters held in 6
    // bytes. There É (0xC9) sorts before é (0xE9), so the plain result is negative and the
    // caseless one is zero.
    struct Case {
        const char *a, *b;
        unsigned long n;
        int sign, caseSign;
    } cases[] = {
        {"ABC", "abd", 3, -1, -1},
        {"abc", "abd", 2, 0, 0},
        {"abc", "abd", 0, 0, 0},
        {"\xC3\xA9", "e", 1, 1, 1},
        {"\xC3\x89" "COLE", "\xC3\xA9" "cole", 5, -1, 0},
        {"a\xE4\xB8\xAD", "a\xC3\xA9", 2, 1, 1},
        {"\xC0\x80", "a", 1, -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sign(Jix_UtfNcmp(c.a, c.b, c.n)), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(Sign(Jix_UtfNcasecmp(c.a, c.b, c.n)), c.caseSign) << c.a << " " << c.b;
    }
    /* The difference of the first differing code points. */
    EXPECT_EQ(Jix_UtfNcmp("\xC3\xA9", "e", 1), 0xE9 - 'e');
    // The difference is taken after folding to lower case: 'c' - 'd' is -1, where the unfolded 'C'
    // - 'd' would be -33.
    EXPECT_EQ(Jix_UtfNcasecmp("ABC", "abd", 3), 'c' - 'd');
}

TEST(UtfCompare, UniCharNcmp) {
    const Jix_UniChar a[] = {'a', 0, 'x'};
    const Jix_UniChar b[] = {'a', 0, 'y'};
    const Jix_UniChar c[] = {'a', 0x4E2D, 0};
    EXPECT_EQ(Jix_UniCharNcmp(a, b, 3), 0); /* stops after equal zeros */
    EXPECT_LT(Jix_UniCharNcmp(a, c, 3), 0);
    // Subtracting the zero at a[1] leaves the code point itself, so the size of the result is
    // checked here and not just its sign.
    EXPECT_EQ(Jix_UniCharNcmp(c, a, 2), 0x4E2D);
    EXPECT_EQ(Jix_UniCharNcmp(a, c, 1), 0);
}

// ---------------------------------------------------------------------------

TEST(UtfCase, Mappings) {
    // Title case is separate from upper case only for the digraphs, where 01C4, 01C5 and 01C6 are
    // the upper, title and lower forms. Mappings need not be reversible: 0130 lowers to 'i', yet
    // 'i' has the upper case 'I'. An argument of 0x10041 is cut to 0x0041 and -1 to 0xFFFF, which
    // maps to itself.
    struct Case {
        int ch;
        Jix_UniChar upper, lower, title;
    } cases[] = {
        {'a', 'A', 'a', 'A'},
        {'A', 'A', 'a', 'A'},
        {'1', '1', '1', '1'},
        {0x00DF, 0x00DF, 0x00DF, 0x00DF},    /* ß: no simple uppercase */
        {0x00FF, 0x0178, 0x00FF, 0x0178},
        {0x0178, 0x0178, 0x00FF, 0x0178},
        {0x0130, 0x0130, 0x0069, 0x0130},
        {0x0131, 0x0049, 0x0131, 0x0049},
        {0x01C4, 0x01C4, 0x01C6, 0x01C5},    /* DŽ Dž dž */
        {0x01C5, 0x01C4, 0x01C6, 0x01C5},
        {0x01C6, 0x01C4, 0x01C6, 0x01C5},
        {0x01F1, 0x01F1, 0x01F3, 0x01F2},
        {0x01F3, 0x01F1, 0x01F3, 0x01F2},
        {0x0345, 0x0399, 0x0345, 0x0399},
        {0x03B1, 0x0391, 0x03B1, 0x0391},
        {0x0410, 0x0410, 0x0430, 0x0410},
        {0x10A0, 0x10A0, 0x10D0, 0x10A0},
        {0x2160, 0x2160, 0x2170, 0x2160},    /* cased numbers and symbols */
        {0x24B6, 0x24B6, 0x24D0, 0x24B6},
        {0xFF21, 0xFF21, 0xFF41, 0xFF21},
        {0x4E2D, 0x4E2D, 0x4E2D, 0x4E2D},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0x10041, 'A', 'a', 'A'},            /* read as 16 bits */
        {-1, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Jix_UniCharToUpper(c.ch), c.upper) << std::hex << c.ch;
        EXPECT_EQ(Jix_UniCharToLower(c.ch), c.lower) << std::hex << c.ch;
        EXPECT_EQ(Jix_UniCharToTitle(c.ch), c.title) << std::hex << c.ch;
    }
}

TEST(UtfCase, EveryMappingRoundTripsWithinItsCase) {
    /* Whatever maps to upper case maps back to lower case, for the simple
     * one-to-one pairs (those whose upper case is Lu). */
    int pairs = 0;
    for (int ch = 0; ch <= 0xFFFF; ch++) {
        Jix_UniChar up = Jix_UniCharToUpper(ch);
        // Every condition drops a kind of mapping that cannot come back. Dotless ı (0131) goes to
        // 'I', which lowers to 'i', so it is not counted as a pair.
        if (up != ch && Jix_UniCharIsLower(ch) && Jix_UniCharIsUpper(up) &&
            Jix_UniCharToLower(up) == ch) {
            pairs++;
        }
        if (Jix_UniCharIsUpper(ch)) {
            ASSERT_EQ(Jix_UniCharToUpper(ch), ch) << std::hex << ch;
        }
    }
    // A lower bound is needed because the loop itself asserts nothing about pairs; mappings that
    // returned their argument unchanged would otherwise pass.
    EXPECT_GT(pairs, 600);
}

TEST(UtfCase, InPlace) {
    // A mapping is written only if its encoding fits in the bytes the character occupied. A lone
    // FF would become U+0178, two bytes, and stays as it is, while C3 BF becomes C5 B8 in the same
    // space. When a result is shorter, as with ı to I, the following text moves down. Title case
    // applies to the first character of the whole text and lower case to the rest, so "wORLD"
    // becomes "world".
    struct Case {
        int (*proc)(char *);
        const char *in, *out;
    } cases[] = {
        {Jix_UtfToUpper, "stra\xC3\x9F" "e", "STRA\xC3\x9F" "E"},
        {Jix_UtfToUpper, "\xC3\xBF", "\xC5\xB8"},          /* ÿ -> Ÿ */
        {Jix_UtfToUpper, "\xC4\xB1x", "IX"},               /* ı -> I shrinks */
        {Jix_UtfToLower, "\xC4\xB0", "i"},                 /* İ -> i */
        {Jix_UtfToLower, "\xC3\x80\xC3\x89Z", "\xC3\xA0\xC3\xA9z"},
        {Jix_UtfToUpper, "\xE9x", "\xE9X"},                /* lone byte kept */
        {Jix_UtfToUpper, "\xFF", "\xFF"},                  /* would need 2 */
        {Jix_UtfToLower, "\xC1\x81" "B", "ab"},            /* overlong shrinks */
        {Jix_UtfToUpper, "a\xC0\x80" "b", "A\xC0\x80" "B"}, /* encoded NUL */
        {Jix_UtfToLower, "\xD0\x90\xE4\xB8\xAD", "\xD0\xB0\xE4\xB8\xAD"},
        {Jix_UtfToTitle, "hELLO wORLD", "Hello world"},
        {Jix_UtfToTitle, "\xC7\x86" "EMAL", "\xC7\x85" "emal"}, /* dž -> Dž */
        {Jix_UtfToTitle, "\xC3\x9F" "A", "\xC3\x9F" "a"},
        {Jix_UtfToUpper, "", ""},
        {Jix_UtfToTitle, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Convert(c.proc, c.in), c.out) << c.in;
    }
}

// ---------------------------------------------------------------------------

TEST(UtfClass, SamplesPerCategory) {
    /* Columns: alpha alnum digit upper lower control space punct print graph
     * word. */
    struct Case {
        // `want` has one digit per column, in the order of the procs table below. For 0x0035 the
        // string 01100000111 reads as alnum, digit, print, graph and word. Note that U+0020 is
        // print but not graph, while the other spaces are both.
        int ch;
        const char *name;
        const char *want;
    } cases[] = {
        {0x0000, "Cc", "00000100000"},
        {0x0009, "Cc tab", "00000110000"},
        {0x000B, "Cc vt", "00000110000"},
        {0x001C, "Cc", "00000100000"},
        {0x0020, "Zs space", "00000010100"},
        {0x0021, "Po", "00000001110"},
        {0x0028, "Ps", "00000001110"},
        {0x0029, "Pe", "00000001110"},
        {0x002B, "Sm", "00000000110"},
        {0x0035, "Nd", "01100000111"},
        {0x0041, "Lu", "11010000111"},
        {0x005F, "Pc", "00000001111"},
        {0x007A, "Ll", "11001000111"},
        {0x007F, "Cc", "00000100000"},
        {0x0085, "Cc", "00000100000"},
        {0x00A0, "Zs", "00000010110"},
        {0x00A9, "So", "00000000110"},
        {0x00AB, "Pi", "00000001110"},
        {0x00AD, "Pd", "00000001110"},
        {0x00B2, "No", "00000000110"},
        {0x00BB, "Pf", "00000001110"},
        {0x0120, "Lu", "11010000111"},
        {0x01C5, "Lt", "11000000111"},
        {0x02B0, "Lm", "11000000111"},
        {0x02C2, "Sk", "00000000110"},
        {0x0300, "Mn", "00000000110"},
        {0x0660, "Nd", "01100000111"},
        {0x0903, "Mc", "00000000110"},
        {0x200B, "Zs", "00000010110"},
        {0x2028, "Zl", "00000010110"},
        {0x2029, "Zp", "00000010110"},
        {0x203F, "Pc", "00000001111"},
        {0x20AC, "Sc", "00000000110"},
        {0x20DD, "Me", "00000000110"},
        {0x2160, "Nl", "00000000110"},
        {0x3000, "Zs", "00000010110"},
        {0x4E00, "Lo CJK first", "11000000111"},
        {0x7FFF, "Lo CJK", "11000000111"},
        {0x9FA5, "Lo CJK last", "11000000111"},
        {0x9FA6, "unassigned", "00000000000"},
        {0xAC00, "Lo Hangul first", "11000000111"},
        {0xD7A3, "Lo Hangul last", "11000000111"},
        {0xD7A4, "unassigned", "00000000000"},
        {0xD800, "Cs", "00000000000"},
        {0xDFFF, "Cs", "00000000000"},
        {0xE000, "Co", "00000000000"},
        {0xFEFF, "Cf", "00000000000"},
        {0xA000, "Yi: unassigned", "00000000000"},
        {0x1200, "Ethiopic: unassigned", "00000000000"},
        {0x2800, "Braille: unassigned", "00000000000"},
        {0xFFFD, "So", "00000000110"},
        {0xFFFF, "unassigned", "00000000000"},
        {0x10041, "read as 16 bits", "11010000111"},
    };
    // The order here must match the columns of the expected strings; swapping two entries would
    // compare the wrong classes.
    int (*const procs[])(int) = {
        Jix_UniCharIsAlpha,   Jix_UniCharIsAlnum, Jix_UniCharIsDigit,
        Jix_UniCharIsUpper,   Jix_UniCharIsLower, Jix_UniCharIsControl,
        Jix_UniCharIsSpace,   Jix_UniCharIsPunct, Jix_UniCharIsPrint,
        Jix_UniCharIsGraph,   Jix_UniCharIsWordChar,
    };
    for (const Case &c : cases) {
        std::string got;
        for (auto proc : procs) {
            // Each routine has to return exactly 0 or 1. A merely nonzero answer such as 4 would
            // append '4' and fail the comparison.
            got += (char)('0' + proc(c.ch));
        }
        EXPECT_EQ(got, c.want) << std::hex << "U+" << c.ch << " " << c.name;
    }
}

TEST(UtfClass, AsciiSpaceIsTheCLibrarySet) {
    for (int ch = 0; ch < 0x80; ch++) {
        // The set is spelled out as the blank and 9 to 13, so the test does not depend on the
        // locale that isspace would consult. It stops at 0x7F because characters above it, such as
        // U+00A0, are spaces too.
        int want = ch == ' ' || (ch >= '\t' && ch <= '\r');
        EXPECT_EQ(Jix_UniCharIsSpace(ch), want) << ch;
    }
}

} // namespace
