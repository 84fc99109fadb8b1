/*
 * jixClockZone.cpp --
 *
 *	The local time zone and the calendar fields of a time, the same on
 *	every build. GMT fields come from the calendar arithmetic of
 *	jixClockInt.h, in 64 bits, so no C runtime's 32-bit time_t limits
 *	them. The local zone is read from TZ on every call, as the C library
 *	would after re-reading the environment: a value of the form
 *	"std offset [dst [offset] [,start[/time],end[/time]]]" (offsets in
 *	hours west, as "EST5EDT" or "CET-1CEST,M3.5.0,M10.5.0/3") is
 *	evaluated here; any other value, or none, leaves the zone to the
 *	platform's JixpGetSystemZone.
 *
 *	Local fields follow one rule for times before 1970: they are the GMT
 *	fields shifted by the standard offset, without daylight saving, on
 *	every build and whatever the zone's history.
 */

#include "commands/jixClockInt.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"
#include "platform/jixPlatform.h"

#include <stdlib.h>
#include <string.h>

#include <string_view>

namespace {

using namespace jixclock;

/* ------------------------------------------------------------------------
 * GMT fields.
 */

struct Civil {
    long long year;
    int month; /* 1-12 */
    int day;   /* 1-31 */
};

/* Inverse of DaysFromCivil. */
constexpr Civil CivilFromDays(long long days) {
    long long z = days + 719468;
    long long era = FloorDiv(z, 146097);
    long long dayOfEra = z - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 -
                           dayOfEra / 146096) / 365;
    long long dayOfYear =
        dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3
                                                     : monthFromMarch - 9);
    long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

static_assert(CivilFromDays(0).year == 1970 && CivilFromDays(0).day == 1);
static_assert(CivilFromDays(-1).year == 1969 && CivilFromDays(-1).month == 12);
static_assert(CivilFromDays(11016).month == 2 && CivilFromDays(11016).day == 29);

/* Times further out than this are clamped: the fields of a time are only
 * asked for near the 32-bit range, and the clamp keeps the year in an
 * int whatever a caller passes. */
constexpr long long kFieldLimit = 1LL << 40;

void GmtFields(long long time, JixDateFields *f) {
    if (time > kFieldLimit) {
        time = kFieldLimit;
    } else if (time < -kFieldLimit) {
        time = -kFieldLimit;
    }
    long long days = FloorDiv(time, kSecondsPerDay);
    int secondOfDay = static_cast<int>(time - days * kSecondsPerDay);
    Civil civil = CivilFromDays(days);
    f->sec = secondOfDay % 60;
    f->min = secondOfDay / 60 % 60;
    f->hour = secondOfDay / 3600;
    f->mday = civil.day;
    f->mon = civil.month - 1;
    f->year = static_cast<int>(civil.year - 1900);
    f->wday = WeekDay(days);
    f->yday = static_cast<int>(days - DaysFromCivil(civil.year, 1, 1));
    f->isdst = 0;
}

/* ------------------------------------------------------------------------
 * Zone rules read from TZ.
 */

/* A change between standard and daylight time, in local time of the
 * period it ends. */
struct Transition {
    char kind;          /* 'J' day 1-365 without Feb 29, 'D' day 0-365, 'M' */
    int number;         /* J and D: the day; M: the month 1-12 */
    int week;           /* M: 1-5, 5 meaning the last */
    int weekDay;        /* M: 0-6 */
    int secondOfDay;    /* may be negative or past a day */
};

constexpr int kNameSize = 16;

struct ZoneRule {
    int standardWest; /* seconds */
    int daylightWest;
    bool hasDaylight;
    Transition start; /* into daylight saving */
    Transition end;   /* back to standard time */
    char names[2][kNameSize];
};

/* Reads a TZ value; every part is checked, anything else is refused. */
class RuleReader {
  public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    bool Read(ZoneRule *r) {
        if (!Name(r->names[0]) || !Offset(&r->standardWest, 24)) {
            return false;
        }
        r->hasDaylight = false;
        r->names[1][0] = '\0';
        if (AtEnd()) {
            return true;
        }
        r->hasDaylight = true;
        if (!Name(r->names[1])) {
            return false;
        }
        r->daylightWest = r->standardWest - 3600;
        if (!AtEnd() && Peek() != ',' && !Offset(&r->daylightWest, 24)) {
            return false;
        }
        if (AtEnd()) {
            /* No rule given: the rule most zones written this way follow. */
            r->start = {'M', 3, 2, 0, 7200};
            r->end = {'M', 11, 1, 0, 7200};
            return true;
        }
        return Take(',') && Change(&r->start) && Take(',') &&
               Change(&r->end) && AtEnd();
    }

  private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    bool Take(char c) {
        if (Peek() != c) {
            return false;
        }
        pos_++;
        return true;
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsAlpha(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    /* Three or more letters, or <...> of letters, digits and signs. */
    bool Name(char *out) {
        bool quoted = Take('<');
        size_t first = pos_;
        while (!AtEnd() &&
               (IsAlpha(Peek()) ||
                (quoted && (IsDigit(Peek()) || Peek() == '+' || Peek() == '-')))) {
            pos_++;
        }
        size_t length = pos_ - first;
        if ((quoted && !Take('>')) || length < 3 || length >= kNameSize) {
            return false;
        }
        memcpy(out, text_.data() + first, length);
        out[length] = '\0';
        return true;
    }

    /* Up to `digits` digits with a value of at most `max`. */
    bool Number(int digits, int max, int *value) {
        if (!IsDigit(Peek())) {
            return false;
        }
        int n = 0;
        for (int i = 0; i < digits && IsDigit(Peek()); i++) {
            n = n * 10 + (text_[pos_++] - '0');
        }
        *value = n;
        return n <= max && !IsDigit(Peek());
    }

    /* [+-]hh[:mm[:ss]] in seconds; hours at most maxHours. */
    bool Offset(int *seconds, int maxHours) {
        int sign = 1;
        if (Peek() == '+' || Peek() == '-') {
            sign = text_[pos_++] == '-' ? -1 : 1;
        }
        int hours = 0, minutes = 0, secs = 0;
        if (!Number(3, maxHours, &hours)) {
            return false;
        }
        if (Take(':') && (!Number(2, 59, &minutes) ||
                          (Take(':') && !Number(2, 59, &secs)))) {
            return false;
        }
        *seconds = sign * (hours * 3600 + minutes * 60 + secs);
        return true;
    }

    /* Jn, n or Mm.w.d, then an optional /time (02:00:00 by default). */
    bool Change(Transition *t) {
        *t = {'D', 0, 0, 0, 7200};
        bool ok;
        if (Take('J')) {
            t->kind = 'J';
            ok = Number(3, 365, &t->number) && t->number >= 1;
        } else if (Take('M')) {
            t->kind = 'M';
            ok = Number(2, 12, &t->number) && t->number >= 1 && Take('.') &&
                 Number(1, 5, &t->week) && t->week >= 1 && Take('.') &&
                 Number(1, 6, &t->weekDay);
        } else {
            ok = Number(3, 365, &t->number);
        }
        if (ok && Take('/')) {
            ok = Offset(&t->secondOfDay, 167);
        }
        return ok;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

bool ReadZoneRule(ZoneRule *r) {
    const char *tz = getenv("TZ");
    if (tz == nullptr || *tz == '\0' || *tz == ':') {
        return false;
    }
    return RuleReader(tz).Read(r);
}

/* The day (counted from 1970) a transition falls on in `year`. */
long long TransitionDay(long long year, const Transition &t) {
    long long newYear = DaysFromCivil(year, 1, 1);
    switch (t.kind) {
    case 'J':
        return newYear + t.number - 1 +
               ((IsLeapYear(year) && t.number >= 60) ? 1 : 0);
    case 'M': {
        long long first = DaysFromCivil(year, t.number, 1);
        int day = (t.weekDay - WeekDay(first) + 7) % 7 + 7 * (t.week - 1);
        while (day >= MonthLength(year, t.number)) {
            day -= 7;
        }
        return first + day;
    }
    default:
        return newYear + t.number;
    }
}

/* Seconds west at `time`, and whether that is daylight time. */
int RuleOffset(const ZoneRule &r, long long time, int *isDstPtr) {
    *isDstPtr = 0;
    if (!r.hasDaylight) {
        return r.standardWest;
    }
    JixDateFields local;
    GmtFields(time - r.standardWest, &local);
    long long year = local.year + 1900LL;
    long long start = TransitionDay(year, r.start) * kSecondsPerDay +
                      r.start.secondOfDay + r.standardWest;
    long long end = TransitionDay(year, r.end) * kSecondsPerDay +
                    r.end.secondOfDay + r.daylightWest;
    bool daylight = start < end ? (time >= start && time < end)
                                : (time >= start || time < end);
    *isDstPtr = daylight ? 1 : 0;
    return daylight ? r.daylightWest : r.standardWest;
}

/* The local zone at `time`: seconds west, daylight flag, standard offset. */
int LocalOffset(long long time, int *isDstPtr, int *standardWestPtr) {
    ZoneRule rule;
    if (ReadZoneRule(&rule)) {
        *standardWestPtr = rule.standardWest;
        return RuleOffset(rule, time, isDstPtr);
    }
    JixpSystemZone zone;
    JixpGetSystemZone(time, &zone);
    *isDstPtr = zone.isDst;
    *standardWestPtr = zone.standardWest;
    return zone.offsetWest;
}

} // namespace

extern "C" {

int JixpGetTimeZone(long long currentTime) {
    int isDst, standardWest;
    LocalOffset(currentTime, &isDst, &standardWest);
    return standardWest / 60;
}

void JixpGetDate(long long time, int useGMT, JixDateFields *fieldsPtr) {
    if (useGMT) {
        GmtFields(time, fieldsPtr);
        return;
    }
    int isDst, standardWest;
    int west = LocalOffset(time, &isDst, &standardWest);
    if (time < 0) {
        west = standardWest;
        isDst = 0;
    }
    GmtFields(time - west, fieldsPtr);
    fieldsPtr->isdst = isDst;
}

void JixpGetTZName(int isDst, char name[JIXP_ZONE_NAME_SIZE]) {
    int which = isDst ? 1 : 0;
    ZoneRule rule;
    if (ReadZoneRule(&rule)) {
        memcpy(name, rule.names[which], kNameSize);
        return;
    }
    JixpSystemZone zone;
    JixpGetSystemZone(JixpGetSeconds(), &zone);
    memcpy(name, zone.names[which], JIXP_ZONE_NAME_SIZE);
    name[JIXP_ZONE_NAME_SIZE - 1] = '\0';
}

} // extern "C"
