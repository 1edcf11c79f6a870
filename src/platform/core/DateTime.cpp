/*
 * Converts between tick counts, calendar fields, text and the device's zone. The field constructor
 * and both parsers gather Fields and pass them to TicksOf, which decides whether such a date and
 * time exist; the parsers themselves only consume text from the front of a view. Reading the date
 * back goes through CivilOfTicks. Zone conversions split the ticks into whole Unix seconds and a
 * sub-second rest, shift the seconds with the help of the C library, and add the rest back.
 * Arithmetic ends in AddTicks, whose result passes the range check of the tick constructor.
 */
#include "platform/core/DateTime.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

#include "platform/core/FormatError.h"

namespace engine {

namespace {

using TickDuration = std::chrono::duration<int64_t, std::ratio<1, DateTime::TicksPerSecond>>;

constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kEpochDay = DateTime::EpochTicks / DateTime::TicksPerDay;
constexpr size_t kMaxFractionDigits = 7;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and back (the well-known
// era-based algorithms, exact for every date in range).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // January and February count as months 10 and 11 of the previous year, so the leap day ends
    // the counted year and shifts no later month. 1970-01-01 becomes day 306 of year 1969 and
    // comes out as 0.
    year -= month <= 2 ? 1 : 0;
    // Integer division truncates toward zero, so negative years are moved down first to land in
    // the right 400-year era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May.
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

struct CivilDate {
    int year;
    int month;
    int day;
};

CivilDate CivilFromDays(int64_t days) {
    days += 719'468;
    const int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const int64_t dayOfEra = days - era * 146'097;
    // Leap days are taken out before dividing by 365, so the last day of a leap year does not
    // spill into the next. Day 0 gives dayOfEra 135,080, yearOfEra 369 and, after the shift back
    // from March, 1970-01-01.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

// Tick day 0 is 0001-01-01, so 719,162 days are taken off to reach the 1970 base of CivilFromDays.
CivilDate CivilOfTicks(int64_t ticks) {
    return CivilFromDays(ticks / DateTime::TicksPerDay - kEpochDay);
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The defaults keep fields that the text does not give valid: "12:30" read as "HH:mm" becomes
// 12:30 on 0001-01-01.
struct Fields {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int64_t fraction = 0;  // ticks
};

std::optional<int64_t> TicksOf(const Fields& f) {
    // The month is tested before DaysInMonth uses it as a table index, so this order must stay.
    const bool valid = f.year >= 1 && f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day >= 1 &&
                       f.day <= DaysInMonth(f.year, f.month) && f.hour >= 0 && f.hour <= 23 &&
                       f.minute >= 0 && f.minute <= 59 && f.second >= 0 && f.second <= 59 &&
                       f.fraction >= 0 && f.fraction < DateTime::TicksPerSecond;
    if (!valid) {
        return std::nullopt;
    }
    const int64_t days = DaysFromCivil(f.year, f.month, f.day) + kEpochDay;
    const int64_t seconds = (int64_t{f.hour} * 60 + f.minute) * 60 + f.second;
    return days * DateTime::TicksPerDay + seconds * DateTime::TicksPerSecond + f.fraction;
}

int64_t Scaled(int64_t count, int64_t ticksPerUnit) {
    int64_t ticks = 0;
    // Signed overflow would be undefined behavior, and a wrapped product could land inside the
    // valid range unnoticed.
    if (__builtin_mul_overflow(count, ticksPerUnit, &ticks)) {
        throw std::out_of_range("date-time arithmetic overflows");
    }
    return ticks;
}

// Whole seconds since the epoch (rounded down) and the ticks left over.
std::pair<int64_t, int64_t> SplitUnixSeconds(int64_t ticks) {
    const int64_t sinceEpoch = ticks - DateTime::EpochTicks;
    // Flooring keeps the rest between 0 and 9,999,999 before 1970 too: one tick before the epoch
    // gives second -1 and 9,999,999 ticks.
    const int64_t seconds = std::chrono::floor<std::chrono::seconds>(TickDuration(sinceEpoch)).count();
    return {seconds, sinceEpoch - seconds * DateTime::TicksPerSecond};
}

// What the device's clock shows at `unixSeconds`, as seconds since 1970-01-01 00:00 on that
// clock. tzset first: localtime_r need not look at TZ again after the first call.
int64_t LocalWallSeconds(int64_t unixSeconds) {
    tzset();
    const time_t instant = static_cast<time_t>(unixSeconds);
    tm local{};
    if (localtime_r(&instant, &local) == nullptr) {
        throw std::out_of_range("instant outside the C library's calendar");
    }
    // tm counts years from 1900 and months from 0, hence the two corrections.
    const int64_t days = DaysFromCivil(local.tm_year + int64_t{1900}, local.tm_mon + 1, local.tm_mday);
    return days * kSecondsPerDay + (int64_t{local.tm_hour} * 60 + local.tm_min) * 60 + local.tm_sec;
}

// Seconds east of UTC in force at that instant, 3600 where the clock is one hour ahead.
int64_t LocalOffset(int64_t unixSeconds) {
    return LocalWallSeconds(unixSeconds) - unixSeconds;
}

// The instant at which the device's clock shows `wallSeconds`. The offsets a day before and a
// day after bracket any change of offset near that time; the earlier one wins where both fit
// (a repeated hour) and where neither does (a skipped hour).
int64_t UtcSecondsOfWallClock(int64_t wallSeconds) {
    // The wall time is used here as if it were UTC. The day's margin is larger than any zone's
    // offset, so the probe still falls before the real instant.
    const int64_t offsetBefore = LocalOffset(wallSeconds - kSecondsPerDay);
    const int64_t utcBefore = wallSeconds - offsetBefore;
    // A candidate counts only if the offset it was computed with is in force at that instant. If
    // clocks go from +2 h to +1 h at 01:00 UTC, wall time 02:30 gives 00:30 UTC, where +2 h still
    // holds, so the first 02:30 is returned.
    if (LocalOffset(utcBefore) == offsetBefore) {
        return utcBefore;
    }
    const int64_t offsetAfter = LocalOffset(wallSeconds + kSecondsPerDay);
    const int64_t utcAfter = wallSeconds - offsetAfter;
    return LocalOffset(utcAfter) == offsetAfter ? utcAfter : utcBefore;
}

// Text readers: each Take* consumes what it reads from the front of `rest` and leaves `rest`
// as it was when it reads nothing.

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Stops after maxDigits even if more digits follow, so adjoining fields such as "HHmm" can be read
// one by one. The small limits passed by the callers also keep `value` from overflowing.
std::optional<int> TakeNumber(std::string_view& rest, size_t minDigits, size_t maxDigits) {
    size_t count = 0;
    int value = 0;
    while (count < maxDigits && count < rest.size() && IsDigit(rest[count])) {
        value = value * 10 + (rest[count] - '0');
        ++count;
    }
    if (count < minDigits) {
        return std::nullopt;
    }
    rest.remove_prefix(count);
    return value;
}

// Pads the digits to seven, the resolution of a tick: "25" with two digits becomes 2,500,000
// ticks, a quarter of a second.
int64_t FractionTicks(int64_t value, size_t digits) {
    for (; digits < kMaxFractionDigits; ++digits) {
        value *= 10;
    }
    return value;
}

// One digit or more; digits after the seventh are cut off.
std::optional<int64_t> TakeFraction(std::string_view& rest) {
    int64_t value = 0;
    size_t digits = 0;
    for (; !rest.empty() && IsDigit(rest.front()); rest.remove_prefix(1)) {
        // Later digits are still consumed, or Parse would take them for unreadable trailing text.
        if (digits < kMaxFractionDigits) {
            value = value * 10 + (rest.front() - '0');
            ++digits;
        }
    }
    return digits == 0 ? std::nullopt : std::optional(FractionTicks(value, digits));
}

bool TakeChar(std::string_view& rest, char c) {
    if (rest.empty() || rest.front() != c) {
        return false;
    }
    rest.remove_prefix(1);
    return true;
}

bool TakeSpaces(std::string_view& rest) {
    // find_first_not_of returns npos when only spaces are left or nothing at all; min turns that
    // into the full length.
    const size_t count = std::min(rest.find_first_not_of(' '), rest.size());
    rest.remove_prefix(count);
    return count > 0;
}

[[noreturn]] void ThrowUnreadable(std::string_view text, std::string_view form) {
    throw FormatError(fmt::format("\"{}\" is not a date-time of the form {}", text, form));
}

// Turns a reader's empty result into a FormatError that quotes the whole input, not just the part
// still unread.
template <class T>
T Require(std::optional<T> value, std::string_view text, std::string_view form) {
    if (!value) {
        ThrowUnreadable(text, form);
    }
    return *value;
}

// Ties a format letter to the run length it must have and to the member of Fields it fills.
struct ExactField {
    char letter;
    size_t digits;
    int Fields::*field;
};

constexpr ExactField kExactFields[] = {{'y', 4, &Fields::year},   {'M', 2, &Fields::month},
                                       {'d', 2, &Fields::day},    {'H', 2, &Fields::hour},
                                       {'m', 2, &Fields::minute}, {'s', 2, &Fields::second}};

const ExactField* FindExactField(char letter) {
    for (const ExactField& field : kExactFields) {
        if (field.letter == letter) {
            return &field;
        }
    }
    return nullptr;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads one run of equal format letters, or one literal character, of `format` at `at`.
size_t TakeExactPart(std::string_view format, size_t at, std::string_view& rest, Fields& fields,
                     std::string_view text) {
    const char letter = format[at];
    if (!IsLetter(letter)) {
        if (!TakeChar(rest, letter)) {
            ThrowUnreadable(text, format);
        }
        return 1;
    }
    // The run ends at the first different character, or at the end of the format when npos is
    // returned.
    const size_t run = std::min(format.find_first_not_of(letter, at), format.size()) - at;
    const ExactField* field = FindExactField(letter);
    if (field != nullptr && run == field->digits) {
        fields.*(field->field) = Require(TakeNumber(rest, run, run), text, format);
    } else if (letter == 'f' && run <= kMaxFractionDigits) {
        fields.fraction = FractionTicks(Require(TakeNumber(rest, run, run), text, format), run);
    } else {
        // A known letter in a run of the wrong length, such as "yy", ends here as well. The format
        // is checked only as far as reading gets, so text that fails earlier throws FormatError
        // instead.
        throw std::invalid_argument(fmt::format("unsupported date-time format \"{}\"", format));
    }
    return run;
}

constexpr std::string_view kCommonForms = "yyyy-MM-dd or yyyy/MM/dd, optionally with a time and a zone";

// Text made up only of blanks gives an empty view, which ReadDate then refuses.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view()
                                           : text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

void ReadDate(std::string_view& rest, Fields& fields, std::string_view text) {
    fields.year = Require(TakeNumber(rest, 4, 4), text, kCommonForms);
    // The first separator decides the second, so "2024-03/01" is refused. Only the shape is
    // checked here; a month of 13 passes and is caught by TicksOf.
    const char separator = rest.empty() ? '\0' : rest.front();
    if (separator != '-' && separator != '/') {
        ThrowUnreadable(text, kCommonForms);
    }
    rest.remove_prefix(1);
    fields.month = Require(TakeNumber(rest, 1, 2), text, kCommonForms);
    if (!TakeChar(rest, separator)) {
        ThrowUnreadable(text, kCommonForms);
    }
    fields.day = Require(TakeNumber(rest, 1, 2), text, kCommonForms);
}

void ReadTime(std::string_view& rest, Fields& fields, std::string_view text) {
    fields.hour = Require(TakeNumber(rest, 1, 2), text, kCommonForms);
    if (!TakeChar(rest, ':')) {
        ThrowUnreadable(text, kCommonForms);
    }
    fields.minute = Require(TakeNumber(rest, 1, 2), text, kCommonForms);
    // Without seconds the rest is left untouched for ReadZone.
    if (!TakeChar(rest, ':')) {
        return;
    }
    fields.second = Require(TakeNumber(rest, 1, 2), text, kCommonForms);
    // Once a point or comma is consumed, at least one digit must follow.
    if (TakeChar(rest, '.') || TakeChar(rest, ',')) {
        fields.fraction = Require(TakeFraction(rest), text, kCommonForms);
    }
}

// The offset east of UTC in ticks ("Z" is 0), or nothing when no zone follows.
std::optional<int64_t> ReadZone(std::string_view& rest, std::string_view text) {
    // Reading goes on in a copy, so when no zone follows, `rest` keeps its spaces and Parse still
    // sees everything unread.
    std::string_view zone = rest;
    TakeSpaces(zone);
    if (TakeChar(zone, 'Z')) {
        rest = zone;
        return 0;
    }
    const bool east = TakeChar(zone, '+');
    if (!east && !TakeChar(zone, '-')) {
        return std::nullopt;
    }
    const int hours = Require(TakeNumber(zone, 2, 2), text, kCommonForms);
    const bool colon = TakeChar(zone, ':');
    const std::optional<int> minutes = TakeNumber(zone, 2, 2);
    // Minutes may be left out only together with the colon: "+05" is read, "+05:" is not. In
    // "+053" the single 3 stays unread and Parse refuses it.
    if (hours > 14 || (colon && !minutes) || minutes.value_or(0) > 59) {
        ThrowUnreadable(text, kCommonForms);
    }
    rest = zone;
    // "+05:30" is 330 minutes, or 198,000,000,000 ticks.
    const int64_t ticks = (int64_t{hours} * 60 + minutes.value_or(0)) * 60 * DateTime::TicksPerSecond;
    return east ? ticks : -ticks;
}

// For parsed text, a date that does not exist is a FormatError, not the std::out_of_range of the
// constructors.
DateTime FromFields(const Fields& fields, std::string_view text, std::string_view form) {
    return DateTime(Require(TicksOf(fields), text, form), DateTimeKind::Unspecified);
}

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : m_kind(kind) {
    const bool validMillisecond = millisecond >= 0 && millisecond <= 999;
    const std::optional<int64_t> ticks =
        TicksOf({year, month, day, hour, minute, second, millisecond * TicksPerMillisecond});
    if (!validMillisecond || !ticks) {
        throw std::out_of_range(fmt::format("no such date-time: {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}",
                                            year, month, day, hour, minute, second, millisecond));
    }
    m_ticks = *ticks;
}

DateTime DateTime::UtcNow() {
    // The system clock counts from 1970, so its reading, cut down to whole ticks, is added to
    // EpochTicks.
    const auto sinceEpoch =
        std::chrono::floor<TickDuration>(std::chrono::system_clock::now().time_since_epoch());
    return DateTime(EpochTicks + sinceEpoch.count(), DateTimeKind::Utc);
}

DateTime DateTime::Now() {
    return UtcNow().ToLocalTime();
}

DateTime DateTime::ParseExact(std::string_view text, std::string_view format) {
    Fields fields;
    std::string_view rest = text;
    // Each step returns at least 1, so the loop moves through the format and ends.
    for (size_t at = 0; at < format.size();) {
        at += TakeExactPart(format, at, rest, fields, text);
    }
    if (!rest.empty()) {
        ThrowUnreadable(text, format);
    }
    return FromFields(fields, text, format);
}

DateTime DateTime::Parse(std::string_view text) {
    std::string_view rest = Trimmed(text);
    Fields fields;
    ReadDate(rest, fields, text);
    // What follows the date must begin with "T" or a space and then a time; a zone is looked for
    // only after that.
    if (!rest.empty()) {
        if (!TakeChar(rest, 'T') && !TakeSpaces(rest)) {
            ThrowUnreadable(text, kCommonForms);
        }
        ReadTime(rest, fields, text);
    }
    const std::optional<int64_t> offset = ReadZone(rest, text);
    if (!rest.empty()) {
        ThrowUnreadable(text, kCommonForms);
    }
    const DateTime wallClock = FromFields(fields, text, kCommonForms);
    // A zone east of UTC is ahead of it, so its offset is subtracted: 10:00+02:00 becomes 08:00,
    // tagged Utc.
    return offset ? DateTime(wallClock.Ticks(), DateTimeKind::Utc).AddTicks(-*offset) : wallClock;
}

int DateTime::Year() const {
    return CivilOfTicks(m_ticks).year;
}
int DateTime::Month() const {
    return CivilOfTicks(m_ticks).month;
}
int DateTime::Day() const {
    return CivilOfTicks(m_ticks).day;
}

DateTime DateTime::AddTicks(int64_t ticks) const {
    int64_t sum = 0;
    // Guards the 64-bit sum only; the constructor below checks that the sum lies within the
    // calendar.
    if (__builtin_add_overflow(m_ticks, ticks, &sum)) {
        throw std::out_of_range("date-time arithmetic overflows");
    }
    return DateTime(sum, m_kind);
}

DateTime DateTime::AddMilliseconds(int64_t milliseconds) const {
    return AddTicks(Scaled(milliseconds, TicksPerMillisecond));
}
DateTime DateTime::AddSeconds(int64_t seconds) const {
    return AddTicks(Scaled(seconds, TicksPerSecond));
}
DateTime DateTime::AddHours(int64_t hours) const {
    return AddTicks(Scaled(hours, TicksPerHour));
}

DateTime DateTime::ToLocalTime() const {
    if (m_kind == DateTimeKind::Local) {
        return *this;
    }
    // The C library works in whole seconds, so the ticks below a second are set aside and added
    // back unchanged.
    const auto [seconds, fraction] = SplitUnixSeconds(m_ticks);
    return DateTime(EpochTicks + LocalWallSeconds(seconds) * TicksPerSecond + fraction, DateTimeKind::Local);
}

DateTime DateTime::ToUniversalTime() const {
    if (m_kind == DateTimeKind::Utc) {
        return *this;
    }
    // These seconds count from 1970 on the device's clock, not in UTC, and become an instant only
    // in UtcSecondsOfWallClock.
    const auto [wallSeconds, fraction] = SplitUnixSeconds(m_ticks);
    return DateTime(EpochTicks + UtcSecondsOfWallClock(wallSeconds) * TicksPerSecond + fraction,
                    DateTimeKind::Utc);
}

std::string DateTime::ToString() const {
    // Converted once here, since Year, Month and Day would each repeat the calendar computation.
    const CivilDate date = CivilOfTicks(m_ticks);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", date.year, date.month, date.day, Hour(),
                       Minute(), Second(), Millisecond());
}

}  // namespace engine
