/*
 * obj_test.cpp --
 *
 *	Tests of the value cell, the type registry, the boolean, int, double,
 *	index and bytearray types, the number parsers, keyword lookup, the
 *	"wrong # args" message and the floating-point error report.
 */

#include "jixtest.h"

#include <errno.h>
#include <math.h>

#include <set>
#include <vector>

namespace {

using ObjCell = InterpTest;
using ObjRegistry = InterpTest;
using ObjBoolean = InterpTest;
using ObjInt = InterpTest;
using ObjDouble = InterpTest;
using ObjIndex = InterpTest;
using ObjByteArray = InterpTest;
using ObjFloatError = InterpTest;

// Looks the type up in the registry on each call, so tests compare a value's typePtr with the
// registered address. An unregistered name gives null, which also equals the typePtr of an untyped
// value, so a comparison is only meaningful for a type known to be registered.
Jix_ObjType *Type(const char *name) { return Jix_GetObjType(name); }

/* ---- cells ---- */

TEST_F(ObjCell, NewObjIsEmptyPureStringSharingTheSentinel) {
    // The cell starts with a count of zero, meaning nobody holds it yet. The checks on bytes
    // compare addresses, not text: an empty value must point at the common sentinel instead of
    // owning a buffer.
    Jix_Obj *objPtr = Jix_NewObj();
    EXPECT_EQ(objPtr->refCount, 0);
    EXPECT_EQ(objPtr->bytes, jixEmptyStringRep);
    EXPECT_EQ(objPtr->length, 0);
    EXPECT_EQ(objPtr->typePtr, nullptr);
    Jix_Obj *dupPtr = Jix_DuplicateObj(objPtr);
    EXPECT_EQ(dupPtr->bytes, jixEmptyStringRep);
    EXPECT_EQ(dupPtr->refCount, 0);
    // Neither cell was ever given a reference, so both are released directly; there is no count
    // for Jix_DecrRefCount to bring down.
    JixFreeObj(dupPtr);
    JixFreeObj(objPtr);
    // The sentinel outlives the cells that point at it, so freeing them must leave its one byte
    // untouched.
    EXPECT_EQ(jixEmptyStringRep[0], '\0');
}

TEST_F(ObjCell, FreedCellIsReusedFirst) {
    Jix_Obj *objPtr = Jix_NewStringObj("gone", -1);
    Jix_IncrRefCount(objPtr);
    // The count goes from 1 to 0 here, which frees the cell. Nothing may create another value
    // between this line and the next, or that value would take the freed cell first.
    Jix_DecrRefCount(objPtr);
    // Equal addresses show that the most recently freed cell is handed out first. The old pointer
    // now names the new cell, which is why it can be passed to JixFreeObj below.
    EXPECT_EQ(Jix_NewObj(), objPtr);
    JixFreeObj(objPtr);
}

TEST_F(ObjCell, ThousandsOfValuesLiveAtOnce) {
    // All 1000 values are created and held before the first one is checked. If they were released
    // one by one in the same loop, cell reuse could let a single cell serve every round and
    // overlapping cells would go unnoticed.
    std::vector<Jix_Obj *> values;
    for (int i = 0; i < 1000; i++) {
        values.push_back(Jix_NewIntObj(i));
        Jix_IncrRefCount(values.back());
    }
    for (int i = 0; i < 1000; i++) {
        // A value that still reads back its own loop number was not overwritten by a later one.
        EXPECT_EQ(values[i]->internalRep.longValue, i);
        Jix_DecrRefCount(values[i]);
    }
}

TEST_F(ObjCell, DuplicateCopiesBothRepresentations) {
    // An int made from a number has no string yet. The copy must have the same state, a type but
    // no bytes, and must be able to produce "42" by itself when asked.
    ObjRef number(Jix_NewIntObj(42));
    ObjRef copy(Jix_DuplicateObj(number));
    EXPECT_EQ(copy.get()->bytes, nullptr);
    EXPECT_EQ(copy.get()->typePtr, Type("int"));
    EXPECT_EQ(Str(copy), "42");

    ObjRef text(Jix_NewStringObj("text", -1));
    ObjRef textCopy(Jix_DuplicateObj(text));
    // The copy has its own buffer, so changing or freeing one value cannot disturb the text of the
    // other.
    EXPECT_NE(textCopy.get()->bytes, text.get()->bytes);
    EXPECT_EQ(Str(textCopy), "text");
}

// Reaches a value that has an internal form but no way back to text: the lookup gives the key the
// index type, then its string is thrown away.
TEST_F(ObjCell, StringOfTypeWithoutUpdateProcPanics) {
    static const char *const table[] = {"only", nullptr};
    ObjRef key(Jix_NewStringObj("only", -1));
    int index;
    ASSERT_EQ(Jix_GetIndexFromObj(interp, key, table, "x", 0, &index), JIX_OK);
    // After this only the index form is left. That type has no procedure to rebuild a string, so
    // the next request for text has to panic.
    Jix_InvalidateStringRep(key);
    // The recorder has to exist before the call that panics. It keeps the message and lets the
    // call return, so the empty result can be checked as well.
    PanicRecorder panics;
    EXPECT_STREQ(Jix_GetString(key), "");
    EXPECT_EQ(panics.last(),
              "UpdateStringProc should not be invoked for type index");
}

TEST_F(ObjCell, DbVariantsBehaveLikePlainOnes) {
    // The count runs 0, 1, 2 on the way up, so the value is shared at the first check. One
    // decrement brings it to 1, which is not shared, and the last one frees it; the value must not
    // be used after that.
    Jix_Obj *objPtr = Jix_DbNewObj("file.c", 1);
    Jix_DbIncrRefCount(objPtr, "file.c", 2);
    Jix_DbIncrRefCount(objPtr, "file.c", 3);
    EXPECT_EQ(Jix_DbIsShared(objPtr, "file.c", 4), 1);
    Jix_DbDecrRefCount(objPtr, "file.c", 5);
    EXPECT_EQ(Jix_DbIsShared(objPtr, "file.c", 6), 0);
    Jix_DbDecrRefCount(objPtr, "file.c", 7);
}

/* ---- registry ---- */

TEST_F(ObjRegistry, BuiltinTypesAreRegistered) {
    for (const char *name : {"boolean", "bytearray", "double", "int", "string",
                             "list", "bytecode", "procbody"}) {
        Jix_ObjType *typePtr = Type(name);
        // Stops the test on a missing type, because the next line reads through the pointer.
        ASSERT_NE(typePtr, nullptr) << name;
        EXPECT_STREQ(typePtr->name, name);
    }
    EXPECT_EQ(Type("no such type"), nullptr);
}

TEST_F(ObjRegistry, RegisteringANameAgainReplacesIt) {
    // The registry hands back the very address it was given, so the structures are static and
    // outlive the test. Their null procedures are not called, since no value in this test takes
    // the type.
    static Jix_ObjType first = {"objtest", nullptr, nullptr, nullptr, nullptr};
    static Jix_ObjType second = {"objtest", nullptr, nullptr, nullptr, nullptr};
    Jix_RegisterObjType(&first);
    EXPECT_EQ(Type("objtest"), &first);
    Jix_RegisterObjType(&second);
    EXPECT_EQ(Type("objtest"), &second);
}

TEST_F(ObjRegistry, AppendAllObjTypesListsNames) {
    // An empty value is also a valid empty list, so the type names can be appended to it directly.
    ObjRef list(Jix_NewObj());
    ASSERT_EQ(Jix_AppendAllObjTypes(interp, list), JIX_OK);
    int count;
    Jix_Obj **elements;
    ASSERT_EQ(Jix_ListObjGetElements(interp, list, &count, &elements), JIX_OK);
    // Collected in a set because the test promises nothing about the order of the names, nor that
    // these are the only ones. The count below is therefore 0 or 1 for each name.
    std::set<std::string> names;
    for (int i = 0; i < count; i++) {
        names.insert(Str(elements[i]));
    }
    for (const char *name : {"boolean", "int", "double", "string", "list"}) {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    // The open brace makes this text an invalid list, so nothing can be appended and the call has
    // to fail.
    ObjRef bad(Jix_NewStringObj("{unclosed", -1));
    EXPECT_EQ(Jix_AppendAllObjTypes(interp, bad), JIX_ERROR);
}

TEST_F(ObjRegistry, ConvertToTypeKeepsAMatchingType) {
    ObjRef number(Jix_NewIntObj(7));
    EXPECT_EQ(Jix_ConvertToType(interp, number, Type("int")), JIX_OK);
    EXPECT_EQ(number.get()->bytes, nullptr); /* not parsed again */
    ObjRef text(Jix_NewStringObj("x1", -1));
    EXPECT_EQ(Jix_ConvertToType(interp, text, Type("int")), JIX_ERROR);
    EXPECT_EQ(Result(), "expected integer but got \"x1\"");
    // A failed conversion must leave the value as it was, still an untyped string, so it can be
    // tried as another type afterwards.
    EXPECT_EQ(text.get()->typePtr, nullptr);
}

/* ---- booleans ---- */

struct BoolCase {
    const char *text;
    int objResult; /* 0, 1, or -1 for an error */
    // Expected from Jix_GetBoolean, which takes fewer forms than the object call: "2" is true as
    // an object but an error as a string.
    int strResult;
};

TEST_F(ObjBoolean, ObjectAndStringRules) {
    // Case is ignored and unique abbreviations are accepted, so "tru" and "of" work while "o"
    // fails, as it could be "on" or "off". Only the object call takes general numbers, and it
    // tests for nonzero without truncating: "0.5" is true. Out-of-range numbers still have a truth
    // value there: "1e999" is true and "1e-999" is false.
    static const BoolCase cases[] = {
        {"Yes", 1, 1},    {"YES", 1, 1},         {"y", 1, 1},
        {"tru", 1, 1},    {"of", 0, 0},          {"on", 1, 1},
        {"no", 0, 0},     {"FALSE", 0, 0},       {"0", 0, 0},
        {"1", 1, 1},      {"o", -1, -1},         {"", -1, -1},
        {"yesx", -1, -1}, {"ox", -1, -1},        {"2", 1, -1},
        {"0.5", 1, -1},   {" 1 ", 1, -1},        {"-3e2", 1, -1},
        {"0.0", 0, -1},   {"y\xC3\xA9", -1, -1}, {"1.5x", -1, -1},
        {"1e999", 1, -1}, {"1e-999", 0, -1},
    };
    for (const BoolCase &c : cases) {
        ObjRef objPtr(Jix_NewStringObj(c.text, -1));
        int value = -1;
        int code = Jix_GetBooleanFromObj(nullptr, objPtr, &value);
        // Folds code and value into one number, so an error compares as -1 whatever was left in
        // value.
        EXPECT_EQ(code == JIX_OK ? value : -1, c.objResult) << c.text;
        // Cleared again so that the string call cannot pass with the value the object call stored.
        value = -1;
        code = Jix_GetBoolean(nullptr, c.text, &value);
        EXPECT_EQ(code == JIX_OK ? value : -1, c.strResult) << c.text;
    }
}

TEST_F(ObjBoolean, KeepsStringAndJudgesNumbersByText) {
    ObjRef yes(Jix_NewStringObj("yes", -1));
    int value;
    ASSERT_EQ(Jix_GetBooleanFromObj(interp, yes, &value), JIX_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(yes.get()->typePtr, Type("boolean"));
    // The value now has the boolean type but keeps its original spelling; it is not rewritten as
    // "1".
    EXPECT_EQ(Str(yes), "yes");

    // A double that would truncate to 0 must still count as true.
    ObjRef half(Jix_NewDoubleObj(0.5));
    ASSERT_EQ(Jix_GetBooleanFromObj(interp, half, &value), JIX_OK);
    EXPECT_EQ(value, 1);

    // Any nonzero number is reduced to 1 on creation, which shows in the string "1" that is
    // generated later.
    ObjRef created(Jix_NewBooleanObj(7));
    EXPECT_EQ(created.get()->bytes, nullptr);
    EXPECT_EQ(Str(created), "1");
}

TEST_F(ObjBoolean, Messages) {
    ObjRef objPtr(Jix_NewStringObj("maybe", -1));
    int value;
    // The marker shows how each call treats an existing result. The object call replaces it, so
    // "old " is gone from the message; the string call further down appends to it, so "old " stays
    // in front.
    Jix_SetResult(interp, const_cast<char *>("old "), JIX_STATIC);
    EXPECT_EQ(Jix_GetBooleanFromObj(interp, objPtr, &value), JIX_ERROR);
    EXPECT_EQ(Result(), "expected boolean value but got \"maybe\"");
    EXPECT_EQ(objPtr.get()->typePtr, nullptr);

    Jix_SetResult(interp, const_cast<char *>("old "), JIX_STATIC);
    EXPECT_EQ(Jix_GetBoolean(interp, "maybe", &value), JIX_ERROR);
    EXPECT_EQ(Result(), "old expected boolean value but got \"maybe\"");
}

/* ---- integers ---- */

struct IntCase {
    const char *text;
    int code;
    // Must be 0 in the error rows, because the string check at the end of the loop compares it
    // with 0 there.
    long value;
};

TEST_F(ObjInt, ObjectAndStringRules) {
    // A leading 0x means hex and a leading 0 octal, so "017" is 1*8+7 = 15 and "08" is an error.
    // Magnitudes up to 4294967295 are accepted and wrapped to signed 32 bits: 4294967295 becomes
    // -1, its negative becomes 1, and 2147483648 becomes the smallest int. One more than
    // 4294967295 is an error. Blanks may surround the number and follow the sign, but other
    // trailing text is refused.
    static const IntCase cases[] = {
        {" 0x1F ", JIX_OK, 31},
        {"017", JIX_OK, 15},
        {"08", JIX_ERROR, 0},
        {"4294967295", JIX_OK, -1},
        {"0xffffffff", JIX_OK, -1},
        {"-4294967295", JIX_OK, 1},
        {"-2147483648", JIX_OK, -2147483647L - 1},
        {"2147483648", JIX_OK, -2147483647L - 1},
        {"4294967296", JIX_ERROR, 0},
        {"+", JIX_ERROR, 0},
        {"-", JIX_ERROR, 0},
        {"- 5", JIX_OK, -5},
        {"+12", JIX_OK, 12},
        {"", JIX_ERROR, 0},
        {"12 x", JIX_ERROR, 0},
        {"0x", JIX_ERROR, 0},
        {"0", JIX_OK, 0},
        {"\t-0x10\n", JIX_OK, -16},
    };
    for (const IntCase &c : cases) {
        ObjRef objPtr(Jix_NewStringObj(c.text, -1));
        long value = 0;
        // The null interpreter checks that a failure can be reported by the code alone, without a
        // message.
        ASSERT_EQ(Jix_GetLongFromObj(nullptr, objPtr, &value), c.code)
            << c.text;
        if (c.code == JIX_OK) {
            EXPECT_EQ(value, c.value) << c.text;
            // A successful parse stores the int form in the value, next to the original text.
            EXPECT_EQ(objPtr.get()->typePtr, Type("int"));
            EXPECT_EQ(Str(objPtr), c.text); /* the string stays */
        }
        int intValue = 0;
        ASSERT_EQ(Jix_GetInt(nullptr, c.text, &intValue), c.code) << c.text;
        EXPECT_EQ(c.code == JIX_OK ? intValue : 0, static_cast<int>(c.value));
    }
}

TEST_F(ObjInt, OverflowMessageAndErrorCode) {
    // This needs more than 32 bits, so it is well formed but too large. Such a number gets its own
    // message and an errorCode instead of the "expected integer" text.
    ObjRef objPtr(Jix_NewStringObj("99999999999", -1));
    int value;
    EXPECT_EQ(Jix_GetIntFromObj(interp, objPtr, &value), JIX_ERROR);
    EXPECT_EQ(Result(), "integer value too large to represent");
    EXPECT_EQ(Var("errorCode"),
              "ARITH IOVERFLOW {integer value too large to represent}");

    Jix_ResetResult(interp);
    // Unlike the syntax message of the string call, which is appended, the overflow message
    // replaces what is there, so "old" must not show up.
    Jix_SetResult(interp, const_cast<char *>("old"), JIX_STATIC);
    EXPECT_EQ(Jix_GetInt(interp, "4294967296", &value), JIX_ERROR);
    EXPECT_EQ(Result(), "integer value too large to represent");
    EXPECT_EQ(Var("errorCode"),
              "ARITH IOVERFLOW {integer value too large to represent}");
}

TEST_F(ObjInt, MessagesQuoteFiftyBytesOfObjectsAndAllOfStrings) {
    // Sixty bytes exceed the fifty-byte limit of the object message by ten. The object call cuts
    // the quoted text and replaces the result; the string call quotes all sixty and appends to it.
    std::string longText(60, 'z');
    ObjRef objPtr(Jix_NewStringObj(longText.c_str(), -1));
    int value;
    Jix_SetResult(interp, const_cast<char *>("old "), JIX_STATIC);
    EXPECT_EQ(Jix_GetIntFromObj(interp, objPtr, &value), JIX_ERROR);
    EXPECT_EQ(Result(),
              "expected integer but got \"" + longText.substr(0, 50) + "\"");

    Jix_SetResult(interp, const_cast<char *>("old "), JIX_STATIC);
    EXPECT_EQ(Jix_GetInt(interp, longText.c_str(), &value), JIX_ERROR);
    EXPECT_EQ(Result(), "old expected integer but got \"" + longText + "\"");

    Jix_ResetResult(interp);
    // A bad octal number gets the plain syntax message, with no extra hint.
    ObjRef octal(Jix_NewStringObj("08", -1));
    EXPECT_EQ(Jix_GetIntFromObj(interp, octal, &value), JIX_ERROR);
    EXPECT_EQ(Result(), "expected integer but got \"08\"");
}

TEST_F(ObjInt, EmbeddedNulIsNotTheEnd) {
    // The octal escape takes exactly three digits, so the literal holds '1', '2', NUL and '3'. The
    // explicit length keeps the last two bytes; a parser that stopped at the NUL would wrongly
    // accept 12.
    ObjRef objPtr(Jix_NewStringObj("12\0003", 4));
    int value;
    EXPECT_EQ(Jix_GetIntFromObj(nullptr, objPtr, &value), JIX_ERROR);
}

TEST_F(ObjInt, NumbersAreThirtyTwoBitsAndPrintWithoutParsing) {
    ObjRef objPtr(Jix_NewLongObj(static_cast<long>(0x7FFFFFFF)));
    EXPECT_EQ(objPtr.get()->bytes, nullptr);
    EXPECT_EQ(Str(objPtr), "2147483647");
    ObjRef negative(Jix_NewIntObj(-42));
    EXPECT_EQ(Str(negative), "-42");
#if LONG_MAX > 0x7FFFFFFFL
    // The constant needs 33 bits, hence the guard on the width of long. Only the low 32 bits are
    // kept: 0x100000001 becomes 1.
    ObjRef wrapped(Jix_NewLongObj(0x100000001L));
    EXPECT_EQ(wrapped.get()->internalRep.longValue, 1);
#endif
    // The value already has the string "2147483647" from the check above. Setting a new number has
    // to drop it, or the last check would still see the old text.
    Jix_SetLongObj(objPtr, -1);
    long value;
    EXPECT_EQ(Jix_GetLongFromObj(nullptr, objPtr, &value), JIX_OK);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(Str(objPtr), "-1");
}

TEST_F(ObjInt, SettersPanicOnSharedValues) {
    ObjRef objPtr(Jix_NewIntObj(5));
    // A second reference makes the value shared; it is given back at the end, after the recorded
    // panics.
    Jix_IncrRefCount(objPtr);
    PanicRecorder panics;
    struct Setter {
        void (*set)(Jix_Obj *);
        const char *message;
    };
    // Lambdas without captures convert to plain function pointers, which lets setters with
    // different argument types sit in one table.
    static const Setter setters[] = {
        {[](Jix_Obj *o) { Jix_SetBooleanObj(o, 0); },
         "Jix_SetBooleanObj called with shared object"},
        {[](Jix_Obj *o) { Jix_SetIntObj(o, 0); },
         "Jix_SetIntObj called with shared object"},
        {[](Jix_Obj *o) { Jix_SetLongObj(o, 0); },
         "Jix_SetLongObj called with shared object"},
        {[](Jix_Obj *o) { Jix_SetDoubleObj(o, 0.0); },
         "Jix_SetDoubleObj called with shared object"},
    };
    for (const Setter &s : setters) {
        s.set(objPtr);
        EXPECT_EQ(panics.last(), s.message);
        // The recorder lets the setter return after the panic, so this also checks that a refused
        // call changed nothing: the number is still 5.
        EXPECT_EQ(objPtr.get()->internalRep.longValue, 5);
    }
    Jix_DecrRefCount(objPtr);
}

/* ---- reals ---- */

TEST_F(ObjDouble, RangeErrorsGoThroughTheFloatReporter) {
    struct Case {
        const char *text;
        const char *message;
        const char *code;
    };
    // The largest double is about 1.8e308 and the smallest nonzero one about 4.9e-324, so these
    // texts are valid numbers that a double cannot hold.
    static const Case cases[] = {
        {"1e999", "floating-point value too large to represent", "OVERFLOW"},
        {"-1e999", "floating-point value too large to represent", "OVERFLOW"},
        {"1e-999", "floating-point value too small to represent", "UNDERFLOW"},
    };
    for (const Case &c : cases) {
        ObjRef objPtr(Jix_NewStringObj(c.text, -1));
        double value;
        EXPECT_EQ(Jix_GetDoubleFromObj(interp, objPtr, &value), JIX_ERROR);
        EXPECT_EQ(Result(), c.message);
        // The code is a three-element list: ARITH, the kind, and the same message in braces
        // because it contains spaces.
        EXPECT_EQ(Var("errorCode"),
                  std::string("ARITH ") + c.code + " {" + c.message + "}");
        EXPECT_EQ(objPtr.get()->typePtr, nullptr);
        // Both calls give the same message, so the first one is cleared; otherwise a string call
        // that reported nothing would pass.
        Jix_ResetResult(interp);
        EXPECT_EQ(Jix_GetDouble(interp, c.text, &value), JIX_ERROR);
        EXPECT_EQ(Result(), c.message);
        Jix_ResetResult(interp);
    }
}

TEST_F(ObjDouble, SyntaxAndMessages) {
    double value = 0;
    ObjRef spaced(Jix_NewStringObj(" 2.5 ", -1));
    EXPECT_EQ(Jix_GetDoubleFromObj(interp, spaced, &value), JIX_OK);
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(spaced.get()->typePtr, Type("double"));

    /* A denormal is a number, whatever the C library flags. */
    EXPECT_EQ(Jix_GetDouble(nullptr, "1e-310", &value), JIX_OK);
    // 1e-310 lies below the smallest normal double, about 2.2e-308, but is still representable, so
    // it must be neither an error nor zero.
    EXPECT_GT(value, 0.0);

    ObjRef bad(Jix_NewStringObj("1.5x", -1));
    EXPECT_EQ(Jix_GetDoubleFromObj(interp, bad, &value), JIX_ERROR);
    EXPECT_EQ(Result(), "expected floating-point number but got \"1.5x\"");
    Jix_SetResult(interp, const_cast<char *>("old "), JIX_STATIC);
    // An empty string is not a number. Its message is appended to "old ", while the object call
    // above replaces the result.
    EXPECT_EQ(Jix_GetDouble(interp, "", &value), JIX_ERROR);
    EXPECT_EQ(Result(), "old expected floating-point number but got \"\"");
}

TEST_F(ObjDouble, IntValuesConvertThroughTheirString) {
    ObjRef objPtr(Jix_NewIntObj(3));
    double value;
    EXPECT_EQ(Jix_GetDoubleFromObj(interp, objPtr, &value), JIX_OK);
    EXPECT_EQ(value, 3.0);
    // The value no longer has the int type: asking for a double replaced the internal form with
    // the one parsed from "3".
    EXPECT_EQ(objPtr.get()->typePtr, Type("double"));
    ObjRef created(Jix_NewDoubleObj(1.5));
    EXPECT_EQ(created.get()->bytes, nullptr);
    EXPECT_EQ(Str(created), "1.5");
}

/* ---- keyword lookup and argument messages ---- */

TEST_F(ObjIndex, ExactAbbreviatedAndBadKeys) {
    // "a" is both a full entry and a prefix of "ab", so the first case shows that an exact match
    // wins over ambiguity.
    static const char *const table[] = {"a", "ab", nullptr};
    struct Case {
        const char *key;
        int flags;
        int code;
        int index;
        const char *message;
    };
    // The empty key begins every entry but is reported as bad, not ambiguous. "abc" fails because
    // a key may be shorter than an entry, not longer.
    static const Case cases[] = {
        {"a", 0, JIX_OK, 0, ""},
        {"ab", JIX_EXACT, JIX_OK, 1, ""},
        {"", 0, JIX_ERROR, 0, "bad option \"\": must be a or ab"},
        {"x", JIX_EXACT, JIX_ERROR, 0, "bad option \"x\": must be a or ab"},
        {"abc", 0, JIX_ERROR, 0, "bad option \"abc\": must be a or ab"},
    };
    for (const Case &c : cases) {
        Jix_ResetResult(interp);
        // A new value for each case, since a successful lookup stores its answer in the key.
        ObjRef key(Jix_NewStringObj(c.key, -1));
        int index = -1;
        ASSERT_EQ(
            Jix_GetIndexFromObj(interp, key, table, "option", c.flags, &index),
            c.code)
            << c.key;
        EXPECT_EQ(Result(), c.message);
        if (c.code == JIX_OK) {
            EXPECT_EQ(index, c.index);
        }
    }
    EXPECT_NE(Type("index"), nullptr);
}

TEST_F(ObjIndex, AmbiguousAndListedChoices) {
    static const char *const table[] = {"abc", "abd", "x", nullptr};
    ObjRef key(Jix_NewStringObj("ab", -1));
    int index;
    EXPECT_EQ(Jix_GetIndexFromObj(interp, key, table, "option", 0, &index),
              JIX_ERROR);
    // The wording follows the number of choices: three or more use commas and a final "or", two
    // use a plain "or", and one stands alone, as in the "mode" message below.
    EXPECT_EQ(Result(), "ambiguous option \"ab\": must be abc, abd, or x");

    Jix_ResetResult(interp);
    static const char *const one[] = {"only", nullptr};
    ObjRef bad(Jix_NewStringObj("z", -1));
    EXPECT_EQ(Jix_GetIndexFromObj(interp, bad, one, "mode", 0, &index),
              JIX_ERROR);
    EXPECT_EQ(Result(), "bad mode \"z\": must be only");

    Jix_ResetResult(interp);
    // A failed lookup appends to an existing result, so the marker stays in front of the message.
    Jix_SetResult(interp, const_cast<char *>("kept "), JIX_STATIC);
    EXPECT_EQ(Jix_GetIndexFromObj(interp, bad, table, "option", 0, &index),
              JIX_ERROR);
    EXPECT_EQ(Result(), "kept bad option \"z\": must be abc, abd, or x");
}

TEST_F(ObjIndex, CacheIsPerTable) {
    // "stop" has index 1 in both tables, so the index alone cannot show which table answered. The
    // checks on ptr1 do, as it holds the address of the table the cached index belongs to.
    static const char *const first[] = {"start", "stop", nullptr};
    static const char *const second[] = {"other", "stop", nullptr};
    ObjRef key(Jix_NewStringObj("sto", -1));
    int index;
    ASSERT_EQ(Jix_GetIndexFromObj(interp, key, first, "cmd", 0, &index),
              JIX_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(key.get()->typePtr, Type("index"));
    EXPECT_EQ(key.get()->internalRep.twoPtrValue.ptr1, first);
    ASSERT_EQ(Jix_GetIndexFromObj(interp, key, second, "cmd", 0, &index),
              JIX_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(key.get()->internalRep.twoPtrValue.ptr1, second);
    // The cache has room for one table, which is now the second one, so going back to the first
    // means a new search.
    ASSERT_EQ(Jix_GetIndexFromObj(interp, key, first, "cmd", 0, &index),
              JIX_OK);
    EXPECT_EQ(index, 1);
}

TEST_F(ObjIndex, StructTablesAndWrongNumArgs) {
    struct Entry {
        const char *name;
        int value;
    };
    static const Entry entries[] = {{"alpha", 10}, {"beta", 20}, {nullptr, 0}};
    ObjRef cmd(Jix_NewStringObj("cmd", -1));
    ObjRef sub(Jix_NewStringObj("be", -1));
    int index;
    // The entry size is the step from one name pointer to the next. The name has to be the first
    // member, and a null name ends the table.
    ASSERT_EQ(Jix_GetIndexFromObjStruct(interp, sub, entries, sizeof(Entry),
                                        "option", 0, &index),
              JIX_OK);
    EXPECT_EQ(index, 1);
    // The first call left the index form in the value; a repeated call has to give the same answer
    // from that state.
    ASSERT_EQ(Jix_GetIndexFromObjStruct(interp, sub, entries, sizeof(Entry),
                                        "option", 0, &index),
              JIX_OK);
    EXPECT_EQ(index, 1);

    // The second word was typed as "be", but it carries an index, so the message shows the full
    // keyword "beta". The first word is a plain string and is shown as it stands.
    Jix_Obj *objv[] = {cmd, sub};
    Jix_WrongNumArgs(interp, 2, objv, "value ?arg ...?");
    EXPECT_EQ(Result(), "wrong # args: should be \"cmd beta value ?arg ...?\"");
}

TEST_F(ObjIndex, WrongNumArgsForms) {
    static const char *const table[] = {"format", "scan", nullptr};
    ObjRef cmd(Jix_NewStringObj("binary", -1));
    ObjRef sub(Jix_NewStringObj("fo", -1));
    int index;
    ASSERT_EQ(Jix_GetIndexFromObj(interp, sub, table, "option", 0, &index),
              JIX_OK);
    Jix_Obj *objv[] = {cmd, sub};

    // Without a message there must be no blank after the last word.
    Jix_WrongNumArgs(interp, 2, objv, nullptr);
    EXPECT_EQ(Result(), "wrong # args: should be \"binary format\"");
    Jix_ResetResult(interp);
    // With no words the blank that separates the message stays, so the quoted part begins with a
    // space.
    Jix_WrongNumArgs(interp, 0, objv, "message");
    EXPECT_EQ(Result(), "wrong # args: should be \" message\"");
    Jix_ResetResult(interp);
    Jix_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
    EXPECT_EQ(Result(),
              "wrong # args: should be \"binary option ?arg arg ...?\"");
}

TEST_F(ObjIndex, MessagesWhenTheResultIsShared) {
    static const char *const table[] = {"a", "b", nullptr};
    ObjRef held(Jix_NewStringObj("held ", -1));
    // The interpreter and held now refer to the same value. Appending the error has to work on a
    // copy, or the text of held would change too, which the last check rules out.
    Jix_SetObjResult(interp, held);
    ObjRef key(Jix_NewStringObj("c", -1));
    int index;
    EXPECT_EQ(Jix_GetIndexFromObj(interp, key, table, "option", 0, &index),
              JIX_ERROR);
    EXPECT_EQ(Result(), "held bad option \"c\": must be a or b");
    EXPECT_EQ(Str(held), "held ");
}

TEST_F(ObjIndex, NoConversionFromText) {
    ObjRef objPtr(Jix_NewStringObj("a", -1));
    static const char *const table[] = {"a", nullptr};
    int index;
    ASSERT_EQ(Jix_GetIndexFromObj(interp, objPtr, table, "x", 0, &index),
              JIX_OK);
    // A separate value is needed: objPtr already has the index type and would be accepted
    // unchanged. Plain text names no table, so it cannot be turned into an index.
    ObjRef other(Jix_NewStringObj("a", -1));
    EXPECT_EQ(Jix_ConvertToType(interp, other, Type("index")), JIX_ERROR);
    EXPECT_EQ(
        Result(),
        "can't convert value to index except via Jix_GetIndexFromObj API");
}

/* ---- byte arrays ---- */

TEST_F(ObjByteArray, StringFormAndBack) {
    static const unsigned char data[] = {0x00, 'a', 0xFF, 0x80};
    ObjRef objPtr(Jix_NewByteArrayObj(data, 4));
    EXPECT_EQ(objPtr.get()->bytes, nullptr);
    // Each byte becomes the character with that code: 0xFF gives C3 BF, 0x80 gives C2 80, and zero
    // gives the two-byte form C0 80, so the string holds no real NUL. The literal is split because
    // 'a' is a hex digit and would be read as part of the escape before it.
    EXPECT_EQ(Str(objPtr), std::string("\xC0\x80"
                                       "a\xC3\xBF\xC2\x80"));

    ObjRef text(Jix_NewStringObj("\xC0\x80"
                                 "a\xC3\xBF\xE4\xB8\x80",
                                 -1));
    int length;
    unsigned char *bytes = Jix_GetByteArrayFromObj(text, &length);
    // Eight bytes of text are four characters, hence four array bytes. The check stops the test
    // before the array is indexed with a wrong length.
    ASSERT_EQ(length, 4);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 'a');
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0x00); /* U+4E00 keeps its low 8 bits */
    EXPECT_EQ(text.get()->typePtr, Type("bytearray"));
    // The conversion keeps the original string. Rebuilt from the bytes it would have lost U+4E00,
    // of which only the low byte is stored.
    EXPECT_EQ(Str(text), "\xC0\x80"
                         "a\xC3\xBF\xE4\xB8\x80");

    ObjRef ascii(
        Jix_NewByteArrayObj(reinterpret_cast<const unsigned char *>("abc"), 3));
    EXPECT_EQ(Str(ascii), "abc");
}

TEST_F(ObjByteArray, LengthDuplicateAndSet) {
    static const unsigned char data[] = {1, 2, 3};
    ObjRef objPtr(Jix_NewByteArrayObj(data, 3));
    // The array grows from 3 to 5 bytes. The returned pointer is used from here on, and the two
    // added bytes are written before anything reads them.
    unsigned char *bytes = Jix_SetByteArrayLength(objPtr, 5);
    bytes[3] = 4;
    bytes[4] = 5;
    int length;
    bytes = Jix_GetByteArrayFromObj(objPtr, &length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 5);
    // Shrinking must also drop the old length from the string form: only the first two bytes are
    // left in the text.
    Jix_SetByteArrayLength(objPtr, 2);
    EXPECT_EQ(Str(objPtr), "\x01\x02");

    ObjRef copy(Jix_DuplicateObj(objPtr));
    // Replacing the content of the copy must leave the original at two bytes, which shows that the
    // two do not share an array.
    Jix_SetByteArrayObj(copy, data, 3);
    EXPECT_EQ(Str(copy), "\x01\x02\x03");
    EXPECT_EQ(Str(objPtr), "\x01\x02");
}

TEST_F(ObjByteArray, SharedValuesPanic) {
    // With null data only the length is set, and this test does not read the two bytes.
    ObjRef objPtr(Jix_NewByteArrayObj(nullptr, 2));
    Jix_IncrRefCount(objPtr);
    PanicRecorder panics;
    Jix_SetByteArrayObj(objPtr, nullptr, 0);
    EXPECT_EQ(panics.last(), "Jix_SetByteArrayObj called with shared object");
    Jix_SetByteArrayLength(objPtr, 4);
    EXPECT_EQ(panics.last(),
              "Jix_SetByteArrayLength called with shared object");
    Jix_DecrRefCount(objPtr);
}

/* ---- floating-point error report ---- */

TEST_F(ObjFloatError, MessagesByErrnoAndValue) {
    struct Case {
        int error;
        double value;
        const char *message;
        const char *code;
    };
    // Under ERANGE the value picks the message: 0.0 means too small, anything else here too large.
    // With errno 0 an infinite value still counts as overflow, while NaN falls through to the
    // unknown error, whose text includes the errno number.
    const Case cases[] = {
        {EDOM, 0.0, "domain error: argument not in valid range", "DOMAIN"},
        {ERANGE, 0.0, "floating-point value too small to represent",
         "UNDERFLOW"},
        {ERANGE, 1.0, "floating-point value too large to represent",
         "OVERFLOW"},
        {0, HUGE_VAL, "floating-point value too large to represent",
         "OVERFLOW"},
        {0, NAN, "unknown floating-point error, errno = 0", "UNKNOWN"},
    };
    for (const Case &c : cases) {
        Jix_SetResult(interp, const_cast<char *>("old"), JIX_STATIC);
        // Set right before the call, after the result is stored, because a library call in between
        // could change errno.
        errno = c.error;
        JixExprFloatError(interp, c.value);
        EXPECT_EQ(Result(), c.message);
        EXPECT_EQ(Var("errorCode"),
                  std::string("ARITH ") + c.code + " {" + c.message + "}");
    }
}

} // namespace
