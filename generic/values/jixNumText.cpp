/*
 * jixNumText.cpp --
 *
 *	Numbers as text: the string form of reals under the process-wide
 *	precision (the jix_precision variable), printf-style real conversions
 *	for the rest of the core, the decimal form of integers, the quick
 *	"does this read as an integer" test, and list and string indexes
 *	written as integers or as end / end-N.
 *
 *	Reals are converted by std::to_chars, which is correctly rounded and
 *	independent of locale and C library; the %e/%f/%g rules around it
 *	(choice of style, trailing zeros, signs, padding) are done here. That
 *	keeps the text identical on the native build and on 32-bit Windows,
 *	and in the style of the Windows C runtime: at least three exponent
 *	digits. Infinities and not-a-number have one spelling everywhere.
 */

#include "jixInt.h"
#include "values/jixList.h"
#include "values/jixNumText.h"
#include "values/jixValues.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

/*
 * Past this many digits after the point (or after the first digit, in
 * scientific style) every decimal digit of a double is 0: the longest
 * exact expansion, of the smallest subnormal, has 1074 fraction digits.
 * Longer precisions are produced as this many digits plus zeros, which
 * keeps the scratch buffer bounded whatever precision is asked for.
 */
constexpr int kMaxDigits = 1100;
constexpr int kScratchSize = 1 + 309 + 1 + kMaxDigits + 16;

constexpr int kDefaultPrecision = 6;
constexpr int kMinPrecision = 1;
constexpr int kMaxPrecision = 17;
constexpr int kMinExpDigits = 3;

const char kInfText[] = "Inf";
const char kNanText[] = "NaN";
const char kBadPrecision[] = "improper value for precision";

/* Process-wide precision of reals as text. */
int precision = 12;
char precisionString[JIX_INTEGER_SPACE] = "12";

/* White space as the C library sees it in the "C" locale. */
constexpr bool IsSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/* ------------------------------------------------------------------------
 * Real conversions.
 */

/* A converted number before padding: sign, digits with any point, zeros
 * beyond what to_chars produced, and the exponent suffix. */
struct NumberParts {
    char sign = 0;
    const char *body = nullptr;
    int bodyLen = 0;
    long long zeros = 0;
    char exp[8] = {};
    int expLen = 0;
    bool finite = true;
};

/* Writes into a caller's buffer of fixed size, counting what would not
 * fit, as snprintf does. */
class BoundedOut {
  public:
    BoundedOut(char *buf, int size) : buf_(buf), size_(size) {}
    void Put(const char *s, long long n) {
        for (long long i = 0; i < n; i++) {
            PutChar(s[i]);
        }
    }
    void Fill(char c, long long n) {
        long long room = Room();
        for (long long i = 0; i < n && i < room; i++) {
            buf_[pos_ + i] = c;
        }
        pos_ += n;
    }
    void PutChar(char c) {
        if (Room() > 0) {
            buf_[pos_] = c;
        }
        pos_++;
    }
    long long Finish() {
        if (size_ > 0) {
            buf_[pos_ < size_ ? pos_ : size_ - 1] = '\0';
        }
        return pos_;
    }

  private:
    long long Room() const {
        long long room = (long long)size_ - 1 - pos_;
        return room > 0 ? room : 0;
    }
    char *buf_;
    int size_;
    long long pos_ = 0;
};

/* Splits to_chars' scientific text "d.ddde+XX" at the 'e'; returns the
 * decimal exponent and the length of the mantissa. */
int SplitExponent(const char *text, int len, int *mantissaLenPtr) {
    int e = 0;
    while (e < len && text[e] != 'e') {
        e++;
    }
    *mantissaLenPtr = e;
    if (e + 1 >= len) {
        return 0;
    }
    int exponent = 0;
    std::from_chars(text + e + 1 + (text[e + 1] == '+'), text + len, exponent);
    return exponent;
}

/* The Windows runtime style: "e+020", "E-007". */
void SetExponent(NumberParts *parts, int exponent, bool upper) {
    char *p = parts->exp;
    *p++ = upper ? 'E' : 'e';
    *p++ = exponent < 0 ? '-' : '+';
    unsigned magnitude = exponent < 0 ? 0u - (unsigned)exponent
                                      : (unsigned)exponent;
    char digits[12];
    auto r = std::to_chars(digits, digits + sizeof(digits), magnitude);
    int n = (int)(r.ptr - digits);
    for (int i = n; i < kMinExpDigits; i++) {
        *p++ = '0';
    }
    for (int i = 0; i < n; i++) {
        *p++ = digits[i];
    }
    parts->expLen = (int)(p - parts->exp);
}

int ToChars(char *scratch, double magnitude, std::chars_format style,
            int digits) {
    auto r = std::to_chars(scratch, scratch + kScratchSize, magnitude, style,
                           digits);
    return (int)(r.ptr - scratch);
}

bool HasPoint(const char *text, int len) {
    return std::string_view(text, (size_t)len).find('.') !=
           std::string_view::npos;
}

void StripTrailingZeros(NumberParts *parts) {
    if (!HasPoint(parts->body, parts->bodyLen)) {
        return;
    }
    while (parts->body[parts->bodyLen - 1] == '0') {
        parts->bodyLen--;
    }
    if (parts->body[parts->bodyLen - 1] == '.') {
        parts->bodyLen--;
    }
    parts->zeros = 0;
}

/* %e: digits after the first, then the exponent. */
void ConvertE(NumberParts *parts, char *scratch, double magnitude, int prec,
              bool alt, bool upper) {
    int digits = prec < kMaxDigits ? prec : kMaxDigits;
    int len = ToChars(scratch, magnitude, std::chars_format::scientific,
                      digits);
    int mantissaLen;
    int exponent = SplitExponent(scratch, len, &mantissaLen);
    if (alt && prec == 0) {
        scratch[mantissaLen++] = '.';
    }
    parts->body = scratch;
    parts->bodyLen = mantissaLen;
    parts->zeros = (long long)prec - digits;
    SetExponent(parts, exponent, upper);
}

/* %f: digits after the point. */
void ConvertF(NumberParts *parts, char *scratch, double magnitude, int prec,
              bool alt) {
    int digits = prec < kMaxDigits ? prec : kMaxDigits;
    int len = ToChars(scratch, magnitude, std::chars_format::fixed, digits);
    if (alt && prec == 0) {
        scratch[len++] = '.';
    }
    parts->body = scratch;
    parts->bodyLen = len;
    parts->zeros = (long long)prec - digits;
}

/*
 * %g: with P significant digits and X the exponent the value has when
 * rounded to P digits, fixed style with P-1-X decimals when P > X >= -4,
 * else scientific with P-1; trailing zeros and a bare point go unless '#'.
 */
void ConvertG(NumberParts *parts, char *scratch, double magnitude, int prec,
              bool alt, bool upper) {
    if (prec == 0) {
        prec = 1;
    }
    if (!alt && prec <= kMaxDigits) {
        /* to_chars' general style is %g already, but for the exponent. */
        int len = ToChars(scratch, magnitude, std::chars_format::general,
                          prec);
        int mantissaLen;
        int exponent = SplitExponent(scratch, len, &mantissaLen);
        parts->body = scratch;
        parts->bodyLen = mantissaLen;
        if (mantissaLen < len) {
            SetExponent(parts, exponent, upper);
        }
        return;
    }
    int digits = prec - 1 < kMaxDigits ? prec - 1 : kMaxDigits;
    int len = ToChars(scratch, magnitude, std::chars_format::scientific,
                      digits);
    int mantissaLen;
    int exponent = SplitExponent(scratch, len, &mantissaLen);
    if (prec > exponent && exponent >= -4) {
        ConvertF(parts, scratch, magnitude, prec - 1 - exponent, false);
    } else {
        parts->body = scratch;
        parts->bodyLen = mantissaLen;
        parts->zeros = (long long)(prec - 1) - digits;
        SetExponent(parts, exponent, upper);
    }
    if (!alt) {
        StripTrailingZeros(parts);
    } else if (!HasPoint(parts->body, parts->bodyLen)) {
        /* The body starts the scratch text; any exponent is copied out. */
        scratch[parts->bodyLen++] = '.';
    }
}

void ConvertNonFinite(NumberParts *parts, double value) {
    parts->finite = false;
    if (std::isnan(value)) {
        parts->body = kNanText;
        parts->bodyLen = (int)sizeof(kNanText) - 1;
    } else {
        parts->body = kInfText;
        parts->bodyLen = (int)sizeof(kInfText) - 1;
    }
}

long long Emit(char *buf, int bufSize, const NumberParts &parts, int width,
               int flags) {
    long long len = (parts.sign ? 1 : 0) + parts.bodyLen + parts.zeros +
                    parts.expLen;
    long long pad = width > len ? width - len : 0;
    bool left = (flags & JIX_FMT_LEFT) != 0;
    bool zeroPad = !left && (flags & JIX_FMT_ZERO) && parts.finite;
    BoundedOut out(buf, bufSize);

    if (!left && !zeroPad) {
        out.Fill(' ', pad);
    }
    if (parts.sign) {
        out.PutChar(parts.sign);
    }
    if (zeroPad) {
        out.Fill('0', pad);
    }
    out.Put(parts.body, parts.bodyLen);
    out.Fill('0', parts.zeros);
    out.Put(parts.exp, parts.expLen);
    if (left) {
        out.Fill(' ', pad);
    }
    return out.Finish();
}

/* ------------------------------------------------------------------------
 * Indexes.
 */

/* Appends the bad-index message to the object result, which may first
 * have to be made unshared. */
void AppendBadIndex(Jix_Interp *interp, const char *bytes, int length) {
    if (interp == nullptr) {
        return;
    }
    Jix_Obj *resultPtr = Jix_GetObjResult(interp);
    if (Jix_IsShared(resultPtr)) {
        resultPtr = Jix_DuplicateObj(resultPtr);
        Jix_SetObjResult(interp, resultPtr);
    }
    Jix_AppendToObj(resultPtr, "bad index \"", -1);
    Jix_AppendToObj(resultPtr, bytes, length);
    Jix_AppendToObj(resultPtr, "\": must be integer or end?-integer?", -1);
}

/* strtoul in base 10 as a 32-bit C library does it: white space, a sign
 * (a minus negates modulo 2^32), digits, and the largest value on
 * overflow. Sets *endPtr past what was converted. */
uint32_t StrToUl32(const char *text, const char **endPtr) {
    const unsigned char *p = (const unsigned char *)text;
    while (IsSpace(*p)) {
        p++;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        p++;
    }
    if (!IsDigit(*p)) {
        *endPtr = text;
        return 0;
    }
    uint32_t value = 0;
    bool overflow = false;
    for (; IsDigit(*p); p++) {
        uint32_t digit = *p - '0';
        if (value > (UINT32_MAX - digit) / 10) {
            overflow = true;
        } else {
            value = value * 10 + digit;
        }
    }
    *endPtr = (const char *)p;
    if (overflow) {
        return UINT32_MAX;
    }
    return negative ? 0u - value : value;
}

} // namespace

extern "C" {

int JixFormatDouble(char *buf, int bufSize, double value, int width,
                    int prec, int conv, int flags) {
    char scratch[kScratchSize];
    NumberParts parts;
    bool alt = (flags & JIX_FMT_ALT) != 0;
    bool upper = (conv == 'E' || conv == 'G');

    /* Not-a-number has one spelling: its sign bit is not shown. */
    if (std::signbit(value) && !std::isnan(value)) {
        parts.sign = '-';
    } else if (flags & JIX_FMT_PLUS) {
        parts.sign = '+';
    } else if (flags & JIX_FMT_SPACE) {
        parts.sign = ' ';
    }
    if (prec < 0) {
        prec = kDefaultPrecision;
    }
    double magnitude = std::fabs(value);
    if (!std::isfinite(value)) {
        ConvertNonFinite(&parts, value);
    } else if (conv == 'e' || conv == 'E') {
        ConvertE(&parts, scratch, magnitude, prec, alt, upper);
    } else if (conv == 'f') {
        ConvertF(&parts, scratch, magnitude, prec, alt);
    } else {
        ConvertG(&parts, scratch, magnitude, prec, alt, upper);
    }
    long long len = Emit(buf, bufSize, parts, width, flags);
    return len > INT_MAX ? INT_MAX : (int)len;
}

/*
 * A real's text must not read as an integer: "1" becomes "1.0". Texts with
 * a point, an exponent or letters (Inf, NaN) already read as reals.
 */
void Jix_PrintDouble(Jix_Interp *, double value, char *dst) {
    int len = JixFormatDouble(dst, JIX_DOUBLE_SPACE, value, 0, precision,
                              'g', 0);
    if (len + 3 > JIX_DOUBLE_SPACE) {
        return;
    }
    for (const char *p = dst; *p != '\0'; p++) {
        if (*p == '.' || IsLetter((unsigned char)*p)) {
            return;
        }
    }
    dst[len] = '.';
    dst[len + 1] = '0';
    dst[len + 2] = '\0';
}

const char *JixGetPrecisionString(void) { return precisionString; }

const char *JixSetPrecision(const char *value) {
    const char *end;
    uint32_t prec = StrToUl32(value != nullptr ? value : "", &end);
    if (*end != '\0' || prec < (uint32_t)kMinPrecision ||
        prec > (uint32_t)kMaxPrecision) {
        return kBadPrecision;
    }
    precision = (int)prec;
    JixFormatInt(precisionString, (long)prec);
    return nullptr;
}

int JixFormatInt(char *buffer, long n) {
    /* Two digits per division: "00" .. "99". */
    static constexpr char kDigitPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233"
        "34353637383940414243444546474849505152535455565758596061626364656667"
        "6869707172737475767778798081828384858687888990919293949596979899";
    /* The magnitude in unsigned arithmetic covers the most negative value. */
    unsigned long magnitude =
        n < 0 ? 0UL - (unsigned long)n : (unsigned long)n;
    char digits[JIX_INTEGER_SPACE];
    char *p = digits + sizeof(digits);
    while (magnitude >= 100) {
        const unsigned pair = (unsigned)(magnitude % 100);
        magnitude /= 100;
        p -= 2;
        memcpy(p, kDigitPairs + 2 * pair, 2);
    }
    if (magnitude >= 10) {
        p -= 2;
        memcpy(p, kDigitPairs + 2 * magnitude, 2);
    } else {
        *--p = (char)('0' + magnitude);
    }
    int len = 0;
    if (n < 0) {
        buffer[len++] = '-';
    }
    const int count = (int)(digits + sizeof(digits) - p);
    memcpy(buffer + len, p, (size_t)count);
    len += count;
    buffer[len] = '\0';
    return len;
}

int JixLooksLikeInt(const char *bytes, int length) {
    const char *p = bytes;
    const char *end = bytes + (length < 0 ? (int)strlen(bytes) : length);
    while (p < end && IsSpace((unsigned char)*p)) {
        p++;
    }
    if (p == end) {
        return 0;
    }
    if (*p == '+' || *p == '-') {
        p++;
    }
    if (p == end || !IsDigit((unsigned char)*p)) {
        return 0;
    }
    while (p < end && IsDigit((unsigned char)*p)) {
        p++;
    }
    return p == end || (*p != '.' && *p != 'e' && *p != 'E');
}

/*
 * "end" and its prefixes down to "e" mean endValue, "end-N" means endValue
 * - N; anything else must be an integer. Text with an embedded NUL after
 * "end" is refused rather than read only up to the NUL.
 */
int JixGetIntForIndex(Jix_Interp *interp, Jix_Obj *objPtr, int endValue,
                      int *indexPtr) {
    if (objPtr->typePtr == &jixIntType) {
        *indexPtr = (int)objPtr->internalRep.longValue;
        return JIX_OK;
    }
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    size_t compared = length < 3 ? (size_t)length : 3;
    if (bytes[0] == 'e' && strncmp(bytes, "end", compared) == 0) {
        if (length <= 3) {
            *indexPtr = endValue;
            return JIX_OK;
        }
        if (bytes[3] == '-' && memchr(bytes, '\0', (size_t)length) == nullptr) {
            int offset;
            if (Jix_GetInt(interp, bytes + 3, &offset) != JIX_OK) {
                return JIX_ERROR;
            }
            *indexPtr = (int)JixWrap32((long long)endValue + offset);
            return JIX_OK;
        }
    } else if (Jix_GetIntFromObj(nullptr, objPtr, indexPtr) == JIX_OK) {
        return JIX_OK;
    }
    AppendBadIndex(interp, bytes, length);
    return JIX_ERROR;
}

} // extern "C"
