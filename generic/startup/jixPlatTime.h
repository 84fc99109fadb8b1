/*
 * jixPlatTime.h --
 *
 *	Time as the core sees it: the current time, a millisecond counter,
 *	the local time zone, the calendar fields of a time and the format
 *	routine behind `clock format`.
 *
 *	unix/jixUnixTime.cpp and win/jixWinTime.cpp supply only what the
 *	operating system knows: JixpGetSeconds, JixpGetClicks and
 *	JixpGetSystemZone (the system's own zone, asked about one time at a
 *	time, in 64-bit arithmetic). Everything else is computed by our own
 *	code, once for both builds (generic/commands/jixClockZone.cpp and
 *	jixClockFormat.cpp), so that neither C runtime's locale, 32-bit
 *	time_t or zone rules show in script results: a TZ value written as
 *	"std offset [dst [offset] [,start[/time],end[/time]]]" is read by us
 *	on both builds; any other local zone comes from JixpGetSystemZone.
 */

#ifndef JIX_PLAT_TIME_H
#define JIX_PLAT_TIME_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Calendar fields of a time, in the layout of the C library's struct tm. */
typedef struct JixDateFields {
    int sec;   /* 0-59 */
    int min;   /* 0-59 */
    int hour;  /* 0-23 */
    int mday;  /* 1-31 */
    int mon;   /* 0-11 */
    int year;  /* years since 1900 */
    int wday;  /* 0 = Sunday */
    int yday;  /* 0-365 */
    int isdst; /* 1 in daylight-saving time */
} JixDateFields;

/* Room for a zone name in UTF-8, terminator included. */
#define JIXP_ZONE_NAME_SIZE 100

/* The system's local zone at one time. Offsets are seconds west of GMT. */
typedef struct JixpSystemZone {
    int offsetWest;   /* at that time, daylight saving included */
    int standardWest; /* of the zone's standard time */
    int isDst;
    char names[2][JIXP_ZONE_NAME_SIZE]; /* standard, daylight; "" unknown */
} JixpSystemZone;

/* ---- From the platform layer. */

/* Seconds since 1970-01-01 00:00:00 GMT. */
JIX_INTERNAL long long JixpGetSeconds(void);
/* Milliseconds since the system started (wraps). */
JIX_INTERNAL unsigned long JixpGetClicks(void);
/* The system zone (the environment's TZ on POSIX, the registry's zone on
 * Windows) at `time`. */
JIX_INTERNAL void JixpGetSystemZone(long long time, JixpSystemZone *zonePtr);

/* ---- Shared by both builds. */

/* The local zone's standard offset in minutes west of GMT, after
 * re-reading TZ from the environment. */
JIX_INTERNAL int JixpGetTimeZone(long long currentTime);
/* The calendar fields of `time`, in GMT or in the local zone. */
JIX_INTERNAL void JixpGetDate(long long time, int useGMT,
                              JixDateFields *fieldsPtr);
/* The name of the local zone in standard or daylight time, UTF-8; "" when
 * no name is known. */
JIX_INTERNAL void JixpGetTZName(int isDst, char name[JIXP_ZONE_NAME_SIZE]);

/*
 * The format routine: appends `format` with its "%" fields replaced to
 * `dsPtr`, writing at most `room` bytes. `seconds` is the time the fields
 * came from (for %s) and `zoneName` the name %Z writes. Returns the number
 * of bytes written, or 0 (and appends nothing) when the room ran out.
 */
JIX_INTERNAL long long JixpStrftime(Jix_DString *dsPtr, long long room,
                                    const char *format, int formatLength,
                                    const JixDateFields *fieldsPtr,
                                    long long seconds, const char *zoneName);

#ifdef __cplusplus
}
#endif

#endif /* JIX_PLAT_TIME_H */
