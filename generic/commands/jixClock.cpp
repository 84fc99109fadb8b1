/*
 * jixClock.cpp --
 *
 *	The `clock` command: the current time in seconds, the millisecond
 *	counter, formatting a time (jixClockFormat.cpp) and scanning
 *	free-form date text (jixDateScan.cpp). Times are seconds since
 *	1970-01-01 00:00:00 GMT in 32-bit integers; the zone and calendar
 *	fields come from jixClockZone.cpp.
 */

#include "commands/jixClockInt.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"
#include "platform/jixPlatform.h"

namespace {

constexpr const char *kOptions[] = {"clicks", "format", "scan", "seconds",
                                    nullptr};
enum Option { Clicks, Format, Scan, Seconds };

constexpr const char *kFormatSwitches[] = {"-format", "-gmt", nullptr};
enum FormatSwitch { FormatFormat, FormatGmt };

constexpr const char *kScanSwitches[] = {"-base", "-gmt", nullptr};
enum ScanSwitch { ScanBase, ScanGmt };

constexpr const char *kFormatUsage = "clockval ?-format string? ?-gmt boolean?";
constexpr const char *kScanUsage = "dateString ?-base clockValue? ?-gmt boolean?";

/* Room the format routine may fill: 40 bytes per "%" field, one per
 * other byte, one more for good measure. */
long long FormatRoom(const char *format, int length) {
    long long room = 1;
    for (int i = 0; i < length; i++) {
        room += format[i] == '%' ? 40 : 1;
    }
    return room;
}

/*
 * Reads the option/value pairs after the third word. `take` handles one
 * switch (its index and value word) and returns a completion code. An odd
 * word left over is a usage error.
 */
template <typename Take>
int ReadSwitches(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 const char *const switches[], const char *usage, Take take) {
    int i = 3;
    for (; i + 1 < objc; i += 2) {
        int index;
        if (Jix_GetIndexFromObj(interp, objv[i], switches, "switch", 0,
                                &index) != JIX_OK ||
            take(index, objv[i + 1]) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    if (i != objc) {
        Jix_WrongNumArgs(interp, 2, objv, usage);
        return JIX_ERROR;
    }
    return JIX_OK;
}

bool CountOk(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
             const char *usage) {
    if (objc < 3 || objc > 7) {
        Jix_WrongNumArgs(interp, 2, objv, usage);
        return false;
    }
    return true;
}

int FormatCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    long clockValue;
    if (!CountOk(interp, objc, objv, kFormatUsage) ||
        Jix_GetLongFromObj(interp, objv[2], &clockValue) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Obj *formatPtr = nullptr;
    int useGMT = 0;
    int code = ReadSwitches(interp, objc, objv, kFormatSwitches, kFormatUsage,
                            [&](int index, Jix_Obj *valuePtr) {
                                if (index == FormatGmt) {
                                    return Jix_GetBooleanFromObj(interp, valuePtr,
                                                                 &useGMT);
                                }
                                formatPtr = valuePtr;
                                return JIX_OK;
                            });
    if (code != JIX_OK) {
        return code;
    }
    int length;
    const char *format = formatPtr != nullptr
                             ? Jix_GetStringFromObj(formatPtr, &length)
                             : "%a %b %d %X %Z %Y";
    if (formatPtr == nullptr) {
        length = static_cast<int>(strlen(format));
    }
    JixDateFields fields;
    JixpGetDate(clockValue, useGMT, &fields);
    char zoneName[JIXP_ZONE_NAME_SIZE] = "GMT";
    if (!useGMT) {
        JixpGetTZName(fields.isdst, zoneName);
    }
    Jix_DString ds;
    Jix_DStringInit(&ds);
    long long written = JixpStrftime(&ds, FormatRoom(format, length), format,
                                     length, &fields, clockValue, zoneName);
    if (written == 0 && length > 0) {
        Jix_DStringFree(&ds);
        Jix_AppendResult(interp, "bad format string \"", format, "\"", nullptr);
        return JIX_ERROR;
    }
    Jix_DStringResult(interp, &ds);
    return JIX_OK;
}

int ScanCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    if (!CountOk(interp, objc, objv, kScanUsage)) {
        return JIX_ERROR;
    }
    Jix_Obj *basePtr = nullptr;
    int useGMT = 0;
    int code = ReadSwitches(interp, objc, objv, kScanSwitches, kScanUsage,
                            [&](int index, Jix_Obj *valuePtr) {
                                if (index == ScanGmt) {
                                    return Jix_GetBooleanFromObj(interp, valuePtr,
                                                                 &useGMT);
                                }
                                basePtr = valuePtr;
                                return JIX_OK;
                            });
    if (code != JIX_OK) {
        return code;
    }
    long base;
    if (basePtr == nullptr) {
        base = JixWrap32(JixpGetSeconds());
    } else if (Jix_GetLongFromObj(interp, basePtr, &base) != JIX_OK) {
        return JIX_ERROR;
    }
    int zone = useGMT ? JIX_ZONE_GMT : JixpGetTimeZone(base);
    int length;
    const char *text = Jix_GetStringFromObj(objv[2], &length);
    long long time;
    if (!JixScanDate(text, length, base, zone, &time)) {
        Jix_AppendResult(interp, "unable to convert date-time string \"", text,
                         "\"", nullptr);
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, Jix_NewLongObj(static_cast<long>(time)));
    return JIX_OK;
}

/* clicks and seconds take no arguments. */
int CounterCmd(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
               long long value) {
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 2, objv, nullptr);
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, Jix_NewLongObj(JixWrap32(value)));
    return JIX_OK;
}

} // namespace

int Jix_ClockObjCmd(ClientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObj(interp, objv[1], kOptions, "option", 0, &index) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    switch (static_cast<Option>(index)) {
    case Clicks:
        return CounterCmd(interp, objc, objv,
                          static_cast<long long>(JixpGetClicks()));
    case Seconds:
        return CounterCmd(interp, objc, objv, JixpGetSeconds());
    case Format:
        return FormatCmd(interp, objc, objv);
    case Scan:
        return ScanCmd(interp, objc, objv);
    }
    return JIX_ERROR;
}
