/*
 * jixFormat.cpp --
 *
 *	The `format` command: builds text from a format string of printf-like
 *	fields. Integers are written by the core's own digit code and reals by
 *	JixFormatDouble, never by the C library's printf, so that the native
 *	build and the 32-bit Windows build produce the same bytes. Each field
 *	is produced into one reusable buffer (on the stack, replaced by a heap
 *	block only for a large field) and appended to a single result value.
 */

#include "jixInt.h"
#include "commands/jixTextCmdsInt.h"
#include "interp/jixInterp.h"
#include "values/jixNumText.h"
#include "values/jixValues.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

constexpr int kMaxWidth = 100000;
/* Precisions beyond this add nothing a caller could want and would only
 * make the room computation overflow. */
constexpr int kMaxPrecision = 100000;
constexpr int kStackRoom = 320;

/* The conversion buffer: room bytes plus the NUL. */
class FieldBuffer {
  public:
    FieldBuffer() = default;
    FieldBuffer(const FieldBuffer &) = delete;
    FieldBuffer &operator=(const FieldBuffer &) = delete;
    ~FieldBuffer() {
        if (data_ != local_) {
            Jix_Free(data_);
        }
    }
    /* Makes room for `room` bytes; false (message set) when impossible. */
    bool Reserve(Jix_Interp *interp, int64_t room) {
        if (room <= room_) {
            return true;
        }
        if (room > static_cast<int64_t>(jixtext::MaxResultLength())) {
            jixtext::ResultTooLarge(interp);
            return false;
        }
        char *data = JixpAlloc(static_cast<unsigned int>(room) + 1);
        if (data == nullptr) {
            char num[JIX_INTEGER_SPACE];
            JixFormatInt(num, static_cast<long>(room + 1));
            jixtext::SetResultText(interp, "unable to alloc ", num, " bytes");
            return false;
        }
        if (data_ != local_) {
            Jix_Free(data_);
        }
        data_ = data;
        room_ = static_cast<int>(room);
        return true;
    }
    char *Data() { return data_; }
    int Room() const { return room_; }

  private:
    char local_[kStackRoom + 1];
    char *data_ = local_;
    int room_ = kStackRoom;
};

/* One field's state, reset for each field. */
struct Field {
    int flags = 0; /* JIX_FMT_* */
    int width = 0;
    // Zero is ambiguous without precisionGiven: for the value 0, "%d" writes "0" but "%.0d" writes
    // nothing.
    int precision = 0;
    bool precisionGiven = false;
    bool isShort = false;
};

// Zero also means "not a flag", which is what stops the flag loop in DoField.
constexpr int FlagBit(char c) {
    switch (c) {
    case '-':
        return JIX_FMT_LEFT;
    case '+':
        return JIX_FMT_PLUS;
    case ' ':
        return JIX_FMT_SPACE;
    case '#':
        return JIX_FMT_ALT;
    case '0':
        return JIX_FMT_ZERO;
    default:
        return 0;
    }
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/* Reads decimal digits, saturating at INT_MAX instead of wrapping. */
int ReadDecimal(const char *&p, const char *end) {
    // Sixty-four bits hold INT_MAX * 10 + 9, so clamping after each digit is soon enough:
    // "99999999999" gives 2147483647 and is still consumed to its last digit. No digits at all
    // gives 0, which makes "%.f" a precision of 0.
    int64_t value = 0;
    while (p < end && IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX) {
            value = INT_MAX;
        }
        p++;
    }
    return static_cast<int>(value);
}

/*
 * Writes an integer as printf's d, o, u, x or X would with the field's
 * flags, width and precision. Returns the length; buf must hold
 * max(width, precision + 40) bytes.
 */
int FormatInteger(char *buf, int value, char conv, const Field &f) {
    uint32_t magnitude;
    const char *sign = "";
    if (conv == 'd') {
        // The h modifier keeps the low 16 bits, so 70000 is written as 4464.
        int v = f.isShort ? static_cast<short>(value) : value;
        if (v < 0) {
            sign = "-";
            // Negating in unsigned arithmetic gives 2147483648 for INT_MIN, where -v would
            // overflow.
            magnitude = 0u - static_cast<uint32_t>(v);
        } else {
            magnitude = static_cast<uint32_t>(v);
            sign = (f.flags & JIX_FMT_PLUS)    ? "+"
                   : (f.flags & JIX_FMT_SPACE) ? " "
                                               : "";
        }
    } else {
        // Negative values are taken as their unsigned bit pattern: -1 gives ffffffff under "%x"
        // and ffff under "%hx".
        magnitude = f.isShort ? static_cast<unsigned short>(value)
                              : static_cast<uint32_t>(value);
    }
    const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    const char *digitSet = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    int numDigits = 0;
    // Digits come out lowest first and are reversed on output; a 32-bit value needs at most 11 of
    // them, in octal. Zero produces none, and its "0" comes from the default precision of 1.
    for (uint32_t m = magnitude; m != 0; m /= base) {
        digits[numDigits++] = digitSet[m % base];
    }
    int precision = f.precisionGiven ? f.precision : 1;
    int zeros = precision > numDigits ? precision - numDigits : 0;
    // The octal # form needs one leading zero: 8 becomes "010", while "%#.4o" already starts with
    // zeros ("0010") and gets no more.
    if (conv == 'o' && (f.flags & JIX_FMT_ALT) && zeros == 0 &&
        (numDigits == 0 || digits[numDigits - 1] != '0')) {
        zeros = 1;
    }
    const char *prefix = sign;
    if ((conv == 'x' || conv == 'X') && (f.flags & JIX_FMT_ALT) &&
        magnitude != 0) {
        prefix = conv == 'x' ? "0x" : "0X";
    }
    int prefixLen = static_cast<int>(strlen(prefix));
    int body = prefixLen + zeros + numDigits;
    int pad = f.width > body ? f.width - body : 0;
    bool left = (f.flags & JIX_FMT_LEFT) != 0;
    // Zero padding belongs between prefix and digits, so the pad is turned into zeros: "%+06d" of
    // 42 has a body of 3, and 3 more zeros give "+00042". A left flag or a precision switches this
    // off: "%06.3d" gives three spaces and then "042".
    if (!left && (f.flags & JIX_FMT_ZERO) && !f.precisionGiven) {
        zeros += pad;
        pad = 0;
    }
    char *q = buf;
    if (!left) {
        memset(q, ' ', static_cast<size_t>(pad));
        q += pad;
    }
    memcpy(q, prefix, static_cast<size_t>(prefixLen));
    q += prefixLen;
    memset(q, '0', static_cast<size_t>(zeros));
    q += zeros;
    while (numDigits > 0) {
        *q++ = digits[--numDigits];
    }
    if (left) {
        memset(q, ' ', static_cast<size_t>(pad));
        q += pad;
    }
    return static_cast<int>(q - buf);
}

/* Writes the text with `pad` spaces before it, or after it when left. */
int WritePadded(char *buf, const char *text, int length, int pad, bool left) {
    // length counts bytes, while pad counts spaces that the caller worked out from characters. No
    // NUL is added; the returned length marks the end.
    char *q = buf;
    if (!left) {
        memset(q, ' ', static_cast<size_t>(pad));
        q += pad;
    }
    memcpy(q, text, static_cast<size_t>(length));
    q += length;
    if (left) {
        memset(q, ' ', static_cast<size_t>(pad));
        q += pad;
    }
    return static_cast<int>(q - buf);
}

/* Per-command state of the walk over the format string. */
class Formatter {
  public:
    Formatter(Jix_Interp *interp, int objc, Jix_Obj *const objv[])
        : interp_(interp), objc_(objc), objv_(objv) {}
    // Drops the formatter's own reference. After a failure this discards the partial text; after
    // success the interpreter has already been given the value.
    ~Formatter() {
        if (result_ != nullptr) {
            Jix_DecrRefCount(result_);
        }
    }
    int Run();

  private:
    int Fail(const char *message) {
        jixtext::SetResultText(interp_, message);
        return JIX_ERROR;
    }
    int MixError() {
        return Fail("cannot mix \"%\" and \"%n$\" conversion specifiers");
    }
    int ArgumentMissing() {
        return Fail(gotXpg_ ? "\"%n$\" argument index out of range"
                            : "not enough arguments for all format specifiers");
    }
    int Append(const char *bytes, int length);
    int ReadStarred(int *valuePtr);
    int DoField(const char *&p, const char *end);
    int Produce(char conv, Field &f, Jix_Obj *argPtr);

    Jix_Interp *interp_;
    int objc_;
    Jix_Obj *const *objv_;
    // Index into objv_ of the next argument; 2 skips the command word and the format string.
    int argIndex_ = 2;
    bool gotXpg_ = false;
    bool gotSequential_ = false;
    Jix_Obj *result_ = nullptr;
    int64_t length_ = 0;
    FieldBuffer buffer_;
};

int Formatter::Append(const char *bytes, int length) {
    if (length_ + length > static_cast<int64_t>(jixtext::MaxResultLength())) {
        return jixtext::ResultTooLarge(interp_);
    }
    Jix_AppendToObj(result_, bytes, length);
    length_ += length;
    return JIX_OK;
}

/* A "*" width or precision: the next argument as an integer. */
int Formatter::ReadStarred(int *valuePtr) {
    if (argIndex_ >= objc_) {
        return ArgumentMissing();
    }
    // Advancing here makes the field's value the argument after the star: in "%*d" with 5 and 42,
    // 5 is the width and 42 the value.
    return Jix_GetIntFromObj(interp_, objv_[argIndex_++], valuePtr);
}

// Alternates between literal runs and fields until the string ends. Arguments left over are
// ignored, since nothing compares argIndex_ with objc_ afterwards.
int Formatter::Run() {
    int length;
    const char *p = Jix_GetStringFromObj(objv_[1], &length);
    const char *end = p + length;
    result_ = Jix_NewObj();
    Jix_IncrRefCount(result_);
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '%') {
            p++;
        }
        if (p > run && Append(run, static_cast<int>(p - run)) != JIX_OK) {
            return JIX_ERROR;
        }
        if (p == end) {
            break;
        }
        p++; /* the '%' */
        // "%%" is handled before DoField, so it takes no argument and does not count as a
        // sequential field when mixing is checked.
        if (p < end && *p == '%') {
            if (Append("%", 1) != JIX_OK) {
                return JIX_ERROR;
            }
            p++;
            continue;
        }
        if (DoField(p, end) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    Jix_SetObjResult(interp_, result_);
    return JIX_OK;
}

/* One field, from just after its '%' to just after its conversion. */
int Formatter::DoField(const char *&p, const char *end) {
    Field f;
    // Digits here may be a position such as "2$" or the start of flags and width, so they are read
    // through a copy of p. In "%05d" no $ follows, p stays put, and the digits are read again as
    // flag 0 and width 5.
    if (p < end && IsDigit(*p)) {
        const char *q = p;
        int n = ReadDecimal(q, end);
        if (q < end && *q == '$') {
            if (gotSequential_) {
                return MixError();
            }
            gotXpg_ = true;
            p = q + 1;
            // objc_ - 2 arguments follow the format string, numbered from 1, so "%1$s" maps to
            // objv_[2]. A star later in the field goes on from this position.
            if (n == 0 || n > objc_ - 2) {
                return ArgumentMissing();
            }
            argIndex_ = n + 1;
        } else {
            if (gotXpg_) {
                return MixError();
            }
            gotSequential_ = true;
        }
    } else {
        if (gotXpg_) {
            return MixError();
        }
        gotSequential_ = true;
    }
    for (; p < end && FlagBit(*p) != 0; p++) {
        f.flags |= FlagBit(*p);
    }
    if (p < end && IsDigit(*p)) {
        f.width = ReadDecimal(p, end);
    } else if (p < end && *p == '*') {
        p++;
        if (ReadStarred(&f.width) != JIX_OK) {
            return JIX_ERROR;
        }
        if (f.width < 0) {
            /* INT_MIN has no positive counterpart; the clamp below
             * gives the same answer for it. */
            f.width = f.width == INT_MIN ? INT_MAX : -f.width;
            // A negative star width means left-justify: -8 acts as width 8 with the - flag.
            f.flags |= JIX_FMT_LEFT;
        }
    }
    // Clamped rather than refused, whether the width came from digits or a star.
    if (f.width > kMaxWidth) {
        f.width = kMaxWidth;
    }
    if (p < end && *p == '.') {
        p++;
        f.precisionGiven = true;
        if (p < end && *p == '*') {
            p++;
            if (ReadStarred(&f.precision) != JIX_OK) {
                return JIX_ERROR;
            }
        } else {
            f.precision = ReadDecimal(p, end);
        }
        /* A negative precision counts as none, as in C. */
        if (f.precision < 0) {
            f.precisionGiven = false;
            f.precision = 0;
        }
    }
    if (p < end && *p == 'l') {
        // Accepted without effect: the integer conversions read an int either way.
        p++;
    } else if (p < end && *p == 'h') {
        f.isShort = true;
        p++;
    }
    // Checked after the stars, which may have used up the arguments. It precedes the test for an
    // unfinished field, so "%5" with no argument reports the missing argument.
    if (argIndex_ >= objc_) {
        return ArgumentMissing();
    }
    if (p == end) {
        return Fail("format string ended in middle of field specifier");
    }
    const char *convStart = p;
    Jix_UniChar ch;
    // Decoding the whole character lets the error message show it intact when it is longer than
    // one byte.
    p += jixtext::DecodeChar(p, end, &ch);
    if (strchr("diouxXeEfgGcs", *convStart) == nullptr || ch >= 0x80) {
        char text[8];
        int n = Jix_UniCharToUtf(ch, text);
        text[n] = '\0';
        jixtext::SetResultText(interp_, "bad field specifier \"", text, "\"");
        return JIX_ERROR;
    }
    // The increment serves sequential fields; a "%n$" field sets argIndex_ afresh.
    return Produce(*convStart, f, objv_[argIndex_++]);
}

/* Converts the argument and appends the field to the result. */
int Formatter::Produce(char conv, Field &f, Jix_Obj *argPtr) {
    int64_t room;
    int textLength;
    switch (conv) {
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
        double value;
        if (Jix_GetDoubleFromObj(interp_, argPtr, &value) != JIX_OK) {
            return JIX_ERROR;
        }
        // -1 stands for no precision, since 0 is a real one.
        int precision = f.precisionGiven ? std::min(f.precision, kMaxPrecision) : -1;
        // The first try uses the room at hand and learns the length needed. A "%400f" of 1.0 needs
        // 400 bytes, more than the initial 320, so room is reserved and the conversion repeated.
        textLength = JixFormatDouble(buffer_.Data(), buffer_.Room() + 1, value,
                                     f.width, precision, conv, f.flags);
        if (textLength > buffer_.Room()) {
            if (!buffer_.Reserve(interp_, textLength)) {
                return JIX_ERROR;
            }
            textLength = JixFormatDouble(buffer_.Data(), buffer_.Room() + 1,
                                         value, f.width, precision, conv,
                                         f.flags);
        }
        break;
    }
    case 'c': {
        int value;
        if (Jix_GetIntFromObj(interp_, argPtr, &value) != JIX_OK) {
            return JIX_ERROR;
        }
        // Width counts characters, so the character takes 1 of it whatever its byte length: width
        // 5 means 4 spaces, and the reserved 8 bytes leave 4 for the character.
        room = static_cast<int64_t>(f.width) + 3;
        if (!buffer_.Reserve(interp_, room)) {
            return JIX_ERROR;
        }
        char utf[JIX_UTF_MAX];
        int n = Jix_UniCharToUtf(value, utf);
        textLength = WritePadded(buffer_.Data(), utf, n, f.width > 1 ? f.width - 1 : 0,
                                 (f.flags & JIX_FMT_LEFT) != 0);
        break;
    }
    case 's': {
        int length;
        const char *bytes = Jix_GetStringFromObj(argPtr, &length);
        int chars = Jix_GetCharLength(argPtr);
        // Precision and width count characters while the buffer counts bytes. "%5.2s" of "héllo"
        // keeps 2 characters in 3 bytes and adds 3 spaces, a room of 6. A precision beyond the
        // text changes nothing, so it needs no clamp.
        if (f.precisionGiven && f.precision < chars) {
            chars = f.precision;
            length = jixtext::ByteOffsetOfChar(bytes, length, chars);
        }
        int pad = f.width > chars ? f.width - chars : 0;
        room = static_cast<int64_t>(length) + pad;
        if (!buffer_.Reserve(interp_, room)) {
            return JIX_ERROR;
        }
        textLength = WritePadded(buffer_.Data(), bytes, length, pad,
                                 (f.flags & JIX_FMT_LEFT) != 0);
        break;
    }
    default: { /* d i o u x X */
        int value;
        if (Jix_GetIntFromObj(interp_, argPtr, &value) != JIX_OK) {
            return JIX_ERROR;
        }
        if (f.precision > kMaxPrecision) {
            f.precision = kMaxPrecision;
        }
        // The 40 covers the sign or prefix and the digits when the precision is small; a larger
        // width wins, as in "%100d" with a room of 100.
        room = std::max<int64_t>(static_cast<int64_t>(f.precision) + 40, f.width);
        if (!buffer_.Reserve(interp_, room)) {
            return JIX_ERROR;
        }
        textLength = FormatInteger(buffer_.Data(), value,
                                   conv == 'i' ? 'd' : conv, f);
        break;
    }
    }
    return Append(buffer_.Data(), textLength);
}

} // namespace

int Jix_FormatObjCmd(ClientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "formatString ?arg arg ...?");
        return JIX_ERROR;
    }
    // Its destructor releases the result reference and any heap buffer, whether Run succeeds or
    // fails.
    Formatter formatter(interp, objc, objv);
    return formatter.Run();
}
