/*
 * jixUnixTime.cpp --
 *
 *	The POSIX share of time: the current time, a millisecond counter and
 *	the system's local zone, read through the C library's localtime_r
 *	(64-bit time_t on this build, so every 32-bit time converts). The
 *	Windows counterparts are in win/jixWinTime.cpp.
 */

#include "jixUnixInt.h"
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

#include <string.h>
#include <time.h>

namespace {

void CopyName(char *out, const char *name) {
    size_t length = name != nullptr ? strlen(name) : 0;
    if (length >= JIXP_ZONE_NAME_SIZE) {
        length = JIXP_ZONE_NAME_SIZE - 1;
    }
    memcpy(out, name != nullptr ? name : "", length);
    out[length] = '\0';
}

} // namespace

extern "C" {

long long JixpGetSeconds(void) {
    return static_cast<long long>(time(nullptr));
}

unsigned long JixpGetClicks(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long>(now.tv_sec * 1000LL +
                                      now.tv_nsec / 1000000);
}

void JixpGetSystemZone(long long t, JixpSystemZone *zonePtr) {
    tzset();
    zonePtr->standardWest = static_cast<int>(timezone);
    zonePtr->offsetWest = zonePtr->standardWest;
    zonePtr->isDst = 0;
    time_t when = static_cast<time_t>(t);
    struct tm fields;
    if (localtime_r(&when, &fields) != nullptr) {
        zonePtr->offsetWest = static_cast<int>(-fields.tm_gmtoff);
        zonePtr->isDst = fields.tm_isdst > 0;
    }
    CopyName(zonePtr->names[0], tzname[0]);
    CopyName(zonePtr->names[1], tzname[1]);
}

} // extern "C"
