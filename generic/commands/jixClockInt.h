/*
 * jixClockInt.h --
 *
 *	Notes shared by the files of the clock command: the Gregorian
 *	calendar arithmetic (constexpr, checked below), the date scanner's
 *	entry point and the special zone value meaning plain GMT.
 *	jixClock.cpp is the command, jixClockFormat.cpp the format routine,
 *	jixClockZone.cpp the local zone and calendar fields, jixDateScan.cpp
 *	the free-form date parser.
 */

#ifndef JIX_CLOCK_INT_H
#define JIX_CLOCK_INT_H

#include "platform/jixPlatform.h"

/* Zone of `clock scan -gmt`: GMT, without daylight saving. */
#define JIX_ZONE_GMT (-50000)

extern "C" {

/*
 * Parses free-form date text relative to `base` in the zone `zone`
 * (minutes west of GMT, or JIX_ZONE_GMT to read it, and do its calendar
 * arithmetic, in GMT). Returns 1 and the time, or 0 when the text is not
 * a date this grammar reads or the time is out of range. Keeps no state
 * between calls.
 */
JIX_INTERNAL int JixScanDate(const char *text, int length, long long base,
                             int zone, long long *timePtr);

}

namespace jixclock {

constexpr long long kSecondsPerDay = 86400;

constexpr long long FloorDiv(long long a, long long b) {
    long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr long long FloorMod(long long a, long long b) {
    return a - FloorDiv(a, b) * b;
}

constexpr bool IsLeapYear(long long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* Days in `month` (1-12) of `year`. */
constexpr int MonthLength(long long year, int month) {
    constexpr int lengths[12] = {31, 28, 31, 30, 31, 30,
                                 31, 31, 30, 31, 30, 31};
    return (month == 2 && IsLeapYear(year)) ? 29 : lengths[month - 1];
}

/* Days from 1970-01-01 to the date (proleptic Gregorian calendar). */
constexpr long long DaysFromCivil(long long year, int month, int day) {
    long long y = month <= 2 ? year - 1 : year;
    long long era = FloorDiv(y, 400);
    long long yearOfEra = y - era * 400;
    long long monthFromMarch = month > 2 ? month - 3 : month + 9;
    long long dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    long long dayOfEra =
        yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(1969, 12, 31) == -1);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(DaysFromCivil(1901, 12, 13) == -24856);

/* Day of the week (0 = Sunday) of a day counted from 1970-01-01. */
constexpr int WeekDay(long long days) {
    return static_cast<int>(FloorMod(days + 4, 7));
}

} // namespace jixclock

#endif /* JIX_CLOCK_INT_H */
