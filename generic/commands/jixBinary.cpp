/*
 * jixBinary.cpp --
 *
 *	The `binary` command: `binary format` packs numbers and strings into
 *	a byte array under a field-specifier string, `binary scan` unpacks a
 *	byte array into variables. The byte-array value type itself lives in
 *	generic/values/jixByteArray.cpp.
 *
 *	`binary format` reads its format twice: the first pass checks every
 *	field and sizes the result, the second writes into the result, which
 *	is allocated once. Positions are computed in 64 bits, so no count can
 *	wrap an offset; a result beyond what a value can hold is an error.
 */

#include "jixInt.h"
#include "commands/jixTextCmdsInt.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

using jixtext::SetResultText;

/* Counts that are not numbers. */
constexpr int kCountAll = -1;  /* "*" */
constexpr int kCountNone = -2; /* no count written */

/* Results above this are checked against the allocator before the byte
 * array is made, so an impossible size is a message, not a panic. */
constexpr int64_t kProbeSize = 1 << 24;

// The count is either a written number from 0 to INT_MAX or one of the two negative constants
// above, so those must be ruled out before any arithmetic with it.
struct Spec {
    Jix_UniChar type;
    int count;
};

/* Reads the next field specifier; false at the end of the format. */
bool NextSpec(const char *&p, const char *end, Spec *spec) {
    // Spaces are skipped only ahead of a type, not between a type and its count: "s 3" reads as an
    // s without count, followed by a field of type "3", which is rejected.
    while (p < end && *p == ' ') {
        p++;
    }
    if (p == end) {
        return false;
    }
    // Decodes a full character, so a type outside ASCII can be quoted whole in the error message.
    p += jixtext::DecodeChar(p, end, &spec->type);
    spec->count = kCountNone;
    if (p < end && *p == '*') {
        spec->count = kCountAll;
        p++;
    } else if (p < end && *p >= '0' && *p <= '9') {
        int64_t value = 0;
        for (; p < end && *p >= '0' && *p <= '9'; p++) {
            // Clamped at every digit, so a long number cannot overflow: 99999999999 becomes
            // 2147483647. The loop still consumes all the digits, or the leftover ones would be
            // taken for field types.
            value = std::min<int64_t>(value * 10 + (*p - '0'), INT_MAX);
        }
        spec->count = static_cast<int>(value);
    }
    return true;
}

int BadSpec(Jix_Interp *interp, Jix_UniChar type) {
    char text[8];
    // The call writes the bytes and returns how many there are, which is the index where the
    // terminator belongs.
    text[Jix_UniCharToUtf(type, text)] = '\0';
    SetResultText(interp, "bad field specifier \"", text, "\"");
    return JIX_ERROR;
}

int NotEnoughArgs(Jix_Interp *interp) {
    SetResultText(interp, "not enough arguments for all format specifiers");
    return JIX_ERROR;
}

int MissingAtCount(Jix_Interp *interp) {
    SetResultText(interp, "missing count for \"@\" field specifier");
    return JIX_ERROR;
}

/* Size in bytes of one value of a numeric type, 0 for other types. */
constexpr int NumericSize(Jix_UniChar type) {
    // The callers also use 0 as the test for "not numeric", so a new numeric type needs its size
    // here as well as cases in PackNumber and UnpackNumber.
    switch (type) {
    case 'c':
        return 1;
    case 's':
    case 'S':
        return 2;
    case 'i':
    case 'I':
    case 'f':
        return 4;
    case 'd':
        return 8;
    default:
        return 0;
    }
}

constexpr bool IsTextType(Jix_UniChar type) {
    return type == 'a' || type == 'A' || type == 'b' || type == 'B' ||
           type == 'h' || type == 'H';
}

/* Bytes covered by `count` units of a text type. */
constexpr int64_t TextBytes(Jix_UniChar type, int64_t count) {
    // Digit fields round up to whole bytes: 9 binary digits take (9 + 7) / 8 = 2 bytes and 3
    // hexadecimal digits take (3 + 1) / 2 = 2. With 64-bit counts the addition cannot overflow
    // even at INT_MAX.
    switch (type) {
    case 'b':
    case 'B':
        return (count + 7) / 8;
    case 'h':
    case 'H':
        return (count + 1) / 2;
    default:
        return count;
    }
}

/*
 * The count of a text field given its argument. For a and A "*" is the
 * byte-array length; for the digit types it is the length of the string
 * form, which both passes use so that they agree on the field's size
 * (only ASCII digits are valid there, for which the two are the same).
 */
int TextCount(Jix_UniChar type, int count, Jix_Obj *argPtr) {
    // A missing count means one unit, not the whole argument: "a" stores a single byte of its
    // string.
    if (count == kCountNone) {
        return 1;
    }
    if (count != kCountAll) {
        return count;
    }
    int n;
    if (type == 'a' || type == 'A') {
        Jix_GetByteArrayFromObj(argPtr, &n);
    } else {
        Jix_GetStringFromObj(argPtr, &n);
    }
    return n;
}

/* First pass: checks the format and computes the result's length. */
int SizeFormat(Jix_Interp *interp, const char *p, const char *end, int objc,
               Jix_Obj *const objv[], int64_t *lengthPtr) {
    int64_t pos = 0;
    int64_t length = 0;
    int arg = 3;
    Spec spec;
    while (NextSpec(p, end, &spec)) {
        Jix_UniChar type = spec.type;
        int size = NumericSize(type);
        if (type == '@') {
            length = std::max(length, pos);
            if (spec.count == kCountNone) {
                return MissingAtCount(interp);
            }
            pos = spec.count == kCountAll ? length : spec.count;
        } else if (IsTextType(type)) {
            if (arg >= objc) {
                return NotEnoughArgs(interp);
            }
            pos += TextBytes(type, TextCount(type, spec.count, objv[arg++]));
        } else if (size != 0) {
            if (arg >= objc) {
                return NotEnoughArgs(interp);
            }
            int64_t count = 1;
            if (spec.count != kCountNone) {
                int listc;
                Jix_Obj **listv;
                if (Jix_ListObjGetElements(interp, objv[arg], &listc, &listv) !=
                    JIX_OK) {
                    return JIX_ERROR;
                }
                if (spec.count == kCountAll) {
                    count = listc;
                } else if (listc < spec.count) {
                    SetResultText(interp, "number of elements in list does "
                                          "not match count");
                    return JIX_ERROR;
                } else {
                    count = spec.count;
                }
            }
            arg++;
            pos += count * size;
        } else if (type == 'x') {
            if (spec.count == kCountAll) {
                SetResultText(interp,
                              "cannot use \"*\" in format string with \"x\"");
                return JIX_ERROR;
            }
            pos += spec.count == kCountNone ? 1 : spec.count;
        } else if (type == 'X') {
            int64_t count = spec.count == kCountNone ? 1 : spec.count;
            if (spec.count == kCountAll || count > pos) {
                count = pos;
            }
            length = std::max(length, pos);
            pos -= count;
        } else {
            return BadSpec(interp, type);
        }
        /* Every step adds at most INT_MAX, so this bound keeps the
         * arithmetic far from overflow and the size within a value. */
        if (pos > static_cast<int64_t>(jixtext::MaxResultLength())) {
            return jixtext::ResultTooLarge(interp);
        }
    }
    *lengthPtr = std::max(length, pos);
    return JIX_OK;
}

int BadDigits(Jix_Interp *interp, const char *what, Jix_Obj *argPtr) {
    // The message is built by appending, so an earlier result has to be cleared first.
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "expected ", what, " string but got \"",
                     Jix_GetString(argPtr), "\" instead",
                     static_cast<char *>(nullptr));
    return JIX_ERROR;
}

/* Value of a binary or hexadecimal digit, or -1. */
int DigitValue(char c, bool hex) {
    if (c == '0' || c == '1') {
        return c - '0';
    }
    if (!hex) {
        return -1;
    }
    if (c >= '2' && c <= '9') {
        return c - '0';
    }
    // Setting this bit folds A-F onto a-f, so both cases are accepted: 'A' is 0x41 and becomes
    // 0x61.
    c = static_cast<char>(c | 0x20);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

/*
 * Writes a b, B, h or H field of `count` digits at `cursor`; the field's
 * bytes are already zero. Returns false (message set) on a bad digit.
 */
bool PackDigits(Jix_Interp *interp, Jix_UniChar type, int count,
                Jix_Obj *argPtr, unsigned char *cursor) {
    int n;
    const char *text = Jix_GetStringFromObj(argPtr, &n);
    bool hex = type == 'h' || type == 'H';
    bool highFirst = type == 'B' || type == 'H';
    int bits = hex ? 4 : 1;
    int perByte = 8 / bits;
    // Digits past the count are neither used nor checked. When the text is shorter than the count,
    // only its own digits are stored; the caller still moves on by the full field.
    int read = std::min(count, n);
    unsigned value = 0;
    for (int i = 0; i < read; i++) {
        int digit = DigitValue(text[i], hex);
        if (digit < 0) {
            BadDigits(interp, hex ? "hexadecimal" : "binary", argPtr);
            return false;
        }
        // High-first digits enter at the bottom and push earlier ones up; low-first digits enter
        // at the top and push earlier ones down. "1f" thus becomes 0x1F under H and 0xF1 under h.
        if (highFirst) {
            value = (value << bits) | static_cast<unsigned>(digit);
        } else {
            value = (value >> bits) |
                    (static_cast<unsigned>(digit) << (8 - bits));
        }
        if ((i + 1) % perByte == 0) {
            *cursor++ = static_cast<unsigned char>(value);
            value = 0;
        }
    }
    // A last, partly filled byte still has to be moved into place. For "101" three of eight places
    // are used, so the shift is 5: B turns 0x05 into 0xA0, and b turns 0xA0 into 0x05.
    int rest = read % perByte;
    if (rest != 0) {
        int shift = (perByte - rest) * bits;
        value = highFirst ? value << shift : value >> shift;
        *cursor = static_cast<unsigned char>(value);
    }
    return true;
}

/* Writes one numeric value; false (message set) when it does not convert. */
bool PackNumber(Jix_Interp *interp, Jix_UniChar type, Jix_Obj *valuePtr,
                unsigned char *cursor) {
    if (type == 'f' || type == 'd') {
        double value;
        if (Jix_GetDoubleFromObj(interp, valuePtr, &value) != JIX_OK) {
            return false;
        }
        if (type == 'd') {
            // Copies the bytes in the machine's own order. memcpy is used because the cursor may
            // stand at any offset, aligned or not.
            memcpy(cursor, &value, sizeof(double));
            return true;
        }
        // Converting a double beyond the float range is undefined in C++, so larger magnitudes,
        // infinities included, are stored as the largest float of the same sign. A NaN fails the
        // comparison and is converted directly.
        constexpr double kFloatMax = 3.4028234663852886e38;
        float f = std::fabs(value) > kFloatMax
                      ? static_cast<float>(value >= 0 ? kFloatMax : -kFloatMax)
                      : static_cast<float>(value);
        memcpy(cursor, &f, sizeof(float));
        return true;
    }
    int value;
    if (Jix_GetIntFromObj(interp, valuePtr, &value) != JIX_OK) {
        return false;
    }
    // Only the low bytes that fit the field are kept, without a range error: 300 is 0x12C, so a c
    // field stores 0x2C, which is 44. The unsigned type makes the shifts work on plain bits for
    // negative numbers too.
    auto v = static_cast<uint32_t>(value);
    int size = NumericSize(type);
    bool bigEndian = type == 'S' || type == 'I';
    for (int i = 0; i < size; i++) {
        // Picks the byte for each place: 258 is 0x0102, so S writes 01 02 and s writes 02 01.
        int shift = 8 * (bigEndian ? size - 1 - i : i);
        cursor[i] = static_cast<unsigned char>(v >> shift);
    }
    return true;
}

/* Second pass: writes the fields into the zero-filled result. */
int WriteFormat(Jix_Interp *interp, const char *p, const char *end,
                Jix_Obj *const objv[], unsigned char *buffer) {
    // Nothing here checks the buffer's end, the number of arguments or the field types. SizeFormat
    // must have accepted the same format and arguments first, and the two must move the cursor
    // alike, so a change to a field's size belongs in both.
    unsigned char *cursor = buffer;
    unsigned char *maxPos = buffer;
    int arg = 3;
    Spec spec;
    while (NextSpec(p, end, &spec)) {
        Jix_UniChar type = spec.type;
        int size = NumericSize(type);
        bool takesArg = IsTextType(type) || size != 0;
        // An empty field writes nothing but still uses up its argument, as in the first pass. "@0"
        // is exempt because it is a real move to the start.
        if (spec.count == 0 && type != '@') {
            arg += takesArg;
            continue;
        }
        if (type == '@') {
            maxPos = std::max(maxPos, cursor);
            // maxPos plays the part of length in the first pass. Bytes jumped over are not written
            // and keep the zeros they were given.
            cursor = spec.count == kCountAll ? maxPos : buffer + spec.count;
        } else if (type == 'a' || type == 'A') {
            int n;
            unsigned char *bytes = Jix_GetByteArrayFromObj(objv[arg], &n);
            int count = TextCount(type, spec.count, objv[arg++]);
            // A short string is padded to the count, with zero bytes for a and spaces for A: "a5"
            // of "abc" gives abc and two zeros. A longer one is cut.
            if (n < count) {
                memcpy(cursor, bytes, static_cast<size_t>(n));
                memset(cursor + n, type == 'a' ? 0 : ' ',
                       static_cast<size_t>(count - n));
            } else {
                memcpy(cursor, bytes, static_cast<size_t>(count));
            }
            cursor += count;
        } else if (IsTextType(type)) {
            Jix_Obj *argPtr = objv[arg++];
            int count = TextCount(type, spec.count, argPtr);
            if (!PackDigits(interp, type, count, argPtr, cursor)) {
                return JIX_ERROR;
            }
            cursor += TextBytes(type, count);
        } else if (size != 0) {
            Jix_Obj *argPtr = objv[arg++];
            int listc = 1;
            // Presents the single argument as a list of one, so the loop below serves both forms.
            Jix_Obj **listv = &argPtr;
            if (spec.count != kCountNone) {
                if (Jix_ListObjGetElements(interp, argPtr, &listc, &listv) !=
                    JIX_OK) {
                    return JIX_ERROR;
                }
                if (spec.count != kCountAll) {
                    // SizeFormat has already refused lists shorter than the count, so this only
                    // drops surplus elements.
                    listc = std::min(listc, spec.count);
                }
            }
            for (int i = 0; i < listc; i++) {
                // A value that does not convert stops the writing halfway; BinaryFormat then drops
                // the partly filled array.
                if (!PackNumber(interp, type, listv[i], cursor)) {
                    return JIX_ERROR;
                }
                cursor += size;
            }
        } else if (type == 'x') {
            int count = spec.count == kCountNone ? 1 : spec.count;
            // The zeros have to be written, since an earlier X may have moved the cursor back over
            // bytes already filled.
            memset(cursor, 0, static_cast<size_t>(count));
            cursor += count;
        } else if (type == 'X') {
            maxPos = std::max(maxPos, cursor);
            int64_t count = spec.count == kCountNone ? 1 : spec.count;
            // Compared as a distance first, so the pointer is never moved to before the buffer.
            if (spec.count == kCountAll || count > cursor - buffer) {
                cursor = buffer;
            } else {
                cursor -= count;
            }
        }
    }
    return JIX_OK;
}

int BinaryFormat(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 2, objv, "formatString ?arg arg ...?");
        return JIX_ERROR;
    }
    int fmtLength;
    const char *fmt = Jix_GetStringFromObj(objv[2], &fmtLength);
    int64_t length = 0;
    if (SizeFormat(interp, fmt, fmt + fmtLength, objc, objv, &length) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    if (length == 0) {
        Jix_ResetResult(interp);
        return JIX_OK;
    }
    if (length > static_cast<int64_t>(jixtext::MaxResultLength())) {
        return jixtext::ResultTooLarge(interp);
    }
    if (length > kProbeSize) {
        char *probe = JixpAlloc(static_cast<unsigned int>(length) + 64);
        if (probe == nullptr) {
            char num[JIX_INTEGER_SPACE];
            JixFormatInt(num, static_cast<long>(length));
            SetResultText(interp, "unable to alloc ", num, " bytes");
            return JIX_ERROR;
        }
        JixpFree(probe);
    }
    static const unsigned char kNothing = 0;
    Jix_Obj *resultPtr = Jix_NewByteArrayObj(&kNothing, 0);
    Jix_IncrRefCount(resultPtr);
    unsigned char *buffer =
        Jix_SetByteArrayLength(resultPtr, static_cast<int>(length));
    memset(buffer, 0, static_cast<size_t>(length));
    int code = WriteFormat(interp, fmt, fmt + fmtLength, objv, buffer);
    if (code == JIX_OK) {
        Jix_SetObjResult(interp, resultPtr);
    }
    Jix_DecrRefCount(resultPtr);
    return code;
}

/* ---- binary scan ---- */

/* Reads one numeric value at p. */
Jix_Obj *UnpackNumber(Jix_UniChar type, const unsigned char *p) {
    // The caller has checked that the full size of the type is present at p.
    switch (type) {
    case 'c':
        // The signed casts in these cases restore the sign: the byte 0xFF reads as -1, and the s
        // bytes FE FF form 0xFFFE, which is -2.
        return Jix_NewLongObj(static_cast<signed char>(p[0]));
    case 's':
        return Jix_NewLongObj(static_cast<int16_t>(p[0] | (p[1] << 8)));
    case 'S':
        return Jix_NewLongObj(static_cast<int16_t>((p[0] << 8) | p[1]));
    case 'i':
        // Each byte is widened to unsigned before shifting, because moving a byte of 128 or more
        // up by 24 bits would overflow an int.
        return Jix_NewLongObj(static_cast<int32_t>(
            static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
            (static_cast<uint32_t>(p[2]) << 16) |
            (static_cast<uint32_t>(p[3]) << 24)));
    case 'I':
        return Jix_NewLongObj(static_cast<int32_t>(
            (static_cast<uint32_t>(p[0]) << 24) |
            (static_cast<uint32_t>(p[1]) << 16) |
            (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3])));
    case 'f': {
        float f;
        // Copied rather than read through a cast pointer, since p may be unaligned. The bytes are
        // taken in the machine's own order, as PackNumber stores them.
        memcpy(&f, p, sizeof f);
        return Jix_NewDoubleObj(f);
    }
    // Only d arrives here, because BinaryScan turns away types without a numeric size.
    default: {
        double d;
        memcpy(&d, p, sizeof d);
        return Jix_NewDoubleObj(d);
    }
    }
}

/* The digit text of a b, B, h or H field, or NULL (message set). */
Jix_Obj *UnpackDigits(Jix_Interp *interp, Jix_UniChar type, int64_t count,
                      const unsigned char *p) {
    char *text;
    // One character per digit is reserved and then filled in place through text.
    Jix_Obj *valuePtr =
        jixtext::NewBufferObj(interp, static_cast<uint64_t>(count), &text);
    if (valuePtr == nullptr) {
        return nullptr;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (int64_t i = 0; i < count; i++) {
        // A byte yields eight binary digits or two hexadecimal ones, so digit 9 comes from byte 1
        // for b and from byte 4 for h.
        unsigned byte = p[type == 'b' || type == 'B' ? i / 8 : i / 2];
        switch (type) {
        case 'b':
            // b reads from the lowest bit upwards and B from the highest down, so "101" comes from
            // 0x05 under b and from 0xA0 under B.
            text[i] = static_cast<char>('0' + ((byte >> (i % 8)) & 1));
            break;
        case 'B':
            text[i] = static_cast<char>('0' + ((byte >> (7 - i % 8)) & 1));
            break;
        case 'h':
            // h gives the low half of the byte first and H the high half: 0x1F reads as "f1" and
            // "1f".
            text[i] = kHex[(i % 2 == 0 ? byte : byte >> 4) & 0xF];
            break;
        default:
            text[i] = kHex[(i % 2 == 0 ? byte >> 4 : byte) & 0xF];
            break;
        }
    }
    return valuePtr;
}

int BinaryScan(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (objc < 4) {
        Jix_WrongNumArgs(interp, 2, objv,
                         "value formatString ?varName varName ...?");
        return JIX_ERROR;
    }
    int length;
    const unsigned char *data = Jix_GetByteArrayFromObj(objv[2], &length);
    /* The data may be converted away while variables are set (a trace, or
     * the same value as a name): work on a reference that keeps it. */
    Jix_Obj *dataObj = objv[2];
    Jix_IncrRefCount(dataObj);
    int fmtLength;
    const char *p = Jix_GetStringFromObj(objv[3], &fmtLength);
    const char *end = p + fmtLength;
    int64_t pos = 0;
    // Variable names follow the command, the option, the value and the format.
    int arg = 4;
    int assigned = 0;
    int code = JIX_OK;
    Spec spec;
    // Failures leave the loop through code instead of returning, so the reference to the data is
    // released on every path. A break with code still JIX_OK means the data ran out, which is no
    // error: the scan just ends, and the result tells how many variables were set.
    while (code == JIX_OK && NextSpec(p, end, &spec)) {
        Jix_UniChar type = spec.type;
        int size = NumericSize(type);
        int64_t remaining = length - pos;
        Jix_Obj *valuePtr = nullptr;
        if (type == '@') {
            if (spec.count == kCountNone) {
                code = MissingAtCount(interp);
                break;
            }
            // A target past the end is clamped to the end, so the fields after it find no bytes
            // left.
            pos = (spec.count == kCountAll || spec.count > length) ? length
                                                                    : spec.count;
            continue;
        } else if (type == 'x') {
            int64_t count = spec.count == kCountNone ? 1 : spec.count;
            // Unlike in `binary format`, "*" is allowed here, because the data has an end to skip
            // to.
            pos = (spec.count == kCountAll || count > remaining) ? length
                                                                 : pos + count;
            continue;
        } else if (type == 'X') {
            int64_t count = spec.count == kCountNone ? 1 : spec.count;
            pos = (spec.count == kCountAll || count > pos) ? 0 : pos - count;
            continue;
        } else if (!IsTextType(type) && size == 0) {
            code = BadSpec(interp, type);
            break;
        }
        // Tested before the data is looked at, so a field without a variable is an error even when
        // no bytes remain for it.
        if (arg >= objc) {
            code = NotEnoughArgs(interp);
            break;
        }
        if (type == 'a' || type == 'A') {
            int64_t count = spec.count == kCountAll    ? remaining
                            : spec.count == kCountNone ? 1
                                                       : spec.count;
            if (count > remaining) {
                break;
            }
            int64_t n = count;
            // A drops trailing zeros and spaces from the value, but the position still moves over
            // the whole field: "A5" on "ab" and three spaces stores "ab" and advances by 5.
            if (type == 'A') {
                while (n > 0 && (data[pos + n - 1] == 0 || data[pos + n - 1] == ' ')) {
                    n--;
                }
            }
            valuePtr = Jix_NewByteArrayObj(data + pos, static_cast<int>(n));
            pos += count;
        } else if (IsTextType(type)) {
            int perByte = (type == 'b' || type == 'B') ? 8 : 2;
            // Counted in digits: 3 remaining bytes offer 24 binary or 6 hexadecimal ones.
            int64_t available = remaining * perByte;
            int64_t count = spec.count == kCountAll    ? available
                            : spec.count == kCountNone ? 1
                                                       : spec.count;
            if (count > available) {
                break;
            }
            valuePtr = UnpackDigits(interp, type, count, data + pos);
            if (valuePtr == nullptr) {
                code = JIX_ERROR;
                break;
            }
            // Whole bytes are consumed: "b3" uses three bits and skips the other five, so the next
            // field starts on a byte boundary.
            pos += TextBytes(type, count);
        } else if (spec.count == kCountNone) {
            if (remaining < size) {
                break;
            }
            valuePtr = UnpackNumber(type, data + pos);
            pos += size;
        } else {
            // "*" takes whole values only: 7 bytes under s give 3 values and leave one byte
            // unread. If none fit, the variable is set to an empty list.
            int64_t count = spec.count == kCountAll ? remaining / size
                                                    : spec.count;
            // The product is computed in 64 bits, so a count of INT_MAX cannot wrap and slip past
            // the test.
            if (count * size > remaining) {
                break;
            }
            jixtext::ObjVector items;
            for (int64_t i = 0; i < count; i++) {
                items.Push(UnpackNumber(type, data + pos));
                pos += size;
            }
            valuePtr = items.NewList();
        }
        Jix_Obj *namePtr = objv[arg++];
        // Our reference spans the call, so the value can be released in the same way whether or
        // not it was stored.
        Jix_IncrRefCount(valuePtr);
        if (Jix_ObjSetVar2(interp, namePtr, nullptr, valuePtr,
                           JIX_LEAVE_ERR_MSG) == nullptr) {
            code = JIX_ERROR;
        } else {
            assigned++;
        }
        Jix_DecrRefCount(valuePtr);
        if (code == JIX_OK) {
            /* Setting a variable may have changed the data's type. */
            data = Jix_GetByteArrayFromObj(dataObj, &length);
        }
    }
    Jix_DecrRefCount(dataObj);
    if (code == JIX_OK) {
        Jix_ResetResult(interp);
        // The number of variables set, which is below the number of names given when the data ran
        // out early.
        Jix_SetObjResult(interp, Jix_NewIntObj(assigned));
    }
    return code;
}

} // namespace

int Jix_BinaryObjCmd(ClientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    // The order matters: the index found here selects the function below. The null entry ends the
    // table.
    static const char *const options[] = {"format", "scan", nullptr};
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    return index == 0 ? BinaryFormat(interp, objc, objv)
                      : BinaryScan(interp, objc, objv);
}
