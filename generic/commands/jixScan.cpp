/*
 * jixScan.cpp --
 *
 *	The `scan` command: takes a string apart under a scanf-like format
 *	and assigns the pieces to variables. The whole format is checked
 *	against the variable names before any input is read; then one pass
 *	fills a slot per variable, and the slots are assigned in name order at
 *	the end. Numbers are converted with 32-bit semantics of their own (a
 *	value out of range saturates as strtol does with a 32-bit long), so
 *	the native and the Windows builds agree.
 */

#include "commands/jixTextCmdsInt.h"
#include "interp/jixInterp.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

using jixtext::DecodeChar;
using jixtext::SetResultText;

/* Widths above this (and 0) are lowered to it: the digit buffer's room. */
constexpr int kMaxNumberWidth = 512;

// Compares with the ASCII digits directly, so neither the locale nor a negative char value
// matters, as they would with isdigit.
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves p past the digits and returns 0 when there are none, so callers see a missing width and a
// width of 0 alike. The value is held at INT_MAX after each digit, so a long run of digits cannot
// overflow the 64-bit sum.
int ReadDecimal(const char *&p, const char *end) {
    int64_t value = 0;
    while (p < end && IsDigit(*p)) {
        value = std::min<int64_t>(value * 10 + (*p - '0'), INT_MAX);
        p++;
    }
    return static_cast<int>(value);
}

/* What precedes a field's conversion character. */
struct FieldHead {
    // Never set together with positional: the reader below accepts either a star or "n$", not
    // both.
    bool suppress = false;
    bool positional = false;
    int position = 0; /* n of "n$" */
    int width = 0;    /* 0: none */

    /* The width of a number field: at most the digit buffer's room. */
    int NumberWidth() const {
        return (width == 0 || width > kMaxNumberWidth) ? kMaxNumberWidth : width;
    }
};

/* Reads "*" or "n$", the width and a size letter after a '%'. */
FieldHead ReadFieldHead(const char *&p, const char *end) {
    FieldHead h;
    if (p < end && *p == '*') {
        h.suppress = true;
        p++;
    } else if (p < end && IsDigit(*p)) {
        // Digits here may be a position or a width, so they are read through a copy of p. In
        // "%2$d" the '$' confirms a position and p moves on; in "%12d" p stays put and the same
        // digits are read again as the width.
        const char *q = p;
        int n = ReadDecimal(q, end);
        if (q < end && *q == '$') {
            h.positional = true;
            h.position = n;
            p = q + 1;
        }
    }
    h.width = ReadDecimal(p, end);
    // The size letter is skipped and not recorded: "%ld" converts just as "%d" does.
    if (p < end && (*p == 'l' || *p == 'L' || *p == 'h')) {
        p++;
    }
    return h;
}

// Decodes a whole character so that a multi-byte one is quoted complete. When the format ends too
// early, p equals end and the quoted text is empty.
int BadConversion(Jix_Interp *interp, const char *p, const char *end) {
    char text[8] = "";
    if (p < end) {
        Jix_UniChar ch;
        DecodeChar(p, end, &ch);
        text[Jix_UniCharToUtf(ch, text)] = '\0';
    }
    SetResultText(interp, "bad scan conversion character \"", text, "\"");
    return JIX_ERROR;
}

/* Checks the whole format against the number of variable names. */
int ValidateFormat(Jix_Interp *interp, const char *p, const char *end,
                   int numVars) {
    jixtext::ScratchArray<int> counts(numVars);
    for (int i = 0; i < numVars; i++) {
        counts[i] = 0;
    }
    // The variable the next assigning field goes to. A positional field jumps to its own index; a
    // sequential one uses the value left by the field before.
    int objIndex = 0;
    bool gotXpg = false;
    bool gotSequential = false;
    // Captures gotXpg by reference, so the wording follows the kind of field seen up to the moment
    // of the call.
    auto indexError = [&]() {
        SetResultText(interp,
                      gotXpg ? "\"%n$\" argument index out of range"
                             : "different numbers of variable names and "
                               "field specifiers");
        return JIX_ERROR;
    };
    auto mixError = [&]() {
        SetResultText(interp,
                      "cannot mix \"%\" and \"%n$\" conversion specifiers");
        return JIX_ERROR;
    };
    while (p < end) {
        Jix_UniChar ch;
        p += DecodeChar(p, end, &ch);
        if (ch != '%') {
            continue;
        }
        if (p < end && *p == '%') {
            p++;
            continue;
        }
        FieldHead h = ReadFieldHead(p, end);
        if (h.positional) {
            if (gotSequential) {
                return mixError();
            }
            // Set before the range check, so that a bad position is reported with the "%n$"
            // wording.
            gotXpg = true;
            // Positions count from 1. "%0$d" gives -1 and is refused along with positions past the
            // last variable.
            objIndex = h.position - 1;
            if (objIndex < 0 || objIndex >= numVars) {
                return indexError();
            }
        } else if (!h.suppress) {
            // A suppressed field does not get here, so "%*d" may be mixed with either style
            // without counting as sequential.
            if (gotXpg) {
                return mixError();
            }
            gotSequential = true;
        }
        // Catches sequential fields that outnumber the variables, and must run before counts is
        // indexed. With no variable names at all, the first assigning field fails here.
        if (!h.suppress && objIndex >= numVars) {
            return indexError();
        }
        // The format stopped after the '%' and its modifiers, as in "%5".
        if (p == end) {
            return BadConversion(interp, p, end);
        }
        char conv = *p;
        switch (conv) {
        case 'c':
            if (h.width != 0) {
                SetResultText(interp, "field width may not be specified in "
                                      "%c conversion");
                return JIX_ERROR;
            }
            [[fallthrough]];
        case 'd':
        case 'e':
        case 'f':
        case 'g':
        case 'i':
        case 'n':
        case 'o':
        case 's':
        case 'u':
        case 'x':
            p++;
            break;
        case '[':
            // A ']' that comes first, or right after '^', is a member and not the end: "%[]a]" is
            // the set of ']' and 'a'. CharSet::SetEnd finds the end by the same rule and the two
            // must stay in step.
            p++;
            if (p < end && *p == '^') {
                p++;
            }
            if (p < end && *p == ']') {
                p++;
            }
            while (p < end && *p != ']') {
                p++;
            }
            if (p == end) {
                SetResultText(interp, "unmatched [ in format string");
                return JIX_ERROR;
            }
            p++;
            break;
        default:
            return BadConversion(interp, p, end);
        }
        if (!h.suppress) {
            counts[objIndex]++;
            objIndex++;
        }
    }
    // Each variable must be named by exactly one field. Scanner::Fill depends on it: it stores
    // into a slot without looking for an earlier value.
    for (int i = 0; i < numVars; i++) {
        if (counts[i] > 1) {
            SetResultText(interp, "variable is assigned by multiple \"%n$\" "
                                  "conversion specifiers");
            return JIX_ERROR;
        }
        if (counts[i] == 0) {
            SetResultText(interp, "variable is not assigend by any "
                                  "conversion specifiers");
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

/* The set of a %[...] field: members and ranges, built from its text. */
class CharSet {
  public:
    /* p is just after the '['; on return it is just after the ']'. */
    CharSet(const char *&p, const char *fmtEnd)
        : end(SetEnd(p, fmtEnd)), chars_(static_cast<int>(end - p) + 1),
          ranges_(CountDashes(p, end)) {
        Jix_UniChar ch;
        if (p < end && *p == '^') {
            negated_ = true;
            p++;
        }
        // A ']' or '-' at the start stands for itself, so it is taken before the loop, which would
        // read the ']' as the end.
        if (p < end && (*p == ']' || *p == '-')) {
            p += DecodeChar(p, end, &ch);
            chars_[numChars_++] = ch;
        }
        while (p < end && *p != ']') {
            p += DecodeChar(p, end, &ch);
            // A character is stored only after looking at what follows. "a-z" becomes one range,
            // while "a-" at the end of the set becomes the two members 'a' and '-'.
            if (p < end && *p == '-') {
                p++;
                if (p >= end || *p == ']') {
                    chars_[numChars_++] = ch;
                    chars_[numChars_++] = '-';
                } else {
                    Jix_UniChar last;
                    p += DecodeChar(p, end, &last);
                    Range &r = ranges_[numRanges_++];
                    // The ends are sorted, so "z-a" means the same as "a-z".
                    r.first = std::min(ch, last);
                    r.last = std::max(ch, last);
                }
            } else {
                chars_[numChars_++] = ch;
            }
        }
        p = end < fmtEnd ? end + 1 : end; /* past the ']' */
    }
    bool Contains(Jix_UniChar ch) const {
        bool found = false;
        for (int i = 0; i < numChars_ && !found; i++) {
            found = chars_[i] == ch;
        }
        for (int i = 0; i < numRanges_ && !found; i++) {
            found = ranges_[i].first <= ch && ch <= ranges_[i].last;
        }
        return found != negated_;
    }

  private:
    struct Range {
        Jix_UniChar first, last;
    };
    /* The closing ']' (the format has been validated). */
    static const char *SetEnd(const char *p, const char *end) {
        if (p < end && *p == '^') {
            p++;
        }
        if (p < end && *p == ']') {
            p++;
        }
        while (p < end && *p != ']') {
            p++;
        }
        return p;
    }
    // Must stay declared ahead of chars_ and ranges_: members are initialised in declaration
    // order, and the sizes of both are worked out from it.
    const char *end;
    static int CountDashes(const char *p, const char *end) {
        // Each range uses up one '-' of the text, so the number of dashes bounds the number of
        // ranges.
        int n = 0;
        for (; p < end; p++) {
            n += *p == '-';
        }
        return n;
    }
    /* One slot per byte of the text bounds the members (a "x-]" pair
     * stores two members for three bytes). */
    jixtext::ScratchArray<Jix_UniChar, 64> chars_;
    jixtext::ScratchArray<Range, 8> ranges_;
    int numChars_ = 0;
    int numRanges_ = 0;
    bool negated_ = false;
};

/*
 * Converts accepted integer text as strtol (or, for `u`, strtoul) does
 * with a 32-bit long: out-of-range values saturate.
 */
Jix_Obj *ConvertInteger(const char *p, const char *end, int base,
                        bool isUnsigned) {
    // The text has already passed Scanner::Integer, which also settled the base as 8, 10 or 16, so
    // the digits are not checked again.
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        p++;
    }
    // The prefix is dropped only when something follows it.
    if (base == 16 && end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }
    uint64_t magnitude = 0;
    for (; p < end; p++) {
        int c = static_cast<unsigned char>(*p);
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'F' and 'f' both give
        // 15.
        int digit = IsDigit(static_cast<char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
        // The cap is 2^32, one more than 32 bits can hold, so an overflow stays recognisable
        // however many digits follow. Even times 16 plus a digit it fits in 64 bits.
        magnitude = std::min<uint64_t>(magnitude * base + digit, 0x100000000ull);
    }
    if (isUnsigned) {
        // A magnitude above 32 bits gives 4294967295 with either sign. A negative one within range
        // wraps, so "-1" also gives 4294967295.
        uint32_t value = 0xFFFFFFFFu;
        if (magnitude <= 0xFFFFFFFFull) {
            value = static_cast<uint32_t>(magnitude);
            value = negative ? 0u - value : value;
        }
        // Values from 2^31 up would turn negative as a 32-bit integer, so they are returned as
        // decimal text. The digits are produced lowest first and then reversed.
        if (static_cast<int32_t>(value) < 0) {
            char text[JIX_INTEGER_SPACE];
            int n = 0;
            char digits[12];
            for (uint32_t v = value; v != 0; v /= 10) {
                digits[n++] = static_cast<char>('0' + v % 10);
            }
            for (int i = 0; i < n; i++) {
                text[i] = digits[n - 1 - i];
            }
            return Jix_NewStringObj(text, n);
        }
        return Jix_NewIntObj(static_cast<int32_t>(value));
    }
    int64_t value = negative ? -static_cast<int64_t>(magnitude)
                             : static_cast<int64_t>(magnitude);
    // The magnitude may be as large as 2^32; the clamp brings it to INT_MIN or INT_MAX according
    // to the sign.
    value = std::clamp<int64_t>(value, INT_MIN, INT_MAX);
    return Jix_NewIntObj(static_cast<int>(value));
}

// Ok lets the scan go on. End means the input did not fit the format, RanOut that the input was
// used up; only RanOut can make the command report -1.
enum class Outcome { Ok, End, RanOut };

/* The scan pass: input position and the slots being filled. */
class Scanner {
  public:
    Scanner(const char *input, int length, Jix_Obj **slots)
        : start_(input), pos_(input), end_(input + length), slots_(slots) {}

    Outcome Run(const char *fmt, const char *fmtEnd);
    // Counts completed fields, including suppressed ones and "%n", so it can be higher than the
    // number of slots filled.
    int conversions = 0;

  private:
    bool AtEnd() const { return pos_ >= end_; }
    void SkipSpace() {
        Jix_UniChar ch;
        while (pos_ < end_) {
            int n = DecodeChar(pos_, end_, &ch);
            if (!Jix_UniCharIsSpace(ch)) {
                break;
            }
            pos_ += n;
        }
    }
    void Fill(const FieldHead &h, Jix_Obj *valuePtr) {
        if (h.suppress) {
            return;
        }
        // The slot gets a reference that the command releases after assigning the variable. The
        // index needs no check here because ValidateFormat has bounded it.
        slots_[objIndex_] = valuePtr;
        Jix_IncrRefCount(valuePtr);
        objIndex_++;
    }
    Outcome Integer(const FieldHead &h, char conv);
    Outcome Real(const FieldHead &h);
    Outcome Field(const char *&fmt, const char *fmtEnd);

    const char *start_;
    const char *pos_;
    const char *end_;
    Jix_Obj **slots_;
    int objIndex_ = 0;
};

// Walks the format once: fields go to Field, white space matches any amount of input white space,
// even none, and other characters must match exactly. An early stop leaves the slots filled so far
// as they are.
Outcome Scanner::Run(const char *fmt, const char *fmtEnd) {
    while (fmt < fmtEnd) {
        Jix_UniChar ch;
        fmt += DecodeChar(fmt, fmtEnd, &ch);
        if (ch == '%' && fmt < fmtEnd && *fmt != '%') {
            Outcome o = Field(fmt, fmtEnd);
            if (o != Outcome::Ok) {
                return o;
            }
            continue;
        }
        if (ch == '%' && fmt < fmtEnd) {
            fmt++; /* "%%" matches one '%' */
        } else if (Jix_UniCharIsSpace(ch)) {
            SkipSpace();
            continue;
        }
        if (AtEnd()) {
            return Outcome::RanOut;
        }
        Jix_UniChar in;
        pos_ += DecodeChar(pos_, end_, &in);
        if (in != ch) {
            return Outcome::End;
        }
    }
    return Outcome::Ok;
}

// Relies on a validated format: the conversion character is read without a bounds check. On return
// fmt is just after the field.
Outcome Scanner::Field(const char *&fmt, const char *fmtEnd) {
    FieldHead h = ReadFieldHead(fmt, fmtEnd);
    if (h.positional) {
        objIndex_ = h.position - 1;
    }
    char conv = *fmt++;
    // Handled before the end-of-input test because it consumes nothing and so also works at the
    // end. The position stored is a byte offset.
    if (conv == 'n') {
        Fill(h, Jix_NewIntObj(static_cast<int>(pos_ - start_)));
        conversions++;
        return Outcome::Ok;
    }
    if (AtEnd()) {
        return Outcome::RanOut;
    }
    // For "%c" and "%[" white space is data; the other conversions skip it first, which may use up
    // the input.
    if (conv != 'c' && conv != '[') {
        SkipSpace();
        if (AtEnd()) {
            return Outcome::RanOut;
        }
    }
    Outcome o = Outcome::Ok;
    switch (conv) {
    case 'c': {
        Jix_UniChar ch;
        pos_ += DecodeChar(pos_, end_, &ch);
        Fill(h, Jix_NewIntObj(ch));
        break;
    }
    case 's':
    case '[': {
        const char *from = pos_;
        // The width of a string field counts characters, not bytes, since each round of the loop
        // below decodes one character.
        int limit = h.width > 0 ? h.width : INT_MAX;
        auto take = [&](auto inField) {
            Jix_UniChar ch;
            for (; limit > 0 && pos_ < end_; limit--) {
                int n = DecodeChar(pos_, end_, &ch);
                if (!inField(ch)) {
                    break;
                }
                pos_ += n;
            }
        };
        if (conv == 's') {
            take([](Jix_UniChar ch) { return !Jix_UniCharIsSpace(ch); });
        } else {
            // Building the set also moves fmt past the closing ']', where Run resumes.
            CharSet set(fmt, fmtEnd);
            take([&set](Jix_UniChar ch) { return set.Contains(ch); });
        }
        Fill(h, Jix_NewStringObj(from, static_cast<int>(pos_ - from)));
        break;
    }
    case 'e':
    case 'f':
    case 'g':
        o = Real(h);
        break;
    default:
        o = Integer(h, conv);
        break;
    }
    if (o == Outcome::Ok) {
        conversions++;
    }
    return o;
}

// Accepts characters one at a time while they can still extend a number, then hands the accepted
// text to ConvertInteger. The flags tell what may come next: a sign only at the start, an 'x' only
// right after a leading zero.
Outcome Scanner::Integer(const FieldHead &h, char conv) {
    int width = h.NumberWidth();
    int base = conv == 'o' ? 8 : conv == 'x' ? 16 : conv == 'i' ? 0 : 10;
    bool signOk = true, noDigits = true, noZero = true, xOk = false;
    const char *from = pos_;
    while (width > 0 && pos_ < end_) {
        char c = *pos_;
        bool digitLike = false;
        if (c == '+' || c == '-') {
            if (!signOk) {
                break;
            }
            signOk = false;
        } else if (c == '0') {
            // Under "%i" a leading zero selects octal for now and allows an 'x' to change it to
            // hexadecimal. A first digit from 1 to 9 selects decimal instead.
            if (base == 0) {
                base = 8;
                xOk = true;
            }
            if (noZero) {
                // The first zero leaves xOk alone; any further zero clears it, so "00x1" stops
                // before the 'x'.
                signOk = noDigits = noZero = false;
            } else {
                signOk = xOk = noDigits = false;
            }
        } else if (c >= '1' && c <= '9') {
            if (base == 0) {
                base = 10;
            }
            // In octal the digits 8 and 9 end the field: "%o" on "178" reads 17 and leaves the 8.
            if (c >= '8' && base <= 8) {
                break;
            }
            digitLike = true;
        } else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            if (base <= 10) {
                break;
            }
            digitLike = true;
        } else if (c == 'x' || c == 'X') {
            // The 'x' must be the second character of the field, straight after the zero.
            if (!xOk || pos_ - from != 1) {
                break;
            }
            base = 16;
            xOk = false;
        } else {
            break;
        }
        if (digitLike) {
            signOk = xOk = noDigits = false;
        }
        pos_++;
        width--;
    }
    // No digit was seen, perhaps only a sign. The outcome depends on whether the input ended or an
    // unsuitable character stopped the loop.
    if (noDigits) {
        return AtEnd() ? Outcome::RanOut : Outcome::End;
    }
    // An 'x' with no digit after it is given back: "%i" on "0xg" yields 0 and the scan goes on at
    // the 'x'.
    if (pos_[-1] == 'x' || pos_[-1] == 'X') {
        pos_--;
    }
    if (!h.suppress) {
        Fill(h, ConvertInteger(from, pos_, base, conv == 'u'));
    }
    return Outcome::Ok;
}

// Works like Integer, with a flag each for the point and the exponent. Digits, sign, point and
// exponent are only collected here; strtod does the arithmetic.
Outcome Scanner::Real(const FieldHead &h) {
    int width = h.NumberWidth();
    bool signOk = true, noDigits = true, pointOk = true, expOk = true;
    const char *from = pos_;
    while (width > 0 && pos_ < end_) {
        char c = *pos_;
        if (IsDigit(c)) {
            signOk = noDigits = false;
        } else if (c == '+' || c == '-') {
            if (!signOk) {
                break;
            }
            signOk = false;
        } else if (c == '.') {
            if (!pointOk) {
                break;
            }
            signOk = pointOk = false;
        } else if (c == 'e' || c == 'E') {
            // An exponent needs digits before it and can appear once. After it a sign is allowed
            // again and digits are required again, while a point is ruled out.
            if (!expOk || noDigits) {
                break;
            }
            expOk = pointOk = false;
            signOk = noDigits = true;
        } else {
            break;
        }
        pos_++;
        width--;
    }
    if (noDigits) {
        // With expOk still set there was never a number, only a sign or a point. Otherwise the
        // digits missing are those of the exponent.
        if (expOk) {
            return AtEnd() ? Outcome::RanOut : Outcome::End;
        }
        /* An incomplete exponent is given back. */
        pos_--;
        // For "1.5e" one step back reaches the 'e'; for "1.5e+" the first step reaches the sign
        // and a second is needed. Both yield 1.5.
        if (*pos_ != 'e' && *pos_ != 'E') {
            pos_--;
        }
    }
    if (!h.suppress) {
        // NumberWidth caps the field at the size of this buffer, which is what keeps the copy in
        // bounds.
        char buf[kMaxNumberWidth + 1];
        size_t n = static_cast<size_t>(pos_ - from);
        memcpy(buf, from, n);
        buf[n] = '\0';
        Fill(h, Jix_NewDoubleObj(strtod(buf, nullptr)));
    }
    return Outcome::Ok;
}

} // namespace

int Jix_ScanObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 1, objv, "string format ?varName varName ...?");
        return JIX_ERROR;
    }
    int fmtLength;
    const char *fmt = Jix_GetStringFromObj(objv[2], &fmtLength);
    int numVars = objc - 3;
    if (ValidateFormat(interp, fmt, fmt + fmtLength, numVars) != JIX_OK) {
        return JIX_ERROR;
    }
    jixtext::ScratchArray<Jix_Obj *> slots(numVars);
    for (int i = 0; i < numVars; i++) {
        // A slot still null after the scan marks a variable that is not to be touched.
        slots[i] = nullptr;
    }
    int length;
    const char *input = Jix_GetStringFromObj(objv[1], &length);
    Scanner scanner(input, length, slots.Data());
    Outcome outcome = scanner.Run(fmt, fmt + fmtLength);

    Jix_ResetResult(interp);
    int code = JIX_OK;
    int filled = 0;
    for (int i = 0; i < numVars; i++) {
        if (slots[i] == nullptr) {
            continue;
        }
        filled++;
        // A failed assignment does not end the loop, because the remaining slots still hold
        // references to release.
        if (Jix_ObjSetVar2(interp, objv[i + 3], nullptr, slots[i], 0) == nullptr) {
            Jix_AppendResult(interp, "couldn't set variable \"",
                             Jix_GetString(objv[i + 3]), "\"",
                             static_cast<char *>(nullptr));
            code = JIX_ERROR;
        }
        Jix_DecrRefCount(slots[i]);
    }
    if (code == JIX_OK) {
        // Input that ran out before any conversion gives -1: scanning "" with "%d" does, while
        // "abc" stops on a mismatch and gives 0. Scanning "5" with "%*d %d" also gives 0, since
        // the suppressed field counts as a conversion.
        int count = outcome == Outcome::RanOut && scanner.conversions == 0
                        ? -1
                        : filled;
        Jix_SetObjResult(interp, Jix_NewIntObj(count));
    }
    return code;
}
