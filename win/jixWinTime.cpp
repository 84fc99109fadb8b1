/*
 * jixWinTime.cpp --
 *
 *	The Windows share of time: the current time (from the system clock,
 *	not the C runtime's 32-bit time_t), the tick counter, and the local
 *	zone of the system's time-zone information, applied to a time by
 *	SystemTimeToTzSpecificLocalTime so its transition rules are the
 *	system's. The POSIX counterparts are in unix/jixUnixTime.cpp.
 */

#include "jixWinInt.h"
#include "platform/jixPlatform.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "io/jixIO.h"
#include "events/jixEvent.h"
#include "files/jixFile.h"
#include "startup/jixStartup.h"

#include <windows.h>

namespace {

/* 100-nanosecond intervals from 1601-01-01 to 1970-01-01. */
constexpr long long kEpochIntervals = 116444736000000000LL;
constexpr long long kIntervalsPerSecond = 10000000LL;

long long FromFileTime(const FILETIME &ft) {
    ULARGE_INTEGER value;
    value.LowPart = ft.dwLowDateTime;
    value.HighPart = ft.dwHighDateTime;
    return static_cast<long long>(value.QuadPart);
}

FILETIME ToFileTime(long long intervals) {
    ULARGE_INTEGER value;
    value.QuadPart = static_cast<unsigned long long>(intervals);
    FILETIME ft;
    ft.dwLowDateTime = value.LowPart;
    ft.dwHighDateTime = value.HighPart;
    return ft;
}

/* A UTF-16 zone name as UTF-8, cut to the room of the record. */
void CopyName(char *out, const WCHAR *name, int maxChars) {
    int length = 0;
    for (int i = 0; i < maxChars && name[i] != 0; i++) {
        char buffer[8];
        int n = Jix_UniCharToUtf(name[i], buffer);
        if (length + n >= JIXP_ZONE_NAME_SIZE) {
            break;
        }
        memcpy(out + length, buffer, n);
        length += n;
    }
    out[length] = '\0';
}

/* Seconds west at `t` by the zone's rules; false when they cannot say. */
bool OffsetAt(TIME_ZONE_INFORMATION *tzi, long long t, int *westPtr) {
    long long intervals = t * kIntervalsPerSecond + kEpochIntervals;
    if (intervals < 0) {
        return false;
    }
    FILETIME utcFile = ToFileTime(intervals);
    SYSTEMTIME utc, local;
    FILETIME localFile;
    if (!FileTimeToSystemTime(&utcFile, &utc) ||
        !SystemTimeToTzSpecificLocalTime(tzi, &utc, &local) ||
        !SystemTimeToFileTime(&local, &localFile)) {
        return false;
    }
    *westPtr = static_cast<int>((intervals - FromFileTime(localFile)) /
                                kIntervalsPerSecond);
    return true;
}

} // namespace

extern "C" {

long long JixpGetSeconds(void) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (FromFileTime(now) - kEpochIntervals) / kIntervalsPerSecond;
}

unsigned long JixpGetClicks(void) { return GetTickCount(); }

void JixpGetSystemZone(long long t, JixpSystemZone *zonePtr) {
    TIME_ZONE_INFORMATION tzi;
    if (GetTimeZoneInformation(&tzi) == TIME_ZONE_ID_INVALID) {
        memset(zonePtr, 0, sizeof(*zonePtr));
        return;
    }
    zonePtr->standardWest = static_cast<int>((tzi.Bias + tzi.StandardBias) * 60);
    zonePtr->offsetWest = zonePtr->standardWest;
    zonePtr->isDst = 0;
    int west;
    if (tzi.StandardDate.wMonth != 0 && OffsetAt(&tzi, t, &west)) {
        zonePtr->offsetWest = west;
        zonePtr->isDst = west != zonePtr->standardWest;
    }
    CopyName(zonePtr->names[0], tzi.StandardName, 32);
    CopyName(zonePtr->names[1], tzi.DaylightName, 32);
}

} // extern "C"
