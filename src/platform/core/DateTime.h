#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

enum class DateTimeKind : int32_t { Unspecified = 0, Utc = 1, Local = 2 };

// A calendar date and time of day from 0001-01-01 to 9999-12-31 in 100-ns ticks, tagged with the
// clock it was read on. The device's zone is the process's time zone (TZ), looked up again on
// every conversion, so a zone change takes effect at once. Arithmetic keeps the tag; comparison
// looks at the date and time only, not at the tag. Results outside the range throw
// std::out_of_range. A value type; conversions read TZ through the C library, so changing TZ
// while another thread converts is a data race.
class DateTime {
public:
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 1000 * TicksPerMillisecond;
    static constexpr int64_t TicksPerHour = 3600 * TicksPerSecond;
    static constexpr int64_t TicksPerDay = 24 * TicksPerHour;
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr int64_t EpochTicks = 621'355'968'000'000'000;  // 1970-01-01

    // 1970-01-01 00:00:00, tagged Utc.
    static const DateTime Epoch;

    // 0001-01-01 00:00:00, unspecified.
    constexpr DateTime() = default;
    // Ticks since 0001-01-01 00:00:00; std::out_of_range outside 0 to MaxTicks.
    constexpr DateTime(int64_t ticks, DateTimeKind kind) : m_ticks(CheckedTicks(ticks)), m_kind(kind) {}
    // std::out_of_range for a date or time that does not exist (2023-02-29, 24:00, second 60).
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
             DateTimeKind kind = DateTimeKind::Unspecified);

    // The current time of the system clock, tagged Utc: the one place where keel reads the date.
    static DateTime UtcNow();
    // UtcNow() on the device's clock, tagged Local.
    static DateTime Now();

    // Exactly the form `format` describes: "yyyy" four digits, "MM" "dd" "HH" "mm" "ss" two digits
    // (24-hour), one to seven "f" that many fraction digits, any other character itself; tagged
    // Unspecified. FormatError for text that does not match or names no real date;
    // std::invalid_argument for a format letter outside that set.
    static DateTime ParseExact(std::string_view text, std::string_view format);
    // The common culture-neutral forms: "yyyy-MM-dd" or "yyyy/MM/dd" (month and day of one or two
    // digits), optionally followed by a space or "T" and "H:mm", "H:mm:ss" or "H:mm:ss.fffffff"
    // (fraction of any length, cut after seven digits), then optionally "Z" or an offset
    // "+hh:mm", "+hhmm", "+hh". Without a zone the result is Unspecified; with one it names an
    // instant and comes back as that instant, tagged Utc. Surrounding spaces are ignored.
    // FormatError for anything else.
    static DateTime Parse(std::string_view text);

    constexpr int64_t Ticks() const { return m_ticks; }
    constexpr DateTimeKind Kind() const { return m_kind; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>(TimeOfDay() / TicksPerHour); }
    int Minute() const { return static_cast<int>(TimeOfDay() / (60 * TicksPerSecond) % 60); }
    int Second() const { return static_cast<int>(TimeOfDay() / TicksPerSecond % 60); }
    int Millisecond() const { return static_cast<int>(TimeOfDay() / TicksPerMillisecond % 1000); }
    // Ticks since midnight.
    int64_t TimeOfDay() const { return m_ticks % TicksPerDay; }
    // Midnight of the same day, same tag.
    DateTime Date() const { return DateTime(m_ticks - TimeOfDay(), m_kind); }

    DateTime AddTicks(int64_t ticks) const;
    DateTime AddMilliseconds(int64_t milliseconds) const;
    DateTime AddSeconds(int64_t seconds) const;
    DateTime AddHours(int64_t hours) const;

    // The same instant on the device's clock, tagged Local. Unspecified is taken as UTC; a Local
    // value is returned unchanged.
    DateTime ToLocalTime() const;
    // The same instant in UTC, tagged Utc. Unspecified is taken as local; a Utc value is returned
    // unchanged. A wall-clock time that occurs twice (the hour repeated when daylight saving
    // ends) or not at all (the hour skipped when it starts) is read with the offset in force
    // before the change: the first of the two instants, and for a skipped time the instant the
    // clock shows as that time moved on by the gap (02:30 in a night that jumps from 02:00 to
    // 03:00 is the instant of 03:30).
    DateTime ToUniversalTime() const;

    // "yyyy-MM-dd HH:mm:ss.fff", the fraction cut to milliseconds.
    std::string ToString() const;

    friend constexpr bool operator==(const DateTime& left, const DateTime& right) {
        return left.m_ticks == right.m_ticks;
    }
    friend constexpr std::strong_ordering operator<=>(const DateTime& left, const DateTime& right) {
        return left.m_ticks <=> right.m_ticks;
    }

private:
    static constexpr int64_t CheckedTicks(int64_t ticks) {
        if (ticks < 0 || ticks > MaxTicks) {
            throw std::out_of_range("date-time outside 0001-01-01 to 9999-12-31");
        }
        return ticks;
    }

    int64_t m_ticks = 0;
    DateTimeKind m_kind = DateTimeKind::Unspecified;
};

inline constexpr DateTime DateTime::Epoch{EpochTicks, DateTimeKind::Utc};

}  // namespace engine
