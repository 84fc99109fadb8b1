/*
 * clock_fuzz.cpp --
 *
 *	libFuzzer target for `clock scan` and `clock format`. Input: one byte
 *	of flags, four bytes of a time (little-endian, signed 32 bits), then
 *	the text. Flags: bit 0 formats (the text is the format) instead of
 *	scanning (the text is the date), bit 1 adds "-gmt 1", bits 2-3 pick
 *	the zone in TZ. A formatted time must also scan back to itself
 *	through the default format in GMT, for every year the scanner takes.
 */

#include "format_fuzzwords.h"

#include "platform/jixPlatform.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

constexpr const char *kZones[] = {
    "EST5EDT,M3.2.0,M11.1.0",
    "AEST-10AEDT,M10.1.0,M4.1.0/3",
    "<+0530>-5:30",
    "NZST-12NZDT,M9.5.0,M4.1.0/3",
};

/* Runs the words as a clock command; the result's text, or "" on error. */
bool RunClock(std::initializer_list<std::string> args, std::string *resultPtr) {
    Jix_Obj *words[fuzzwords::kMaxWords];
    int n = 0;
    words[n] = Jix_NewStringObj("clock", -1);
    Jix_IncrRefCount(words[n++]);
    for (const std::string &arg : args) {
        words[n] = Jix_NewStringObj(arg.data(), static_cast<int>(arg.size()));
        Jix_IncrRefCount(words[n++]);
    }
    Jix_Interp *interp = fuzzwords::TheInterp();
    int code = Jix_ClockObjCmd(nullptr, interp, n, words);
    int length;
    const char *text = Jix_GetStringFromObj(Jix_GetObjResult(interp), &length);
    resultPtr->assign(text, static_cast<size_t>(length));
    Jix_ResetResult(interp);
    for (int i = 0; i < n; i++) {
        Jix_DecrRefCount(words[i]);
    }
    return code == JIX_OK;
}

/* The default GMT text of a time must scan back to the time. */
void CheckRoundTrip(int32_t time) {
    JixDateFields fields;
    JixpGetDate(time, 1, &fields);
    if (fields.year + 1900 < 1902 || fields.year + 1900 > 2037) {
        return;
    }
    std::string value = std::to_string(time), text, back;
    if (!RunClock({"format", value, "-gmt", "1"}, &text) ||
        !RunClock({"scan", text, "-gmt", "1", "-base", "0"}, &back) ||
        back != value) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) {
        return 0;
    }
    uint8_t flags = data[0];
    uint32_t bits = static_cast<uint32_t>(data[1]) | data[2] << 8 |
                    data[3] << 16 | static_cast<uint32_t>(data[4]) << 24;
    int32_t time = static_cast<int32_t>(bits);
    setenv("TZ", kZones[(flags >> 2) & 3], 1);
    std::string text(reinterpret_cast<const char *>(data + 5), size - 5);
    std::string gmt = (flags & 2) ? "1" : "0";
    std::string value = std::to_string(time), result;
    if (flags & 1) {
        RunClock({"format", value, "-format", text, "-gmt", gmt}, &result);
        CheckRoundTrip(time);
    } else if (RunClock({"scan", text, "-base", value, "-gmt", gmt}, &result)) {
        /* Whatever it scans is a time in the 32-bit range. */
        char *end;
        long long scanned = strtoll(result.c_str(), &end, 10);
        if (*end != '\0' || scanned < INT32_MIN || scanned > INT32_MAX) {
            abort();
        }
    }
    return 0;
}
