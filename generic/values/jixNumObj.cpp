/*
 * jixNumObj.cpp --
 *
 *	The boolean, int and double object types and the string parsers that
 *	share their rules (Jix_GetInt, JixGetLong, Jix_GetDouble,
 *	Jix_GetBoolean).
 *
 *	Integers are 32-bit two's complement on every build. The unsigned
 *	conversion is done here rather than by strtoul, whose range is that of
 *	the C long (64 bits on LP64 Linux), so that "4294967295" reads as -1 and
 *	"4294967296" overflows everywhere. Reals go through strtod, whose
 *	results agree between the C runtimes we link; only the range check is
 *	our own, so that both builds report the same overflow and underflow.
 */

#include "jixInt.h"
#include "values/jixList.h"
#include "values/jixObjInt.h"
#include "values/jixValues.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

void UpdateStringOfBoolean(Jix_Obj *objPtr);
void UpdateStringOfInt(Jix_Obj *objPtr);
void UpdateStringOfDouble(Jix_Obj *objPtr);
int SetBooleanFromAny(Jix_Interp *interp, Jix_Obj *objPtr);
int SetIntFromAny(Jix_Interp *interp, Jix_Obj *objPtr);
int SetDoubleFromAny(Jix_Interp *interp, Jix_Obj *objPtr);

const char kIntTooLarge[] = "integer value too large to represent";

/* White space as the C library's isspace sees it in the C locale. */
constexpr bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline const char *SkipSpace(const char *p) {
    while (IsSpace(static_cast<unsigned char>(*p))) {
        p++;
    }
    return p;
}

/* Value of c as a digit in bases up to 36; 36 for anything else. */
constexpr int DigitValue(unsigned char c) {
    return (c >= '0' && c <= '9')   ? c - '0'
           : (c >= 'a' && c <= 'z') ? c - 'a' + 10
           : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                                    : 36;
}

struct UnsignedScan {
    const char *end; /* first byte not consumed; the start if no digit */
    uint32_t value;
    bool overflow; /* the magnitude exceeds 32 bits */
};

/*
 * strtoul in base 0 with a 32-bit unsigned long: white space, an optional
 * sign of its own (a minus negates modulo 2^32), then "0x" hexadecimal,
 * "0" octal or decimal digits.
 */
UnsignedScan ScanUnsigned(const char *start) {
    const char *p = SkipSpace(start);
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = (*p == '-');
        p++;
    }
    int base = 10;
    if (p[0] == '0') {
        base = 8;
        if ((p[1] == 'x' || p[1] == 'X') &&
            DigitValue(static_cast<unsigned char>(p[2])) < 16) {
            base = 16;
            p += 2;
        }
    }
    const char *digits = p;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (int d; (d = DigitValue(static_cast<unsigned char>(*p))) < base; p++) {
        if (!overflow) {
            magnitude = magnitude * static_cast<unsigned>(base) +
                        static_cast<unsigned>(d);
            overflow = magnitude > 0xFFFFFFFFull;
        }
    }
    if (p == digits) {
        return {start, 0, false};
    }
    auto value = static_cast<uint32_t>(magnitude);
    return {p, negative ? 0u - value : value, overflow};
}

enum class Parse { Ok, Bad, Overflow };

/*
 * The integer rules: white space, an optional sign, the unsigned conversion
 * (stored as signed), trailing white space. `end` is where the text must
 * stop: the value's length for objects, the NUL for strings.
 */
/* Plain decimal text of one to nine digits, the commonest case: it can
 * neither overflow nor be octal, so the digits are all there is to read. */
inline bool ParseShortDecimal(const char *string, const char *end,
                              long *valuePtr) {
    const bool negative = string < end && *string == '-';
    const char *digits = string + (negative ? 1 : 0);
    const ptrdiff_t count = end - digits;
    if (count < 1 || count > 9 || (digits[0] == '0' && count > 1)) {
        return false;
    }
    long value = 0;
    for (const char *p = digits; p < end; p++) {
        const unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
        if (d > 9) {
            return false;
        }
        value = value * 10 + static_cast<long>(d);
    }
    *valuePtr = negative ? -value : value;
    return true;
}

Parse ParseInteger(const char *string, const char *end, long *valuePtr) {
    if (ParseShortDecimal(string, end, valuePtr)) {
        return Parse::Ok;
    }
    const char *p = SkipSpace(string);
    bool negate = false;
    if (*p == '-') {
        negate = true;
        p++;
    } else if (*p == '+') {
        p++;
    }
    UnsignedScan scan = ScanUnsigned(p);
    if (scan.end == p) {
        return Parse::Bad;
    }
    if (scan.overflow) {
        return Parse::Overflow;
    }
    if (SkipSpace(scan.end) != end) {
        return Parse::Bad;
    }
    uint32_t value = negate ? 0u - scan.value : scan.value;
    *valuePtr = static_cast<long>(static_cast<int32_t>(value));
    return Parse::Ok;
}

/*
 * The real rules. A range error is reported only when the C library says
 * so and the result shows it (infinite or zero); a denormal result that
 * some libraries flag is accepted as the number it is. Booleans read reals
 * without the range check.
 */
Parse ParseReal(const char *string, const char *end, double *valuePtr,
                bool checkRange = true) {
    char *stop;
    errno = 0;
    double value = strtod(string, &stop);
    if (stop == string) {
        return Parse::Bad;
    }
    if (checkRange && errno == ERANGE && (value == 0.0 || isinf(value))) {
        *valuePtr = value;
        return Parse::Overflow;
    }
    if (SkipSpace(stop) != end) {
        return Parse::Bad;
    }
    *valuePtr = value;
    return Parse::Ok;
}

void ReportRangeError(Jix_Interp *interp, double value) {
    errno = ERANGE;
    JixExprFloatError(interp, value);
}

/* "expected <what> but got "<first 50 bytes>"" as the whole result. */
void SetExpectedMessage(Jix_Interp *interp, const char *what,
                        const char *string) {
    char message[160];
    snprintf(message, sizeof(message), "expected %s but got \"%.50s\"", what,
             string);
    Jix_ResetResult(interp);
    Jix_AppendToObj(Jix_GetObjResult(interp), message, -1);
}

/* The same message, appended, quoting the whole string. */
void AppendExpectedMessage(Jix_Interp *interp, const char *what,
                           const char *string) {
    Jix_AppendResult(interp, "expected ", what, " but got \"", string, "\"",
                     static_cast<char *>(nullptr));
}

void SetIntOverflow(Jix_Interp *interp, bool replaceStatic) {
    if (replaceStatic) {
        Jix_SetResult(interp, const_cast<char *>(kIntTooLarge), JIX_STATIC);
    } else {
        Jix_ResetResult(interp);
        Jix_AppendToObj(Jix_GetObjResult(interp), kIntTooLarge, -1);
    }
    Jix_SetErrorCode(interp, "ARITH", "IOVERFLOW", kIntTooLarge,
                     static_cast<char *>(nullptr));
}

/* ------------------------------------------------------------------------
 * Booleans.
 */

constexpr int kNotKeyword = -1;
constexpr int kBadBoolean = -2;
constexpr int kBoolCopy = 9;

/*
 * Judges lowered text by its first character against the keywords. The
 * limit is the length of the whole input, so only a prefix of a keyword
 * as long as the input matches. Returns 0 or 1, kBadBoolean for a word
 * that starts like "on"/"off" but is neither, else kNotKeyword.
 */
int MatchBooleanWord(const char *lower, size_t limit) {
    if (strcmp(lower, "0") == 0) {
        return 0;
    }
    if (strcmp(lower, "1") == 0) {
        return 1;
    }
    struct Keyword {
        const char *word;
        int value;
    };
    static constexpr Keyword keywords[] = {
        {"yes", 1}, {"no", 0}, {"true", 1}, {"false", 0}};
    for (const Keyword &k : keywords) {
        if (lower[0] == k.word[0] && strncmp(lower, k.word, limit) == 0) {
            return k.value;
        }
    }
    if (lower[0] == 'o' && limit >= 2) {
        if (strncmp(lower, "on", limit) == 0) {
            return 1;
        }
        if (strncmp(lower, "off", limit) == 0) {
            return 0;
        }
        return kBadBoolean;
    }
    return kNotKeyword;
}

int SetBooleanFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    char lower[kBoolCopy + 1];
    int n = length < kBoolCopy ? length : kBoolCopy;
    int value = kBadBoolean;
    int i;
    for (i = 0; i < n; i++) {
        auto c = static_cast<unsigned char>(string[i]);
        if (c & 0x80) {
            break;
        }
        lower[i] = Jix_UniCharIsUpper(c)
                       ? static_cast<char>(Jix_UniCharToLower(c))
                       : static_cast<char>(c);
    }
    if (i == n) {
        lower[n] = '\0';
        value = MatchBooleanWord(lower, static_cast<size_t>(length));
        if (value == kNotKeyword) {
            double number;
            value =
                ParseReal(string, string + length, &number, false) == Parse::Ok
                    ? (number != 0.0)
                    : kBadBoolean;
        }
    }
    if (value == kBadBoolean) {
        if (interp != nullptr) {
            SetExpectedMessage(interp, "boolean value", string);
        }
        return JIX_ERROR;
    }
    JixFreeIntRep(objPtr);
    objPtr->internalRep.longValue = value;
    objPtr->typePtr = &jixBooleanType;
    return JIX_OK;
}

void UpdateStringOfBoolean(Jix_Obj *objPtr) {
    char *s = Jix_Alloc(2);
    s[0] = objPtr->internalRep.longValue != 0 ? '1' : '0';
    s[1] = '\0';
    objPtr->bytes = s;
    objPtr->length = 1;
}

/* ------------------------------------------------------------------------
 * Integers.
 */

int SetIntFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    long value;
    switch (ParseInteger(string, string + length, &value)) {
    case Parse::Ok:
        break;
    case Parse::Overflow:
        if (interp != nullptr) {
            SetIntOverflow(interp, false);
        }
        return JIX_ERROR;
    case Parse::Bad:
        if (interp != nullptr) {
            SetExpectedMessage(interp, "integer", string);
        }
        return JIX_ERROR;
    }
    JixFreeIntRep(objPtr);
    objPtr->internalRep.longValue = value;
    objPtr->typePtr = &jixIntType;
    return JIX_OK;
}

void SetStringCopy(Jix_Obj *objPtr, const char *text, int length) {
    char *s = Jix_Alloc(static_cast<unsigned>(length) + 1);
    memcpy(s, text, static_cast<size_t>(length) + 1);
    objPtr->bytes = s;
    objPtr->length = length;
}

void UpdateStringOfInt(Jix_Obj *objPtr) {
    char buffer[JIX_INTEGER_SPACE];
    int length = JixFormatInt(buffer, objPtr->internalRep.longValue);
    SetStringCopy(objPtr, buffer, length);
}

/* ------------------------------------------------------------------------
 * Reals.
 */

int SetDoubleFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    double value;
    switch (ParseReal(string, string + length, &value)) {
    case Parse::Ok:
        break;
    case Parse::Overflow:
        if (interp != nullptr) {
            ReportRangeError(interp, value);
        }
        return JIX_ERROR;
    case Parse::Bad:
        if (interp != nullptr) {
            SetExpectedMessage(interp, "floating-point number", string);
        }
        return JIX_ERROR;
    }
    JixFreeIntRep(objPtr);
    objPtr->internalRep.doubleValue = value;
    objPtr->typePtr = &jixDoubleType;
    return JIX_OK;
}

void UpdateStringOfDouble(Jix_Obj *objPtr) {
    char buffer[JIX_DOUBLE_SPACE];
    Jix_PrintDouble(nullptr, objPtr->internalRep.doubleValue, buffer);
    SetStringCopy(objPtr, buffer, static_cast<int>(strlen(buffer)));
}

/* Gives an unshared value a new number as its only representation. */
bool SetNumber(Jix_Obj *objPtr, const char *who, Jix_ObjType *typePtr) {
    if (Jix_IsShared(objPtr)) {
        Jix_Panic("%s called with shared object", who);
        return false;
    }
    JixFreeIntRep(objPtr);
    Jix_InvalidateStringRep(objPtr);
    objPtr->typePtr = typePtr;
    return true;
}

Jix_Obj *NewNumber(Jix_ObjType *typePtr) {
    Jix_Obj *objPtr = Jix_NewObj();
    objPtr->bytes = nullptr;
    objPtr->typePtr = typePtr;
    return objPtr;
}

} // namespace

extern "C" {

const char *JixScanUnsigned(const char *string, int *overflowPtr) {
    UnsignedScan scan = ScanUnsigned(string);
    *overflowPtr = scan.overflow ? 1 : 0;
    return scan.end;
}

/* Numbers own nothing beyond the cell: no free or duplicate procedures. */
Jix_ObjType jixBooleanType = {"boolean", nullptr, nullptr,
                              UpdateStringOfBoolean, SetBooleanFromAny};
Jix_ObjType jixIntType = {"int", nullptr, nullptr, UpdateStringOfInt,
                          SetIntFromAny};
Jix_ObjType jixDoubleType = {"double", nullptr, nullptr, UpdateStringOfDouble,
                             SetDoubleFromAny};

/* ---- booleans ---- */

Jix_Obj *Jix_NewBooleanObj(int boolValue) {
    Jix_Obj *objPtr = NewNumber(&jixBooleanType);
    objPtr->internalRep.longValue = boolValue != 0;
    return objPtr;
}

Jix_Obj *Jix_DbNewBooleanObj(int boolValue, const char *file, int line) {
    return Jix_NewBooleanObj(boolValue);
}

void Jix_SetBooleanObj(Jix_Obj *objPtr, int boolValue) {
    if (SetNumber(objPtr, "Jix_SetBooleanObj", &jixBooleanType)) {
        objPtr->internalRep.longValue = boolValue != 0;
    }
}

/* Always judged by the string, whatever the current type. */
int Jix_GetBooleanFromObj(Jix_Interp *interp, Jix_Obj *objPtr, int *boolPtr) {
    if (SetBooleanFromAny(interp, objPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    *boolPtr = static_cast<int>(objPtr->internalRep.longValue);
    return JIX_OK;
}

/* ---- integers ---- */

Jix_Obj *Jix_NewIntObj(int intValue) {
    Jix_Obj *objPtr = NewNumber(&jixIntType);
    objPtr->internalRep.longValue = intValue;
    return objPtr;
}

Jix_Obj *Jix_NewLongObj(long longValue) {
    Jix_Obj *objPtr = NewNumber(&jixIntType);
    objPtr->internalRep.longValue = JixWrap32(longValue);
    return objPtr;
}

Jix_Obj *Jix_DbNewLongObj(long longValue, const char *file, int line) {
    return Jix_NewLongObj(longValue);
}

void Jix_SetIntObj(Jix_Obj *objPtr, int intValue) {
    if (SetNumber(objPtr, "Jix_SetIntObj", &jixIntType)) {
        objPtr->internalRep.longValue = intValue;
    }
}

void Jix_SetLongObj(Jix_Obj *objPtr, long longValue) {
    if (SetNumber(objPtr, "Jix_SetLongObj", &jixIntType)) {
        objPtr->internalRep.longValue = JixWrap32(longValue);
    }
}

int Jix_GetIntFromObj(Jix_Interp *interp, Jix_Obj *objPtr, int *intPtr) {
    if (objPtr->typePtr != &jixIntType &&
        SetIntFromAny(interp, objPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    *intPtr = static_cast<int>(objPtr->internalRep.longValue);
    return JIX_OK;
}

int Jix_GetLongFromObj(Jix_Interp *interp, Jix_Obj *objPtr, long *longPtr) {
    if (objPtr->typePtr != &jixIntType &&
        SetIntFromAny(interp, objPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    *longPtr = objPtr->internalRep.longValue;
    return JIX_OK;
}

/* ---- reals ---- */

Jix_Obj *Jix_NewDoubleObj(double doubleValue) {
    Jix_Obj *objPtr = NewNumber(&jixDoubleType);
    objPtr->internalRep.doubleValue = doubleValue;
    return objPtr;
}

Jix_Obj *Jix_DbNewDoubleObj(double doubleValue, const char *file, int line) {
    return Jix_NewDoubleObj(doubleValue);
}

void Jix_SetDoubleObj(Jix_Obj *objPtr, double doubleValue) {
    if (SetNumber(objPtr, "Jix_SetDoubleObj", &jixDoubleType)) {
        objPtr->internalRep.doubleValue = doubleValue;
    }
}

int Jix_GetDoubleFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                         double *doublePtr) {
    if (objPtr->typePtr != &jixDoubleType &&
        SetDoubleFromAny(interp, objPtr) != JIX_OK) {
        return JIX_ERROR;
    }
    *doublePtr = objPtr->internalRep.doubleValue;
    return JIX_OK;
}

/* ---- string parsers ---- */

int JixGetLong(Jix_Interp *interp, const char *string, long *longPtr) {
    const char *end = string + strlen(string);
    switch (ParseInteger(string, end, longPtr)) {
    case Parse::Ok:
        return JIX_OK;
    case Parse::Overflow:
        if (interp != nullptr) {
            SetIntOverflow(interp, true);
        }
        return JIX_ERROR;
    case Parse::Bad:
        break;
    }
    if (interp != nullptr) {
        AppendExpectedMessage(interp, "integer", string);
    }
    return JIX_ERROR;
}

int Jix_GetInt(Jix_Interp *interp, const char *string, int *intPtr) {
    long value;
    if (JixGetLong(interp, string, &value) != JIX_OK) {
        return JIX_ERROR;
    }
    *intPtr = static_cast<int>(value);
    return JIX_OK;
}

int Jix_GetDouble(Jix_Interp *interp, const char *string, double *doublePtr) {
    const char *end = string + strlen(string);
    double value;
    switch (ParseReal(string, end, &value)) {
    case Parse::Ok:
        *doublePtr = value;
        return JIX_OK;
    case Parse::Overflow:
        if (interp != nullptr) {
            ReportRangeError(interp, value);
        }
        return JIX_ERROR;
    case Parse::Bad:
        break;
    }
    if (interp != nullptr) {
        AppendExpectedMessage(interp, "floating-point number", string);
    }
    return JIX_ERROR;
}

/* Keywords only: no numbers but "0" and "1", no white space. */
int Jix_GetBoolean(Jix_Interp *interp, const char *string, int *boolPtr) {
    char lower[kBoolCopy + 1];
    int n = 0;
    for (; n < kBoolCopy && string[n] != '\0'; n++) {
        char c = string[n];
        lower[n] =
            (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lower[n] = '\0';
    int value = MatchBooleanWord(lower, static_cast<size_t>(n));
    if (value >= 0) {
        *boolPtr = value;
        return JIX_OK;
    }
    if (interp != nullptr) {
        AppendExpectedMessage(interp, "boolean value", string);
    }
    return JIX_ERROR;
}

} // extern "C"
