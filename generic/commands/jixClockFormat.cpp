/*
 * jixClockFormat.cpp --
 *
 *	The format routine of `clock format`. It is our own rather than the C
 *	library's strftime, so that names, composite fields and the zone name
 *	read the same on every build and in every locale. The output is
 *	limited to the room the caller allows; running out of it makes the
 *	whole call produce nothing, which the command reports as a bad format.
 */

#include "platform/jixPlatform.h"
#include "values/jixValues.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixInterp.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"

#include <string_view>

namespace {

constexpr const char *kDayNames[7] = {"Sunday",   "Monday", "Tuesday",
                                      "Wednesday", "Thursday", "Friday",
                                      "Saturday"};
constexpr const char *kMonthNames[12] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

/* Fields that stand for a fixed format of other fields. */
struct Composite {
    char field;
    const char *format;
};
constexpr Composite kComposites[] = {
    {'c', "%a %b %d %H:%M:%S %Y"}, {'x', "%m/%d/%y"}, {'X', "%H:%M:%S"},
    {'r', "%I:%M:%S %p"},          {'D', "%m/%d/%y"}, {'R', "%H:%M"},
    {'T', "%H:%M:%S"},
};

/* Bytes of the UTF-8 character starting with `lead`, at most `left`. */
int CharLength(unsigned char lead, size_t left) {
    int n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 1;
    return static_cast<int>(static_cast<size_t>(n) < left ? n : left);
}

class Formatter {
  public:
    Formatter(Jix_DString *dsPtr, long long room, const JixDateFields &f,
              long long seconds, const char *zoneName)
        : ds_(dsPtr), room_(room), f_(f), seconds_(seconds),
          zoneName_(zoneName) {}

    /* Formats the whole text; false when the room ran out. */
    bool Run(std::string_view format) {
        for (size_t i = 0; i < format.size() && !full_; i++) {
            if (format[i] != '%' || i + 1 == format.size()) {
                Put(format.substr(i, 1));
                continue;
            }
            size_t field = i + 1;
            if ((format[field] == 'E' || format[field] == 'O') &&
                field + 1 < format.size()) {
                field++;
            }
            int length = CharLength(static_cast<unsigned char>(format[field]),
                                    format.size() - field);
            Field(format.substr(field, length));
            i = field + length - 1;
        }
        return !full_;
    }

  private:
    void Put(std::string_view text) {
        if (full_ || static_cast<long long>(text.size()) > room_ - used_) {
            full_ = true;
            return;
        }
        Jix_DStringAppend(ds_, text.data(), static_cast<int>(text.size()));
        used_ += static_cast<long long>(text.size());
    }

    /* `value` right-aligned in `width`, filled with zeros or spaces. */
    void Number(long long value, int width, char fill = '0') {
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(value)
                     : static_cast<unsigned long long>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) {
            digits[n++] = '-';
        }
        char text[48];
        int length = 0;
        for (int pad = width - n; pad > 0; pad--) {
            text[length++] = fill;
        }
        while (n > 0) {
            text[length++] = digits[--n];
        }
        Put(std::string_view(text, length));
    }

    /* Monday 0 ... Sunday 6. */
    int MondayWeekDay() const { return f_.wday == 0 ? 6 : f_.wday - 1; }

    int IsoWeek() const {
        int shifted = f_.yday - MondayWeekDay() + 7;
        int week = shifted / 7;
        if (shifted % 7 > 3) {
            return week + 1;
        }
        return week == 0 ? 53 : week;
    }

    int TwelveHour() const { return f_.hour % 12 == 0 ? 12 : f_.hour % 12; }

    void Field(std::string_view spec) {
        if (spec.size() != 1) {
            Put(spec);
            return;
        }
        char c = spec[0];
        for (const Composite &composite : kComposites) {
            if (composite.field == c) {
                Run(composite.format);
                return;
            }
        }
        int year = f_.year + 1900;
        switch (c) {
        case 'a': Put(std::string_view(kDayNames[f_.wday], 3)); break;
        case 'A': Put(kDayNames[f_.wday]); break;
        case 'b':
        case 'h': Put(std::string_view(kMonthNames[f_.mon], 3)); break;
        case 'B': Put(kMonthNames[f_.mon]); break;
        case 'C': Number(year / 100, 2); break;
        case 'y': Number(year % 100, 2); break;
        case 'Y': Number(year, 4); break;
        case 'd': Number(f_.mday, 2); break;
        case 'e': Number(f_.mday, 2, ' '); break;
        case 'j': Number(f_.yday + 1, 3); break;
        case 'H': Number(f_.hour, 2); break;
        case 'k': Number(f_.hour, 2, ' '); break;
        case 'I': Number(TwelveHour(), 2); break;
        case 'l': Number(TwelveHour(), 2, ' '); break;
        case 'M': Number(f_.min, 2); break;
        case 'S': Number(f_.sec, 2); break;
        case 'm': Number(f_.mon + 1, 2); break;
        case 'p': Put(f_.hour < 12 ? "AM" : "PM"); break;
        case 'n': Put("\n"); break;
        case 't': Put("\t"); break;
        case 's': Number(seconds_, 1); break;
        case 'u': Number(MondayWeekDay() + 1, 1); break;
        case 'w': Number(f_.wday, 1); break;
        case 'U': Number((f_.yday - f_.wday + 7) / 7, 2); break;
        case 'W': Number((f_.yday - MondayWeekDay() + 7) / 7, 2); break;
        case 'V': Number(IsoWeek(), 2); break;
        case 'Z': Put(*zoneName_ != '\0' ? zoneName_ : "%Z"); break;
        default: Put(spec); break;
        }
    }

    Jix_DString *ds_;
    long long room_;
    long long used_ = 0;
    bool full_ = false;
    const JixDateFields &f_;
    long long seconds_;
    const char *zoneName_;
};

} // namespace

extern "C" long long JixpStrftime(Jix_DString *dsPtr, long long room,
                                  const char *format, int formatLength,
                                  const JixDateFields *fieldsPtr,
                                  long long seconds, const char *zoneName) {
    int start = Jix_DStringLength(dsPtr);
    Formatter formatter(dsPtr, room, *fieldsPtr, seconds, zoneName);
    if (!formatter.Run(std::string_view(format, formatLength))) {
        Jix_DStringSetLength(dsPtr, start);
        return 0;
    }
    return Jix_DStringLength(dsPtr) - start;
}
