/*
 * jixDateScan.cpp --
 *
 *	Free-form date and time text for `clock scan`: a lexer with word
 *	tables (months, days, units, zones, relative words), a hand-written
 *	grammar over its tokens, and the arithmetic that turns what the text
 *	said into seconds relative to a base time.
 *
 *	The grammar reads one item at a time, deciding with a few tokens of
 *	look-ahead:
 *	    time   hh:mm[:ss] [meridian] [+-hhmm]   |  hh meridian
 *	    date   mm/dd[/yy]  |  yyyy-mm-dd  |  month dd [[,] yyyy]
 *	           |  dd month [yyyy]  |  "epoch"
 *	    day    [count | "last" | "next"] weekday [","]
 *	    zone   zone ["dst"]  |  daylight zone
 *	    rel    [count | "last" | "next"] unit ["ago"]
 *	    number a year (after a date and a time) or hhmm
 *	All state lives in one record per call, and all arithmetic is done
 *	in 64 bits with the result checked against the 32-bit range, so no
 *	text, however long or odd, can wrap a time or run past a buffer.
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

#include <stdint.h>

#include <string_view>

namespace {

using namespace jixclock;

/* ------------------------------------------------------------------------
 * Tokens and word tables.
 */

enum class Kind : unsigned char {
    End,
    Number,       /* digits */
    SignedNumber, /* a sign and digits */
    Char,         /* any other character */
    Meridian,     /* value: Meridian */
    Month,        /* 1-12 */
    Day,          /* 0-6 */
    Zone,         /* minutes west */
    DaylightZone, /* minutes west of its standard time */
    Dst,
    MinuteUnit, /* value: minutes */
    MonthUnit,  /* value: months */
    SecondUnit, /* value: seconds */
    Ordinal,    /* "last", "next": a count that is a word */
    Ago,
    Epoch,
    Unknown,
    TooBig, /* digits beyond the 32-bit range */
};

enum Meridian { kAM, kPM, k24 };

struct Token {
    Kind kind = Kind::End;
    long long value = 0;
    char ch = '\0';
};

struct Word {
    std::string_view text;
    Kind kind;
    int value;
};

constexpr Word kMonthsAndDays[] = {
    {"january", Kind::Month, 1},   {"february", Kind::Month, 2},
    {"march", Kind::Month, 3},     {"april", Kind::Month, 4},
    {"may", Kind::Month, 5},       {"june", Kind::Month, 6},
    {"july", Kind::Month, 7},      {"august", Kind::Month, 8},
    {"september", Kind::Month, 9}, {"sept", Kind::Month, 9},
    {"october", Kind::Month, 10},  {"november", Kind::Month, 11},
    {"december", Kind::Month, 12}, {"sunday", Kind::Day, 0},
    {"monday", Kind::Day, 1},      {"tuesday", Kind::Day, 2},
    {"tues", Kind::Day, 2},        {"wednesday", Kind::Day, 3},
    {"wednes", Kind::Day, 3},      {"thursday", Kind::Day, 4},
    {"thur", Kind::Day, 4},        {"thurs", Kind::Day, 4},
    {"friday", Kind::Day, 5},      {"saturday", Kind::Day, 6},
};

constexpr Word kUnits[] = {
    {"year", Kind::MonthUnit, 12},       {"month", Kind::MonthUnit, 1},
    {"fortnight", Kind::MinuteUnit, 20160}, {"week", Kind::MinuteUnit, 10080},
    {"day", Kind::MinuteUnit, 1440},     {"hour", Kind::MinuteUnit, 60},
    {"minute", Kind::MinuteUnit, 1},     {"min", Kind::MinuteUnit, 1},
    {"second", Kind::SecondUnit, 1},     {"sec", Kind::SecondUnit, 1},
};

constexpr Word kOtherWords[] = {
    {"tomorrow", Kind::MinuteUnit, 1440}, {"yesterday", Kind::MinuteUnit, -1440},
    {"today", Kind::MinuteUnit, 0},       {"now", Kind::MinuteUnit, 0},
    {"last", Kind::Ordinal, -1},          {"this", Kind::MinuteUnit, 0},
    {"next", Kind::Ordinal, 2},           {"ago", Kind::Ago, 1},
    {"epoch", Kind::Epoch, 0},
};

constexpr Word kZones[] = {
    {"gmt", Kind::Zone, 0},          {"ut", Kind::Zone, 0},
    {"utc", Kind::Zone, 0},          {"wet", Kind::Zone, 0},
    {"bst", Kind::DaylightZone, 0},  {"wat", Kind::Zone, 60},
    {"at", Kind::Zone, 120},         {"nft", Kind::Zone, 210},
    {"nst", Kind::Zone, 210},        {"ndt", Kind::DaylightZone, 210},
    {"ast", Kind::Zone, 240},        {"adt", Kind::DaylightZone, 240},
    {"est", Kind::Zone, 300},        {"edt", Kind::DaylightZone, 300},
    {"cst", Kind::Zone, 360},        {"cdt", Kind::DaylightZone, 360},
    {"mst", Kind::Zone, 420},        {"mdt", Kind::DaylightZone, 420},
    {"pst", Kind::Zone, 480},        {"pdt", Kind::DaylightZone, 480},
    {"yst", Kind::Zone, 540},        {"ydt", Kind::DaylightZone, 540},
    {"hst", Kind::Zone, 600},        {"hdt", Kind::DaylightZone, 600},
    {"cat", Kind::Zone, 600},        {"ahst", Kind::Zone, 600},
    {"nt", Kind::Zone, 660},         {"idlw", Kind::Zone, 720},
    {"cet", Kind::Zone, -60},        {"met", Kind::Zone, -60},
    {"mewt", Kind::Zone, -60},       {"mest", Kind::DaylightZone, -60},
    {"swt", Kind::Zone, -60},        {"sst", Kind::DaylightZone, -60},
    {"fwt", Kind::Zone, -60},        {"fst", Kind::DaylightZone, -60},
    {"eet", Kind::Zone, -120},       {"bt", Kind::Zone, -180},
    {"it", Kind::Zone, -210},        {"zp4", Kind::Zone, -240},
    {"zp5", Kind::Zone, -300},       {"ist", Kind::Zone, -330},
    {"zp6", Kind::Zone, -360},       {"wast", Kind::Zone, -420},
    {"wadt", Kind::DaylightZone, -420}, {"jt", Kind::Zone, -450},
    {"cct", Kind::Zone, -480},       {"jst", Kind::Zone, -540},
    {"cast", Kind::Zone, -570},      {"cadt", Kind::DaylightZone, -570},
    {"east", Kind::Zone, -600},      {"eadt", Kind::DaylightZone, -600},
    {"gst", Kind::Zone, -600},       {"nzt", Kind::Zone, -720},
    {"nzst", Kind::Zone, -720},      {"nzdt", Kind::DaylightZone, -720},
    {"idle", Kind::Zone, -720},      {"dst", Kind::Dst, 0},
};

/* Single letters; there is no "j". */
constexpr Word kMilitaryZones[] = {
    {"a", Kind::Zone, 60},   {"b", Kind::Zone, 120},  {"c", Kind::Zone, 180},
    {"d", Kind::Zone, 240},  {"e", Kind::Zone, 300},  {"f", Kind::Zone, 360},
    {"g", Kind::Zone, 420},  {"h", Kind::Zone, 480},  {"i", Kind::Zone, 540},
    {"k", Kind::Zone, 600},  {"l", Kind::Zone, 660},  {"m", Kind::Zone, 720},
    {"n", Kind::Zone, -60},  {"o", Kind::Zone, -120}, {"p", Kind::Zone, -180},
    {"q", Kind::Zone, -240}, {"r", Kind::Zone, -300}, {"s", Kind::Zone, -360},
    {"t", Kind::Zone, -420}, {"u", Kind::Zone, -480}, {"v", Kind::Zone, -540},
    {"w", Kind::Zone, -600}, {"x", Kind::Zone, -660}, {"y", Kind::Zone, -720},
    {"z", Kind::Zone, 0},
};

template <size_t N>
const Word *FindWord(const Word (&table)[N], std::string_view word) {
    for (const Word &entry : table) {
        if (entry.text == word) {
            return &entry;
        }
    }
    return nullptr;
}

/* Month and day names: three letters (or four ending in ".") match an
 * entry's first three letters, other words the whole entry. */
const Word *FindMonthOrDay(std::string_view word) {
    bool abbreviated =
        word.size() == 3 || (word.size() == 4 && word[3] == '.');
    for (const Word &entry : kMonthsAndDays) {
        if (abbreviated ? entry.text.substr(0, 3) == word.substr(0, 3)
                        : entry.text == word) {
            return &entry;
        }
    }
    return nullptr;
}

Token TokenFor(const Word *entry) {
    Token token;
    token.kind = entry->kind;
    token.value = entry->value;
    return token;
}

/* Looks a lower-cased word up, in the order the tables take precedence. */
Token LookUpWord(std::string_view word) {
    Token token;
    if (word == "am" || word == "a.m." || word == "pm" || word == "p.m.") {
        token.kind = Kind::Meridian;
        token.value = word[0] == 'a' ? kAM : kPM;
        return token;
    }
    const Word *entry = FindMonthOrDay(word);
    if (entry == nullptr) {
        entry = FindWord(kZones, word);
    }
    if (entry == nullptr) {
        entry = FindWord(kUnits, word);
    }
    if (entry == nullptr && word.size() > 1 && word.back() == 's') {
        entry = FindWord(kUnits, word.substr(0, word.size() - 1));
    }
    if (entry == nullptr) {
        entry = FindWord(kOtherWords, word);
    }
    if (entry == nullptr && word.size() == 1) {
        entry = FindWord(kMilitaryZones, word);
    }
    if (entry == nullptr && word.find('.') != std::string_view::npos) {
        char undotted[32];
        size_t n = 0;
        for (char c : word) {
            if (c != '.') {
                undotted[n++] = c;
            }
        }
        entry = FindWord(kZones, std::string_view(undotted, n));
    }
    if (entry != nullptr) {
        return TokenFor(entry);
    }
    token.kind = Kind::Unknown;
    return token;
}

/* ------------------------------------------------------------------------
 * The lexer.
 */

constexpr int kMaxWordLength = 19;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

class Lexer {
  public:
    explicit Lexer(std::string_view text) : text_(text) {}

    Token Next() {
        for (;;) {
            SkipSpace();
            if (AtEnd()) {
                return Token{};
            }
            char c = text_[pos_];
            if (c == '+' || c == '-') {
                pos_++;
                if (!AtEnd() && IsDigit(text_[pos_])) {
                    return Digits(c == '-' ? -1 : 1);
                }
                continue; /* a sign alone means nothing */
            }
            if (IsDigit(c)) {
                return Digits(0);
            }
            if (IsLetter(c)) {
                return WordToken();
            }
            if (c == '(') {
                SkipComment();
                continue;
            }
            pos_++;
            Token token;
            token.kind = Kind::Char;
            token.ch = c;
            return token;
        }
    }

  private:
    bool AtEnd() const { return pos_ >= text_.size(); }

    void SkipSpace() {
        while (!AtEnd() && IsSpace(text_[pos_])) {
            pos_++;
        }
    }

    /* Nested parentheses; an unclosed one runs to the end. */
    void SkipComment() {
        int depth = 0;
        do {
            char c = text_[pos_++];
            depth += (c == '(') - (c == ')');
        } while (depth > 0 && !AtEnd());
    }

    /* sign 0: unsigned; otherwise the sign of a signed number. */
    Token Digits(int sign) {
        Token token;
        token.kind = sign == 0 ? Kind::Number : Kind::SignedNumber;
        long long value = 0;
        while (!AtEnd() && IsDigit(text_[pos_])) {
            if (value <= INT32_MAX) {
                value = value * 10 + (text_[pos_] - '0');
            }
            pos_++;
        }
        if (value > INT32_MAX) {
            token.kind = Kind::TooBig;
        }
        token.value = sign < 0 ? -value : value;
        return token;
    }

    Token WordToken() {
        char word[kMaxWordLength];
        size_t n = 0;
        while (!AtEnd() && (IsLetter(text_[pos_]) || text_[pos_] == '.')) {
            if (n < sizeof(word)) {
                word[n++] = Lower(text_[pos_]);
            }
            pos_++;
        }
        return LookUpWord(std::string_view(word, n));
    }

    std::string_view text_;
    size_t pos_ = 0;
};

/* ------------------------------------------------------------------------
 * What the text said.
 */

enum DstMode { kDstOn, kDstOff, kDstMaybe };

/* Relative totals beyond this cannot give a 32-bit time; a count (at
 * most 2^31) times a unit (at most a fortnight of seconds) stays far
 * below the room left above it in 64 bits. */
constexpr long long kRelativeLimit = 1LL << 60;
/* Intermediate times are kept within this; only the result must fit
 * 32 bits. */
constexpr long long kTimeLimit = 1LL << 40;

struct DateState {
    long long year = 0, month = 0, day = 0;
    long long hours = 0, minutes = 0, seconds = 0;
    Meridian meridian = k24;
    long long zone = 0; /* minutes west */
    DstMode dst = kDstMaybe;
    long long relSeconds = 0, relMonths = 0;
    long long dayOrdinal = 0;
    int dayNumber = 0;
    int times = 0, zones = 0, dates = 0, days = 0, rels = 0;
    bool overflow = false;

    void AddRelative(long long *total, long long count, long long unit) {
        if (overflow) {
            return;
        }
        *total += count * unit;
        if (*total > kRelativeLimit || *total < -kRelativeLimit) {
            overflow = true;
        }
    }
};

/* ------------------------------------------------------------------------
 * The grammar.
 */

class Parser {
  public:
    Parser(std::string_view text, DateState *state)
        : lexer_(text), s_(*state) {}

    bool Parse() {
        while (Peek().kind != Kind::End) {
            if (!Item()) {
                return false;
            }
        }
        return !s_.overflow;
    }

  private:
    static constexpr int kLookAhead = 8;

    const Token &Peek(int k = 0) {
        while (count_ <= k) {
            ahead_[(head_ + count_) % kLookAhead] = lexer_.Next();
            count_++;
        }
        return ahead_[(head_ + k) % kLookAhead];
    }
    Token Take() {
        Token token = Peek();
        head_ = (head_ + 1) % kLookAhead;
        count_--;
        return token;
    }
    bool IsChar(int k, char c) {
        return Peek(k).kind == Kind::Char && Peek(k).ch == c;
    }
    bool IsUnit(int k) {
        Kind kind = Peek(k).kind;
        return kind == Kind::MinuteUnit || kind == Kind::MonthUnit ||
               kind == Kind::SecondUnit;
    }
    bool Is(int k, Kind kind) { return Peek(k).kind == kind; }

    bool Item() {
        switch (Peek().kind) {
        case Kind::Number: return NumberItem();
        case Kind::SignedNumber:
        case Kind::Ordinal: return CountItem();
        case Kind::Month: return MonthFirstDate();
        case Kind::Day: return DayItem(1);
        case Kind::Zone:
        case Kind::DaylightZone: return ZoneItem();
        case Kind::MinuteUnit:
        case Kind::MonthUnit:
        case Kind::SecondUnit: return RelItem(1);
        case Kind::Epoch:
            Take();
            return SetDate(1970, 1, 1);
        default: return false;
        }
    }

    bool SetDate(long long year, long long month, long long day) {
        s_.year = year;
        s_.month = month;
        s_.day = day;
        s_.dates++;
        return true;
    }

    /* Items that begin with unsigned digits. */
    bool NumberItem() {
        long long n = Peek().value;
        if (IsChar(1, ':') && Is(2, Kind::Number)) {
            return ClockTime();
        }
        if (Is(1, Kind::Meridian)) {
            Take();
            return SetTime(n, 0, 0, static_cast<Meridian>(Take().value));
        }
        if (IsChar(1, '/') && Is(2, Kind::Number)) {
            return SlashDate();
        }
        if (Is(1, Kind::SignedNumber) && Is(2, Kind::SignedNumber) &&
            !IsUnit(3)) {
            Take();
            long long month = -Take().value;
            return SetDate(n, month, -Take().value);
        }
        if (Is(1, Kind::Month)) {
            return DayFirstDate();
        }
        if (Is(1, Kind::Day) || IsUnit(1)) {
            return CountItem();
        }
        Take();
        if (s_.times > 0 && s_.dates > 0 && s_.rels == 0) {
            s_.year = n;
            return true;
        }
        return SetTime(n / 100, n % 100, 0, k24);
    }

    bool SetTime(long long hours, long long minutes, long long seconds,
                 Meridian meridian) {
        s_.hours = hours;
        s_.minutes = minutes;
        s_.seconds = seconds;
        s_.meridian = meridian;
        s_.times++;
        return true;
    }

    /* hh:mm[:ss] [meridian] [+-hhmm] */
    bool ClockTime() {
        long long hours = Take().value;
        Take();
        long long minutes = Take().value;
        long long seconds = 0;
        if (IsChar(0, ':')) {
            if (!Is(1, Kind::Number)) {
                return false;
            }
            Take();
            seconds = Take().value;
        }
        Meridian meridian = k24;
        if (Is(0, Kind::Meridian)) {
            meridian = static_cast<Meridian>(Take().value);
        }
        SetTime(hours, minutes, seconds, meridian);
        if (Is(0, Kind::SignedNumber) && !IsUnit(1) && !Is(1, Kind::Day)) {
            long long hhmm = Take().value;
            s_.zone = -(hhmm / 100 * 60 + hhmm % 100);
            s_.dst = kDstOff;
            s_.zones++;
        }
        return true;
    }

    /* mm/dd[/yy] */
    bool SlashDate() {
        long long month = Take().value;
        Take();
        long long day = Take().value;
        if (IsChar(0, '/') && Is(1, Kind::Number)) {
            Take();
            return SetDate(Take().value, month, day);
        }
        return SetDate(s_.year, month, day);
    }

    /* Whether the number at `k` is a year rather than the start of a time. */
    bool IsYearAt(int k) {
        return (Is(k, Kind::Number) || Is(k, Kind::SignedNumber)) &&
               !IsChar(k + 1, ':') && !Is(k + 1, Kind::Meridian) &&
               !IsUnit(k + 1) && !Is(k + 1, Kind::Day);
    }

    /* month dd [[,] yyyy] */
    bool MonthFirstDate() {
        long long month = Take().value;
        if (!Is(0, Kind::Number)) {
            return false;
        }
        long long day = Take().value;
        if (IsChar(0, ',') && Is(1, Kind::Number)) {
            Take();
            return SetDate(Take().value, month, day);
        }
        if (Is(0, Kind::Number) && IsYearAt(0)) {
            return SetDate(Take().value, month, day);
        }
        return SetDate(s_.year, month, day);
    }

    /* dd month [yyyy]; "8-Jun-1993" reads as this with a negative year. */
    bool DayFirstDate() {
        long long day = Take().value;
        long long month = Take().value;
        if (IsYearAt(0)) {
            return SetDate(Take().value, month, day);
        }
        return SetDate(s_.year, month, day);
    }

    /* A count (digits, signed digits or "last"/"next") before a weekday or
     * a unit. */
    bool CountItem() {
        long long count = Take().value;
        if (Is(0, Kind::Day)) {
            return DayItem(count);
        }
        if (IsUnit(0)) {
            return RelItem(count);
        }
        return false;
    }

    bool DayItem(long long ordinal) {
        s_.dayNumber = static_cast<int>(Take().value);
        s_.dayOrdinal = ordinal;
        s_.days++;
        if (IsChar(0, ',')) {
            Take();
        }
        return true;
    }

    bool ZoneItem() {
        Token zone = Take();
        s_.zone = zone.value;
        s_.dst = zone.kind == Kind::DaylightZone ? kDstOn : kDstOff;
        if (zone.kind == Kind::Zone && Is(0, Kind::Dst)) {
            Take();
            s_.dst = kDstOn;
        }
        s_.zones++;
        return true;
    }

    /* [count] unit ["ago"]; "ago" turns round everything so far. */
    bool RelItem(long long count) {
        Token unit = Take();
        switch (unit.kind) {
        case Kind::MinuteUnit:
            s_.AddRelative(&s_.relSeconds, count, unit.value * 60);
            break;
        case Kind::SecondUnit:
            s_.AddRelative(&s_.relSeconds, count, unit.value);
            break;
        default:
            s_.AddRelative(&s_.relMonths, count, unit.value);
            break;
        }
        s_.rels++;
        if (Is(0, Kind::Ago)) {
            Take();
            s_.relSeconds = -s_.relSeconds;
            s_.relMonths = -s_.relMonths;
        }
        return true;
    }

    Lexer lexer_;
    DateState &s_;
    Token ahead_[kLookAhead];
    int head_ = 0;
    int count_ = 0;
};

/* ------------------------------------------------------------------------
 * From fields to seconds.
 */

/*
 * Calendar arithmetic in the frame the text is read in: local time, or
 * GMT throughout with -gmt (so the base's day, a month later and the next
 * Monday are GMT's as well).
 */
struct Converter {
    long long zone; /* minutes west */
    int useGMT;

    static bool SecondOfDay(long long hours, long long minutes,
                            long long seconds, Meridian meridian,
                            long long *resultPtr) {
        if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
            return false;
        }
        long long rest = minutes * 60 + seconds;
        switch (meridian) {
        case kAM:
        case kPM:
            if (hours < 1 || hours > 12) {
                return false;
            }
            *resultPtr = (hours % 12) * 3600 + rest + (meridian == kPM ? 43200 : 0);
            return true;
        default:
            if (hours < 0 || hours > 23) {
                return false;
            }
            *resultPtr = hours * 3600 + rest;
            return true;
        }
    }

    bool Convert(long long month, long long day, long long year,
                 long long hours, long long minutes, long long seconds,
                 Meridian meridian, DstMode dst, long long *timePtr) const {
        if (month < 1 || month > 12 || year < 1902 || year > 2037 ||
            day < 1 || day > MonthLength(year, static_cast<int>(month))) {
            return false;
        }
        long long secondOfDay;
        if (!SecondOfDay(hours, minutes, seconds, meridian, &secondOfDay)) {
            return false;
        }
        long long time =
            DaysFromCivil(year, static_cast<int>(month), static_cast<int>(day)) *
                kSecondsPerDay +
            zone * 60 + secondOfDay;
        if (dst == kDstOn || (dst == kDstMaybe && Fields(time).isdst)) {
            time -= 3600;
        }
        *timePtr = time;
        return true;
    }

    JixDateFields Fields(long long time) const {
        JixDateFields fields;
        JixpGetDate(time, useGMT, &fields);
        return fields;
    }

    /* What moving from `start` to `target` adds once a change of daylight
     * saving between them is taken back. The hour difference is kept
     * within half a day so a move across midnight is not read as a day. */
    long long DstCorrection(long long start, long long target) const {
        long long hours = (Fields(start).hour + 1) % 24 -
                          (Fields(target).hour + 1) % 24;
        if (hours > 12) {
            hours -= 24;
        } else if (hours < -12) {
            hours += 24;
        }
        return target + hours * 3600 - start;
    }

    /* The same day of the month (or the month's last) `months` later. */
    bool RelativeMonths(long long start, long long months,
                        long long *deltaPtr) const {
        if (months == 0) {
            *deltaPtr = 0;
            return true;
        }
        JixDateFields f = Fields(start);
        long long total = 12 * (f.year + 1900LL) + f.mon + months;
        long long year = FloorDiv(total, 12);
        long long month = FloorMod(total, 12) + 1;
        long long target;
        for (long long day = f.mday;; day--) {
            if (Convert(month, day, year, f.hour, f.min, f.sec, k24, kDstMaybe,
                        &target)) {
                break;
            }
            if (day < 29) {
                return false;
            }
        }
        *deltaPtr = DstCorrection(start, target);
        return true;
    }

    long long RelativeDay(long long start, long long ordinal,
                          int dayNumber) const {
        JixDateFields f = Fields(start);
        long long days = (dayNumber - f.wday + 7) % 7;
        days += 7 * (ordinal > 0 ? ordinal - 1 : ordinal);
        return DstCorrection(start, start + days * kSecondsPerDay);
    }
};

constexpr bool WithinLimit(long long time) {
    return time >= -kTimeLimit && time <= kTimeLimit;
}

/* The items that were read, turned into a time: at most one of each kind
 * but relative items; the date and time (or the base); then the relative
 * seconds, months and weekday, in that order. */
bool ComputeTime(const DateState &s, const Converter &converter,
                 long long base, long long *timePtr) {
    if (s.times > 1 || s.zones > 1 || s.dates > 1 || s.days > 1) {
        return false;
    }
    long long time = base;
    if (s.dates > 0 || s.times > 0 || s.days > 0) {
        long long year = s.year < 0 ? -s.year : s.year;
        if (year < 100) {
            year += year < 69 ? 2000 : 1900;
        }
        if (!converter.Convert(s.month, s.day, year, s.hours, s.minutes,
                               s.seconds, s.meridian, s.dst, &time)) {
            return false;
        }
    } else if (s.rels == 0) {
        JixDateFields f = converter.Fields(base);
        time -= f.hour * 3600LL + f.min * 60LL + f.sec;
    }
    time += s.relSeconds;
    long long delta;
    if (!WithinLimit(time) || !converter.RelativeMonths(time, s.relMonths, &delta)) {
        return false;
    }
    time += delta;
    if (s.days > 0 && s.dates == 0) {
        if (!WithinLimit(time)) {
            return false;
        }
        time += converter.RelativeDay(time, s.dayOrdinal, s.dayNumber);
    }
    if (time < INT32_MIN || time > INT32_MAX) {
        return false;
    }
    *timePtr = time;
    return true;
}

} // namespace

extern "C" int JixScanDate(const char *text, int length, long long base,
                           int zone, long long *timePtr) {
    int useGMT = zone == JIX_ZONE_GMT;
    DateState state;
    JixDateFields f;
    JixpGetDate(base, useGMT, &f);
    state.year = f.year + 1900LL;
    state.month = f.mon + 1;
    state.day = f.mday;
    state.zone = useGMT ? 0 : zone;
    state.dst = useGMT ? kDstOff : kDstMaybe;
    Parser parser(std::string_view(text, static_cast<size_t>(length)), &state);
    if (!parser.Parse()) {
        return 0;
    }
    /* The zone the text named, if any, places the time it gives. */
    Converter converter{state.zone, useGMT};
    return ComputeTime(state, converter, base, timePtr) ? 1 : 0;
}

/*
 * The date parser as the rest of the core and extensions call it: what
 * `clock scan text -base base ?-gmt useGMT?` computes, in the local zone
 * at the base unless useGMT is set.
 */
extern "C" int JixGetDate(const char *text, long long base, int useGMT,
                          long long *timePtr) {
    int zone = useGMT ? JIX_ZONE_GMT : JixpGetTimeZone(base);
    return JixScanDate(text, static_cast<int>(strlen(text)), base, zone,
                       timePtr)
               ? JIX_OK
               : JIX_ERROR;
}
