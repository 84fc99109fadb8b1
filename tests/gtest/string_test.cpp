/*
 * string_test.cpp --
 *
 *	Tests of string values: construction, character counts and the lazy
 *	character array, indexing and ranges, the appends and their growth,
 *	appends of a value to itself, and the panics on shared values.
 */

#include "jixtest.h"

#include <vector>

namespace {

using StringObj = InterpTest;

// The cast is unchecked, so it only makes sense once the value has the string type. The tests
// first make a call that converts the value, such as Jix_GetCharLength, or assert IsString.
String *Rep(Jix_Obj *objPtr) {
    return static_cast<String *>(objPtr->internalRep.otherValuePtr);
}

// Compares type pointers, so a value that holds only bytes, with a null typePtr, does not count as
// a string here.
bool IsString(Jix_Obj *objPtr) {
    return objPtr->typePtr == Jix_GetObjType("string");
}

TEST_F(StringObj, EmptyConstructions) {
    ObjRef a(Jix_NewStringObj(nullptr, -1));
    ObjRef b(Jix_NewStringObj("abc", 0));
    for (Jix_Obj *objPtr : {a.get(), b.get()}) {
        // The pointers are compared, not the text: a null source and a zero length must both use
        // the shared empty buffer instead of allocating one.
        EXPECT_EQ(objPtr->bytes, jixEmptyStringRep);
        EXPECT_EQ(objPtr->length, 0);
        // Must come before the Jix_GetCharLength call below, which gives the value the string
        // type.
        EXPECT_EQ(objPtr->typePtr, nullptr);
        EXPECT_EQ(Jix_GetCharLength(objPtr), 0);
        EXPECT_EQ(Jix_GetUnicode(objPtr)[0], 0);
    }
    // The explicit length 3 carries the null byte into the value. The expected std::string needs a
    // length too, or it would end after "a".
    ObjRef c(Jix_DbNewStringObj("a\0b", 3, "f.c", 1));
    EXPECT_EQ(Str(c), std::string("a\0b", 3));
}

TEST_F(StringObj, CharLengthMakesAnArrayOnlyForMultiByteText) {
    ObjRef accented(Jix_NewStringObj("a\xC3\xA9", -1));
    // Three bytes, two characters: the counts differ, so the array is built and index 1 yields
    // 0xE9 instead of the byte 0xC3.
    EXPECT_EQ(Jix_GetCharLength(accented), 2);
    EXPECT_TRUE(IsString(accented));
    EXPECT_GT(Rep(accented)->uallocated, 0u);
    EXPECT_EQ(Jix_GetUniChar(accented, 1), 0xE9);

    ObjRef ascii(Jix_NewStringObj("abc", -1));
    EXPECT_EQ(Jix_GetCharLength(ascii), 3);
    // With 3 bytes for 3 characters the bytes can be indexed directly, so counting allocates no
    // array.
    EXPECT_EQ(Rep(ascii)->uallocated, 0u);
    EXPECT_EQ(Jix_GetUniChar(ascii, 2), 'c');

    /* A cut sequence reads as single bytes. */
    ObjRef cut(Jix_NewStringObj("\xE4\xB8", -1));
    // E4 B8 begins a three-byte sequence whose last byte is absent, so each byte counts as one
    // character.
    EXPECT_EQ(Jix_GetCharLength(cut), 2);
    EXPECT_EQ(Jix_GetUniChar(cut, 0), 0xE4);
}

TEST_F(StringObj, Ranges) {
    ObjRef multi(Jix_NewStringObj("h\xC3\xA9llo", -1));
    // Both ends are included and count characters: 1 to 3 of "héllo" is é, l, l, which is three
    // characters in four bytes.
    ObjRef range(Jix_GetRange(multi, 1, 3));
    EXPECT_EQ(Str(range), "\xC3\xA9ll");
    EXPECT_EQ(Jix_GetCharLength(range), 3);

    ObjRef ascii(Jix_NewStringObj("hello", -1));
    ObjRef sub(Jix_GetRange(ascii, 1, 3));
    EXPECT_EQ(Str(sub), "ell");
    // Also guards the cast in Rep. The count is read from the representation because calling
    // Jix_GetCharLength would compute it and hide whether the range had set it.
    ASSERT_TRUE(IsString(sub));
    EXPECT_EQ(Rep(sub)->numChars, 3);

    // A last index below the first gives an empty value, not an error.
    ObjRef empty(Jix_GetRange(ascii, 2, 1));
    EXPECT_EQ(Str(empty), "");
    ObjRef whole(Jix_GetRange(multi, 0, 4));
    EXPECT_EQ(Str(whole), "h\xC3\xA9llo");
}

TEST_F(StringObj, AppendingMultiByteTextRecountsLater) {
    ObjRef objPtr(Jix_NewStringObj("ab", -1));
    // Makes the count known, so that the append has something to invalidate.
    ASSERT_EQ(Jix_GetCharLength(objPtr), 2);
    Jix_AppendToObj(objPtr, "\xC3\xA9", -1);
    // -1 marks the count as unknown. Adding the two appended bytes to the old count would give 4,
    // while the recount below finds 3.
    EXPECT_EQ(Rep(objPtr)->numChars, -1);
    EXPECT_EQ(Jix_GetCharLength(objPtr), 3);
    EXPECT_EQ(Jix_GetUniChar(objPtr, 2), 0xE9);
    EXPECT_EQ(Str(objPtr), "ab\xC3\xA9");
}

TEST_F(StringObj, AppendStringsKeepsUnicodeCharactersInFront) {
    static const Jix_UniChar chars[] = {'a', 0x4E00, 0};
    ObjRef objPtr(Jix_NewUnicodeObj(chars, 2));
    // The value has only its character array at this point, so the append has to produce bytes for
    // "a" and 0x4E00 before it adds "xyz".
    EXPECT_EQ(objPtr.get()->bytes, nullptr);
    // The cast passes the end mark as a char pointer. A bare 0 in a variable argument list would
    // be passed as an int.
    Jix_AppendStringsToObj(objPtr, "x", "yz", static_cast<char *>(nullptr));
    EXPECT_EQ(Str(objPtr), "a\xE4\xB8\x80xyz");
    EXPECT_EQ(Jix_GetCharLength(objPtr), 5);
    EXPECT_EQ(Jix_GetUniChar(objPtr, 1), 0x4E00);
}

TEST_F(StringObj, AppendGrowthDoubles) {
    ObjRef objPtr(Jix_NewObj());
    Jix_AppendToObj(objPtr, "0123456789", 10);
    // Room is made for twice the new length: 10 bytes needed, 20 allocated. The second append
    // therefore fills the buffer to exactly 20 without moving it.
    EXPECT_EQ(Rep(objPtr)->allocated, 20u);
    char *buffer = objPtr.get()->bytes;
    Jix_AppendToObj(objPtr, "0123456789", 10);
    EXPECT_EQ(objPtr.get()->bytes, buffer);
    EXPECT_EQ(objPtr.get()->length, 20);

    int moves = 0;
    for (int i = 0; i < 10000; i++) {
        char *before = objPtr.get()->bytes;
        Jix_AppendToObj(objPtr, "x", 1);
        moves += objPtr.get()->bytes != before;
    }
    // From 20 the room goes to 42, 86, 174, 350, 702, 1406, 2814, 5630 and 11262, nine
    // reallocations for 10020 bytes. The limit of 12 leaves a little slack but fails if growth is
    // by a fixed step.
    EXPECT_LE(moves, 12);
    EXPECT_EQ(objPtr.get()->length, 10020);

    /* Appending several strings to an empty value takes exactly the room. */
    ObjRef exact(Jix_NewObj());
    Jix_AppendStringsToObj(exact, "abc", "de", static_cast<char *>(nullptr));
    EXPECT_EQ(Rep(exact)->allocated, 5u);
    // Six bytes no longer fit in five, so this append falls back to doubling the new length: 2 * 6
    // = 12.
    Jix_AppendStringsToObj(exact, "f", static_cast<char *>(nullptr));
    EXPECT_EQ(Rep(exact)->allocated, 12u);
    EXPECT_EQ(Str(exact), "abcdef");
}

TEST_F(StringObj, CharacterArrayGrowsOnAppend) {
    ObjRef objPtr(Jix_NewStringObj("\xC3\xA9", -1));
    std::vector<Jix_UniChar> expected = {0xE9};
    // Builds the array first, so the loop appends both characters and bytes to a value that
    // already has one.
    Jix_GetUnicode(objPtr);
    for (int i = 0; i < 500; i++) {
        Jix_UniChar ch = static_cast<Jix_UniChar>(0x400 + i);
        Jix_AppendUnicodeToObj(objPtr, &ch, 1);
        expected.push_back(ch);
        Jix_AppendToObj(objPtr, "z", 1);
        expected.push_back('z');
    }
    ASSERT_EQ(Jix_GetCharLength(objPtr), static_cast<int>(expected.size()));
    const Jix_UniChar *unicode = Jix_GetUnicode(objPtr);
    for (size_t i = 0; i < expected.size(); i++) {
        ASSERT_EQ(unicode[i], expected[i]) << i;
    }
    // The array must stay zero-terminated after its 1001 characters, however often it has grown.
    EXPECT_EQ(unicode[expected.size()], 0);
    EXPECT_EQ(Jix_GetUniChar(objPtr, 1), 0x400);
    // 0x400 is encoded as D0 80, so é, that character and "z" take the first five bytes.
    EXPECT_EQ(Str(objPtr).substr(0, 5), "\xC3\xA9\xD0\x80z");
}

TEST_F(StringObj, AppendUnicodeToAsciiGoesToTheBytes) {
    ObjRef objPtr(Jix_NewStringObj("ab", -1));
    static const Jix_UniChar chars[] = {0, 0xE9, 'c'};
    // The count has to be given, since the first character is itself 0 and would otherwise look
    // like the end.
    Jix_AppendUnicodeToObj(objPtr, chars, 3);
    // Character 0 becomes the two bytes C0 80, which keeps null bytes out of the text. The literal
    // is split because "\xA9c" would be read as one hex escape.
    EXPECT_EQ(Str(objPtr), std::string("ab\xC0\x80\xC3\xA9"
                                       "c"));
    EXPECT_EQ(Jix_GetCharLength(objPtr), 5);
    EXPECT_EQ(Jix_GetUniChar(objPtr, 2), 0);
}

TEST_F(StringObj, AppendObjKeepsKnownCounts) {
    ObjRef target(Jix_NewStringObj("abc", -1));
    ObjRef tail(Jix_NewStringObj("de", -1));
    ASSERT_EQ(Jix_GetCharLength(target), 3);
    ASSERT_EQ(Jix_GetCharLength(tail), 2);
    Jix_AppendObjToObj(target, tail);
    // Both counts were known, so they are added, 3 + 2, without a recount.
    EXPECT_EQ(Rep(target)->numChars, 5);
    EXPECT_EQ(Str(target), "abcde");

    ObjRef number(Jix_NewIntObj(12));
    Jix_AppendObjToObj(target, number);
    // The integer has no character count to add, so the total becomes unknown again.
    EXPECT_EQ(Rep(target)->numChars, -1);
    EXPECT_EQ(Str(target), "abcde12");

    ObjRef wide(Jix_NewStringObj("\xC3\xA9", -1));
    // With an array present, the appends below must take characters from a string value and from
    // an integer alike.
    Jix_GetUnicode(wide);
    Jix_AppendObjToObj(wide, tail);
    Jix_AppendObjToObj(wide, number);
    EXPECT_EQ(Str(wide), "\xC3\xA9"
                         "de12");
    EXPECT_EQ(Jix_GetCharLength(wide), 5);
}

TEST_F(StringObj, AppendingAValueToItself) {
    ObjRef ascii(Jix_NewStringObj("0123456789", -1));
    // Source and target are the same buffer. If growing moves it, the source pointer has to
    // follow, or the copy would read freed memory.
    Jix_AppendObjToObj(ascii, ascii);
    EXPECT_EQ(Str(ascii), "01234567890123456789");
    Jix_AppendToObj(ascii, ascii.get()->bytes, ascii.get()->length);
    EXPECT_EQ(Str(ascii).size(), 40u);
    // Only the first string points into the value's own buffer: 40 + 40 + 1 = 81 bytes, with the
    // old tail "56789" at 75 to 79 just before the "!".
    Jix_AppendStringsToObj(ascii, ascii.get()->bytes, "!",
                           static_cast<char *>(nullptr));
    EXPECT_EQ(Str(ascii).size(), 81u);
    EXPECT_EQ(Str(ascii).substr(75), "56789!");

    ObjRef wide(Jix_NewStringObj("\xC3\xA9", -1));
    Jix_GetUnicode(wide);
    // Each pass doubles the array: 1, 2, 4, 8, 16 characters. The append after the loop passes the
    // array itself as the source and reaches 32.
    for (int i = 0; i < 4; i++) {
        Jix_AppendObjToObj(wide, wide);
    }
    EXPECT_EQ(Jix_GetCharLength(wide), 16);
    Jix_AppendUnicodeToObj(wide, Jix_GetUnicode(wide), 16);
    EXPECT_EQ(Jix_GetCharLength(wide), 32);
    EXPECT_EQ(Jix_GetUniChar(wide, 31), 0xE9);
}

TEST_F(StringObj, BoundedAppendOfACutSequence) {
    static const char bytes[] = "\xC3\xA9";
    ObjRef objPtr(Jix_NewStringObj("\xC3\xA9", -1));
    Jix_GetUnicode(objPtr);
    // The byte after the limit is A9, which would complete the sequence. Decoding must stop at the
    // given length and yield 0xC3, not read on and yield 0xE9.
    Jix_AppendToObj(objPtr, bytes, 1); /* only the lead byte */
    EXPECT_EQ(Jix_GetCharLength(objPtr), 2);
    EXPECT_EQ(Jix_GetUniChar(objPtr, 1), 0xC3);
}

TEST_F(StringObj, SetLengthAndSetString) {
    ObjRef objPtr(Jix_NewStringObj("hello", -1));
    Jix_SetObjLength(objPtr, 2);
    EXPECT_EQ(Str(objPtr), "he");
    // Lengthening only makes room. The test fills bytes 2 and 3 itself before it reads the text.
    Jix_SetObjLength(objPtr, 4);
    objPtr.get()->bytes[2] = 'y';
    objPtr.get()->bytes[3] = '!';
    EXPECT_EQ(Str(objPtr), "hey!");

    static const Jix_UniChar chars[] = {0xE9, 'x'};
    ObjRef unicode(Jix_NewUnicodeObj(chars, 2));
    // The length counts bytes, not characters. The text é, x takes three bytes, so a limit of 2
    // keeps only é, and the old array and count must not survive.
    Jix_SetObjLength(unicode, 2);
    EXPECT_EQ(Str(unicode), "\xC3\xA9");
    EXPECT_EQ(Jix_GetCharLength(unicode), 1);

    // The new text lies inside the buffer being replaced, so it has to be copied before that
    // buffer is released.
    Jix_SetStringObj(objPtr, objPtr.get()->bytes + 1, 2);
    EXPECT_EQ(Str(objPtr), "ey");
    EXPECT_EQ(objPtr.get()->typePtr, nullptr);
    Jix_SetStringObj(objPtr, nullptr, -1);
    EXPECT_EQ(objPtr.get()->bytes, jixEmptyStringRep);
}

TEST_F(StringObj, DuplicatesAreIndependent) {
    ObjRef objPtr(Jix_NewStringObj("\xC3\xA9", -1));
    Jix_GetUnicode(objPtr);
    ObjRef copy(Jix_DuplicateObj(objPtr));
    ASSERT_TRUE(IsString(copy));
    // The copy gets room for its own two bytes only, so the append to it must grow a separate
    // buffer.
    EXPECT_EQ(Rep(copy)->allocated, 2u);
    Jix_AppendToObj(copy, "x", 1);
    EXPECT_EQ(Str(copy), "\xC3\xA9x");
    EXPECT_EQ(Str(objPtr), "\xC3\xA9");

    static const Jix_UniChar chars[] = {0x4E00};
    ObjRef arrayOnly(Jix_NewUnicodeObj(chars, 1));
    ObjRef arrayCopy(Jix_DuplicateObj(arrayOnly));
    // Copying a value that has only an array must not force its text to be made. Str creates it
    // afterwards.
    EXPECT_EQ(arrayCopy.get()->bytes, nullptr);
    EXPECT_EQ(Str(arrayCopy), "\xE4\xB8\x80");
}

TEST_F(StringObj, OtherTypesConvertKeepingTheirText) {
    ObjRef number(Jix_NewIntObj(-15));
    EXPECT_EQ(Jix_GetCharLength(number), 3);
    // The integer representation is replaced, so the text "-15" has to be generated before it
    // goes.
    EXPECT_TRUE(IsString(number));
    EXPECT_EQ(Str(number), "-15");
}

TEST_F(StringObj, SharedValuesPanic) {
    ObjRef objPtr(Jix_NewStringObj("same", -1));
    // The second reference makes the value shared. It is dropped at the end of the test, so that
    // only the one held by objPtr remains.
    Jix_IncrRefCount(objPtr);
    PanicRecorder panics;
    // Static, so the lambdas can use it without a capture and still convert to plain function
    // pointers.
    static const Jix_UniChar ch = 'x';
    struct Mutator {
        void (*mutate)(Jix_Obj *);
        const char *message;
    };
    static const Mutator mutators[] = {
        {[](Jix_Obj *o) { Jix_SetStringObj(o, "x", 1); },
         "Jix_SetStringObj called with shared object"},
        {[](Jix_Obj *o) { Jix_AppendToObj(o, "x", 1); },
         "Jix_AppendToObj called with shared object"},
        {[](Jix_Obj *o) { Jix_AppendUnicodeToObj(o, &ch, 1); },
         "Jix_AppendUnicodeToObj called with shared object"},
        {[](Jix_Obj *o) {
             Jix_AppendStringsToObj(o, "x", static_cast<char *>(nullptr));
         },
         "Jix_AppendStringsToObj called with shared object"},
        {[](Jix_Obj *o) { Jix_AppendObjToObj(o, o); },
         "Jix_AppendObjToObj called with shared object"},
    };
    for (const Mutator &m : mutators) {
        m.mutate(objPtr);
        EXPECT_EQ(panics.last(), m.message);
        // The recorder lets execution go on after a panic, so each function must also return
        // without having touched the value.
        EXPECT_EQ(Str(objPtr), "same");
    }
    Jix_SetObjLength(objPtr, 2);
    EXPECT_EQ(panics.last(), "Jix_SetObjLength called with shared object");
    Jix_DecrRefCount(objPtr);
}

} // namespace
