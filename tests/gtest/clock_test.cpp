/*
 * clock_test.cpp --
 *
 *	The clock where one zone cannot show it: zone rules of several TZ
 *	values (the script tests run in one), set for a test and put back,
 *	and the output room of the format routine.
 */

#include "jixtest.h"

#include "platform/jixPlatform.h"

#include <stdlib.h>

namespace {

/* Sets TZ for the life of the object and restores what was there. */
class ScopedTZ {
  public:
    explicit ScopedTZ(const char *value) {
        const char *old = getenv("TZ");
        hadValue_ = old != nullptr;
        if (hadValue_) {
            old_ = old;
        }
        Set(value);
    }
    ~ScopedTZ() { Set(hadValue_ ? old_.c_str() : nullptr); }
    ScopedTZ(const ScopedTZ &) = delete;
    ScopedTZ &operator=(const ScopedTZ &) = delete;

  private:
    static void Set(const char *value) {
#ifdef _WIN32
        std::string entry = std::string("TZ=") + (value ? value : "");
        _putenv(entry.c_str());
#else
        if (value != nullptr) {
            setenv("TZ", value, 1);
        } else {
            unsetenv("TZ");
        }
#endif
    }
    bool hadValue_ = false;
    std::string old_;
};

class ClockTest : public ScriptTest {};

TEST_F(ClockTest, ZoneRulesOfTZ) {
    struct Case {
        const char *tz;
        long time;
        const char *local;
    } cases[] = {
        /* Southern hemisphere: daylight saving spans the new year. */
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1167609600, "2007-01-01 11:00:00 AEDT"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 1183000000, "2007-06-28 13:06:40 AEST"},
        {"<+0530>-5:30", 0, "1970-01-01 05:30:00 +0530"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1183000000, "2007-06-28 05:06:40 CEST"},
        /* No rule given: the second Sunday of March to the first of
         * November. */
        {"EST5EDT", 1183000000, "2007-06-27 23:06:40 EDT"},
        {"PST8PDT", 1194166800, "2007-11-04 01:00:00 PST"},
        {"JST-9", 2147483647, "2038-01-19 12:14:07 JST"},
        /* Before 1970, standard time, also east of GMT at the very start
         * of the range. */
        {"JST-9", -2147483648L, "1901-12-14 05:45:52 JST"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", -15000000, "1969-07-11 10:20:00 CET"},
        /* Julian days never count February 29. */
        {"XXX3YYY,J60/2,300/-1", 1204300000, "2008-02-29 12:46:40 XXX"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tz);
        ScopedTZ tz(c.tz);
        std::string script = "clock format " + std::to_string(c.time) +
                             " -format {%Y-%m-%d %H:%M:%S %Z}";
        EXPECT_EQ(c.local, Ok(script.c_str()));
    }
}

TEST_F(ClockTest, ScanInOtherZones) {
    struct Case {
        const char *tz;
        const char *text;
        const char *time;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2007-07-01 12:00", "1183284000"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2007-07-01 12:00", "1183255200"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", "2007-01-01 12:00", "1167613200"},
        {"JST-9", "1/1/1970", "-32400"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ScopedTZ tz(c.tz);
        std::string script = std::string("clock scan {") + c.text + "}";
        EXPECT_EQ(c.time, Ok(script.c_str()));
    }
}

TEST_F(ClockTest, FormatRoutineKeepsToItsRoom) {
    JixDateFields fields;
    JixpGetDate(0, 1, &fields);
    const char *format = "%A %d";
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, "kept:", -1);
    /* "Thursday 01" is 11 bytes. */
    EXPECT_EQ(0, JixpStrftime(&ds, 10, format, 5, &fields, 0, "GMT"));
    EXPECT_STREQ("kept:", Jix_DStringValue(&ds));
    EXPECT_EQ(11, JixpStrftime(&ds, 11, format, 5, &fields, 0, "GMT"));
    EXPECT_STREQ("kept:Thursday 01", Jix_DStringValue(&ds));
    Jix_DStringFree(&ds);
}

} // namespace
