/*
 * jixStringIs.cpp --
 *
 *	`string is class ?-strict? ?-failindex var? str`: one table row per
 *	class, each a test that answers whether the text belongs to the class
 *	and, when it does not, where it fails. Character classes use the
 *	Unicode predicates of the text layer, character by character; the
 *	number classes follow the core's own number parsers (32-bit integers
 *	on every build), so that a value the test accepts is a value the rest
 *	of the system reads as that kind of number.
 */

#include "commands/jixTextCmdsInt.h"
#include "values/jixList.h"
#include "values/jixValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

using jixtext::DecodeChar;
using jixtext::MatchesOption;

namespace {

/* A class test: true when the (non-empty) text belongs to the class. */
using ClassTest = bool (*)(Jix_Obj *objPtr, const char *bytes, int length,
                           int *failPtr);

/* White space as the number parsers see it (the C locale's isspace). */
constexpr bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char *SkipSpace(const char *p, const char *end) {
    while (p < end && IsSpace(static_cast<unsigned char>(*p))) {
        p++;
    }
    return p;
}

/* Every character satisfies the predicate; else the first that does not. */
template <int (*Predicate)(int)>
bool AllChars(Jix_Obj *, const char *bytes, int length, int *failPtr) {
    const char *end = bytes + length;
    int index = 0;
    for (const char *p = bytes; p < end; index++) {
        Jix_UniChar ch;
        p += DecodeChar(p, end, &ch);
        if (!Predicate(ch)) {
            *failPtr = index;
            return false;
        }
    }
    return true;
}

/* Every byte satisfies the test; the bytes before a failure are ASCII. */
template <bool (*Test)(unsigned char)>
bool AllBytes(Jix_Obj *, const char *bytes, int length, int *failPtr) {
    for (int i = 0; i < length; i++) {
        if (!Test(static_cast<unsigned char>(bytes[i]))) {
            *failPtr = i;
            return false;
        }
    }
    return true;
}

bool IsAsciiByte(unsigned char c) { return c < 0x80; }

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
           (c >= 'A' && c <= 'F');
}

/* Which boolean values pass: any, only true ones, only false ones. */
enum class Want { kAny, kTrue, kFalse };

template <Want kWant>
bool IsBoolean(Jix_Obj *objPtr, const char *bytes, int length, int *failPtr) {
    int value;
    if (objPtr->typePtr == &jixBooleanType) {
        value = objPtr->internalRep.longValue != 0;
    } else if (memchr(bytes, '\0', static_cast<size_t>(length)) != nullptr ||
               Jix_GetBoolean(nullptr, bytes, &value) != JIX_OK) {
        *failPtr = 0;
        return false;
    }
    if ((kWant == Want::kTrue && !value) || (kWant == Want::kFalse && value)) {
        *failPtr = 0;
        return false;
    }
    return true;
}

bool IsInteger(Jix_Obj *objPtr, const char *bytes, int length, int *failPtr) {
    int value;
    if (objPtr->typePtr == &jixIntType ||
        Jix_GetIntFromObj(nullptr, objPtr, &value) == JIX_OK) {
        return true;
    }
    const char *end = bytes + length;
    if (!JixLooksLikeInt(bytes, length)) {
        *failPtr = 0;
        return false;
    }
    int overflow;
    const char *stop = JixScanUnsigned(bytes, &overflow);
    *failPtr = overflow ? -1 : static_cast<int>(SkipSpace(stop, end) - bytes);
    return false;
}

bool IsDouble(Jix_Obj *objPtr, const char *bytes, int length, int *failPtr) {
    if (objPtr->typePtr == &jixDoubleType || objPtr->typePtr == &jixIntType) {
        return true;
    }
    const char *end = bytes + length;
    if (JixLooksLikeInt(bytes, length)) {
        int overflow;
        if (JixScanUnsigned(bytes, &overflow) == end) {
            if (overflow) {
                *failPtr = -1;
                return false;
            }
            return true;
        }
    }
    /*
     * As the real parser: a range error counts only when the value shows
     * it, so that denormals read the same under every C library.
     */
    char *stop;
    errno = 0;
    double value = strtod(bytes, &stop);
    if (stop == bytes) {
        *failPtr = 0;
        return false;
    }
    if (errno == ERANGE && (value == 0.0 || std::isinf(value))) {
        *failPtr = -1;
        return false;
    }
    const char *rest = SkipSpace(stop, end);
    if (rest != end) {
        *failPtr = static_cast<int>(rest - bytes);
        return false;
    }
    return true;
}

struct CharClass {
    const char *name;
    ClassTest test;
};

constexpr CharClass kClasses[] = {
    {"alnum", AllChars<Jix_UniCharIsAlnum>},
    {"alpha", AllChars<Jix_UniCharIsAlpha>},
    {"ascii", AllBytes<IsAsciiByte>},
    {"control", AllChars<Jix_UniCharIsControl>},
    {"boolean", IsBoolean<Want::kAny>},
    {"digit", AllChars<Jix_UniCharIsDigit>},
    {"double", IsDouble},
    {"false", IsBoolean<Want::kFalse>},
    {"graph", AllChars<Jix_UniCharIsGraph>},
    {"integer", IsInteger},
    {"lower", AllChars<Jix_UniCharIsLower>},
    {"print", AllChars<Jix_UniCharIsPrint>},
    {"punct", AllChars<Jix_UniCharIsPunct>},
    {"space", AllChars<Jix_UniCharIsSpace>},
    {"true", IsBoolean<Want::kTrue>},
    {"upper", AllChars<Jix_UniCharIsUpper>},
    {"wordchar", AllChars<Jix_UniCharIsWordChar>},
    {"xdigit", AllBytes<IsHexDigit>},
    {nullptr, nullptr},
};

constexpr char kIsUsage[] = "class ?-strict? ?-failindex var? str";
constexpr char kIsOptionsUsage[] = "?-strict? ?-failindex var? str";

} // namespace

namespace jixtext {

int StringIs(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 4) {
        Jix_WrongNumArgs(interp, 2, objv, kIsUsage);
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObjStruct(interp, objv[2], kClasses,
                                  static_cast<int>(sizeof(CharClass)), "class",
                                  0, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    bool strict = false;
    Jix_Obj *failVarPtr = nullptr;
    for (int i = 3; i < objc - 1; i++) {
        if (MatchesOption(objv[i], "-strict")) {
            strict = true;
        } else if (MatchesOption(objv[i], "-failindex")) {
            if (i + 1 >= objc - 1) {
                Jix_WrongNumArgs(interp, 3, objv, kIsOptionsUsage);
                return JIX_ERROR;
            }
            failVarPtr = objv[++i];
        } else {
            SetResultText(interp, "bad option \"", Jix_GetString(objv[i]),
                          "\": must be -strict or -failindex");
            return JIX_ERROR;
        }
    }
    Jix_Obj *objPtr = objv[objc - 1];
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    int failIndex = 0;
    const bool result =
        length == 0 ? !strict : kClasses[index].test(objPtr, bytes, length, &failIndex);
    if (!result && failVarPtr != nullptr &&
        Jix_ObjSetVar2(interp, failVarPtr, nullptr, Jix_NewIntObj(failIndex),
                       JIX_LEAVE_ERR_MSG) == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, Jix_NewIntObj(result ? 1 : 0));
    return JIX_OK;
}

} // namespace jixtext
