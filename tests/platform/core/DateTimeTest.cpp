/*
 * Checks engine::DateTime, a count of 100-nanosecond ticks from 0001-01-01 with a kind: Utc, Local
 * or Unspecified. The first tests pin the calendar and the arithmetic; later ones build values
 * from ticks or text and compare them mostly through ToString. Parsing is tested with a given
 * pattern and in a lenient form. The conversion tests depend on the time zone of the process, so
 * each sets a ScopedTimeZone before it converts anything.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/FormatError.h"
#include "support/ScopedTimeZone.h"

namespace {

using engine::DateTime;
using engine::DateTimeKind;
using engine::FormatError;
using keel::test::ScopedTimeZone;

// Gives the system clock's time on the DateTime scale. The time since 1970 is cut to whole ticks,
// so 250 ns become 2, and EpochTicks moves the count's start from 1970 back to year 1.
int64_t SystemClockTicks() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return DateTime::EpochTicks +
           std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
}

TEST(DateTimeTest, CalendarAnchorsAndFields) {
    EXPECT_EQ(DateTime().Ticks(), 0);
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::EpochTicks);
    // A millisecond has 10,000 ticks, so the last moment of the range lies 9,999 ticks after
    // 23:59:59.999.
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).AddTicks(9999).Ticks(), DateTime::MaxTicks);
    EXPECT_EQ(DateTime::Epoch.Kind(), DateTimeKind::Utc);
    // 2000 is divisible by 400 and has a February 29, so these dates are two days apart. 1900 is
    // divisible by 100 but not by 400, so there March 1 follows February 28 directly.
    EXPECT_EQ(DateTime(2000, 3, 1).Ticks() - DateTime(2000, 2, 28).Ticks(), 2 * DateTime::TicksPerDay);
    EXPECT_EQ(DateTime(1900, 3, 1).Ticks() - DateTime(1900, 2, 28).Ticks(), DateTime::TicksPerDay);

    struct Row {
        int year, month, day, hour, minute, second, millisecond;
        const char* text;
    };
    for (const Row& row : std::vector<Row>{{1, 1, 1, 0, 0, 0, 0, "0001-01-01 00:00:00.000"},
                                           {1969, 12, 31, 23, 59, 59, 999, "1969-12-31 23:59:59.999"},
                                           {2000, 2, 29, 12, 34, 56, 789, "2000-02-29 12:34:56.789"},
                                           {2024, 12, 31, 23, 0, 5, 7, "2024-12-31 23:00:05.007"},
                                           {9999, 12, 31, 23, 59, 59, 999, "9999-12-31 23:59:59.999"}}) {
        const DateTime time(row.year, row.month, row.day, row.hour, row.minute, row.second, row.millisecond,
                            DateTimeKind::Local);
        EXPECT_EQ(time.ToString(), row.text);
        EXPECT_EQ(time.Year(), row.year);
        EXPECT_EQ(time.Month(), row.month);
        EXPECT_EQ(time.Day(), row.day);
        EXPECT_EQ(time.Hour(), row.hour);
        EXPECT_EQ(time.Minute(), row.minute);
        EXPECT_EQ(time.Second(), row.second);
        EXPECT_EQ(time.Millisecond(), row.millisecond);
        EXPECT_EQ(time.Kind(), DateTimeKind::Local);
        // For 12:34:56.789 the sum is 45,296 seconds, or 452,960,000,000 ticks, plus 7,890,000
        // ticks for the milliseconds.
        EXPECT_EQ(time.TimeOfDay(),
                  ((row.hour * 60 + row.minute) * 60 + row.second) * DateTime::TicksPerSecond +
                      row.millisecond * DateTime::TicksPerMillisecond);
    }
}

// Walks through about 3.65 million midnights, from 0001-01-02 to 9999-12-31, and compares each
// with the one before. ASSERT ends the walk at the first bad day instead of reporting each later
// one.
TEST(DateTimeTest, EveryDayOfTheRangeFollowsTheDayBefore) {
    DateTime day;
    for (int64_t ticks = DateTime::TicksPerDay; ticks <= DateTime::MaxTicks; ticks += DateTime::TicksPerDay) {
        const DateTime next(ticks, DateTimeKind::Unspecified);
        // A day may be followed in just three ways: by the next day number, by the first of the
        // next month, or by January 1 after December 31.
        const bool sameMonth =
            next.Year() == day.Year() && next.Month() == day.Month() && next.Day() == day.Day() + 1;
        const bool nextMonth =
            next.Year() == day.Year() && next.Month() == day.Month() + 1 && next.Day() == 1;
        const bool nextYear = next.Year() == day.Year() + 1 && next.Month() == 1 && next.Day() == 1 &&
                              day.Month() == 12 && day.Day() == 31;
        ASSERT_TRUE(sameMonth || nextMonth || nextYear) << day.ToString() << " -> " << next.ToString();
        ASSERT_EQ(DateTime(next.Year(), next.Month(), next.Day()).Ticks(), ticks) << next.ToString();
        day = next;
    }
    // One day too many or too few on the way would leave the walk on another date.
    EXPECT_EQ(day.ToString(), "9999-12-31 00:00:00.000");
}

TEST(DateTimeTest, ImpossibleDatesAndTimesThrow) {
    struct Row {
        int year, month, day, hour, minute, second, millisecond;
    };
    // Each row has a single part out of range, so the throw can come from that part alone. The day
    // limit depends on month and year: February 29 fails in 2023 and in 1900.
    for (const Row& row : std::vector<Row>{{2023, 2, 29, 0, 0, 0, 0},
                                           {1900, 2, 29, 0, 0, 0, 0},
                                           {2024, 4, 31, 0, 0, 0, 0},
                                           {2024, 13, 1, 0, 0, 0, 0},
                                           {2024, 0, 1, 0, 0, 0, 0},
                                           {2024, 1, 0, 0, 0, 0, 0},
                                           {0, 12, 31, 0, 0, 0, 0},
                                           {10000, 1, 1, 0, 0, 0, 0},
                                           {2024, 1, 1, 24, 0, 0, 0},
                                           {2024, 1, 1, 0, 60, 0, 0},
                                           {2024, 1, 1, 0, 0, 60, 0},
                                           {2024, 1, 1, 0, 0, 0, 1000},
                                           {2024, 1, 1, 0, 0, 0, -1}}) {
        EXPECT_THROW(
            DateTime(row.year, row.month, row.day, row.hour, row.minute, row.second, row.millisecond),
            std::out_of_range)
            << row.year << "-" << row.month << "-" << row.day << " " << row.hour << ":" << row.minute << ":"
            << row.second << "." << row.millisecond;
    }
    EXPECT_THROW(DateTime(-1, DateTimeKind::Utc), std::out_of_range);
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1, DateTimeKind::Utc), std::out_of_range);
}

TEST(DateTimeTest, ArithmeticIsExactKeepsTheKindAndStopsAtTheEnds) {
    const DateTime local(2024, 2, 28, 23, 30, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(local.AddHours(1).ToString(), "2024-02-29 00:30:00.000");
    EXPECT_EQ(local.AddSeconds(86'400).ToString(), "2024-02-29 23:30:00.000");
    EXPECT_EQ(local.AddHours(1).Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.AddSeconds(1).Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.AddMilliseconds(1).Kind(), DateTimeKind::Local);
    EXPECT_EQ(local.Date().ToString(), "2024-02-28 00:00:00.000");
    EXPECT_EQ(local.Date().Kind(), DateTimeKind::Local);
    EXPECT_EQ(DateTime::Epoch.AddMilliseconds(-1).ToString(), "1969-12-31 23:59:59.999");
    EXPECT_EQ(DateTime::Epoch.AddHours(-1).Kind(), DateTimeKind::Utc);
    // Millisecond counts this large lose ticks when they pass through a double.
    EXPECT_EQ(DateTime::Epoch.AddMilliseconds(253'402'300'799'999).AddTicks(9999).Ticks(),
              DateTime::MaxTicks);
    // 9,999 ticks are 0.9999 ms; ToString cuts them off, as rounding would show .001.
    EXPECT_EQ(DateTime::Epoch.AddTicks(9999).ToString(), "1970-01-01 00:00:00.000");

    const DateTime last(DateTime::MaxTicks, DateTimeKind::Utc);
    EXPECT_THROW(last.AddTicks(1), std::out_of_range);
    EXPECT_THROW(DateTime().AddMilliseconds(-1), std::out_of_range);
    // These amounts overflow 64 bits when scaled to ticks or added to the count. That must end in
    // the same exception and not wrap round to a value that looks valid.
    EXPECT_THROW(DateTime().AddMilliseconds(std::numeric_limits<int64_t>::max()), std::out_of_range);
    EXPECT_THROW(last.AddTicks(std::numeric_limits<int64_t>::max()), std::out_of_range);
    EXPECT_THROW(DateTime().AddHours(std::numeric_limits<int64_t>::min()), std::out_of_range);
}

// Equal ticks make equal values whatever the kinds, so 10:00 Utc equals 10:00 Local even where the
// zone puts them hours apart. To compare instants, convert both sides to one kind first.
TEST(DateTimeTest, ComparesTheDateAndTimeNotTheKind) {
    const DateTime utc(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(utc, DateTime(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Local));
    EXPECT_LT(utc, utc.AddTicks(1));
    EXPECT_GT(utc, utc.AddMilliseconds(-1));
}

TEST(DateTimeTest, ParseExactReadsOnlyItsForm) {
    const DateTime time = DateTime::ParseExact("2024-05-01 10:00:00", "yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(time.ToString(), "2024-05-01 10:00:00.000");
    EXPECT_EQ(time.Kind(), DateTimeKind::Unspecified);
    // The digits under ff count hundredths of a second, so 25 means 250 ms.
    EXPECT_EQ(DateTime::ParseExact("01/05/2024 23.30.15.25", "dd/MM/yyyy HH.mm.ss.ff").ToString(),
              "2024-05-01 23:30:15.250");

    // The text must fit the pattern exactly: missing zeros, other separators and extra characters
    // fail. Impossible dates such as February 30 also give FormatError, not the std::out_of_range
    // of the constructor.
    for (const char* text :
         {"2024-5-01 10:00:00", "2024-05-1 10:00:00", "2024-05-01 9:00:00", "2024-05-01T10:00:00",
          "2024-05-01 10:00", "2024-05-01 10:00:00 ", " 2024-05-01 10:00:00", "2024-05-01 10:00:00Z",
          "24-05-01 10:00:00", "2024/05/01 10:00:00", "2024-02-30 10:00:00", "2024-05-01 24:00:00",
          "2024-05-01 10:60:00", "2024-05-01 10:00:0x", ""}) {
        EXPECT_THROW(DateTime::ParseExact(text, "yyyy-MM-dd HH:mm:ss"), FormatError) << '"' << text << '"';
    }
    // A pattern that is not supported is kept apart from bad text: std::invalid_argument is a
    // logic_error, so a handler for FormatError does not catch it.
    EXPECT_THROW(DateTime::ParseExact("10:00", "hh:mm"), std::invalid_argument);
    static_assert(std::is_base_of_v<std::runtime_error, FormatError>);
}

TEST(DateTimeTest, ParseReadsTheCommonForms) {
    struct Row {
        const char* text;
        const char* expected;
        DateTimeKind kind;
    };
    constexpr DateTimeKind kNone = DateTimeKind::Unspecified;
    // An offset is taken off the written time and the result is Utc: 10:00 at +08:00 becomes
    // 02:00, and 10:00 at -0530 becomes 15:30. Without a zone the time stays as written and the
    // kind is Unspecified.
    for (const Row& row :
         std::vector<Row>{{"2024-05-01 10:00:00", "2024-05-01 10:00:00.000", kNone},
                          {"2024-05-01T10:00:00", "2024-05-01 10:00:00.000", kNone},
                          {"2024/05/01 10:00:00", "2024-05-01 10:00:00.000", kNone},
                          {"2024-5-1 9:00:00", "2024-05-01 09:00:00.000", kNone},
                          {"2024-05-01 10:07", "2024-05-01 10:07:00.000", kNone},
                          {"2024-05-01", "2024-05-01 00:00:00.000", kNone},
                          {"  2024-05-01  10:00:00\n", "2024-05-01 10:00:00.000", kNone},
                          {"2024-05-01T10:00:00.5", "2024-05-01 10:00:00.500", kNone},
                          {"2024-05-01 10:00:00,25", "2024-05-01 10:00:00.250", kNone},
                          {"2024-05-01T10:00:00Z", "2024-05-01 10:00:00.000", DateTimeKind::Utc},
                          {"2024-05-01T10:00:00.123+08:00", "2024-05-01 02:00:00.123", DateTimeKind::Utc},
                          {"2024-05-01T10:00:00-0530", "2024-05-01 15:30:00.000", DateTimeKind::Utc},
                          {"2024-05-01 01:00:00 +08", "2024-04-30 17:00:00.000", DateTimeKind::Utc}}) {
        const DateTime time = DateTime::Parse(row.text);
        EXPECT_EQ(time.ToString(), row.expected) << '"' << row.text << '"';
        EXPECT_EQ(time.Kind(), row.kind) << '"' << row.text << '"';
    }
    // The fraction .123456789 is 1,234,567.89 ticks, and the part below one tick is cut, not
    // rounded. The remainder drops the whole seconds.
    EXPECT_EQ(DateTime::Parse("2024-05-01T10:00:00.123456789").TimeOfDay() % DateTime::TicksPerSecond,
              1'234'567);

    // The lenient form has limits too: a time needs hours and minutes, a zone needs a time, an
    // offset needs two hour digits and may not reach 15 hours, and both date separators must
    // match.
    for (const char* text : {"",
                             "2024",
                             "2024-05",
                             "2024-05-01T",
                             "2024-05-01 10",
                             "2024-05-01 10:",
                             "2024-13-01",
                             "2024-02-30",
                             "2024-05-01 24:00:00",
                             "2024-05-01 10:00:00.",
                             "2024-05/01",
                             "2024-05-01-10:00:00",
                             "2024-05-01Z",
                             "2024-05-01 10:00:00+15:00",
                             "2024-05-01 10:00:00+08:",
                             "2024-05-01 10:00:00+8",
                             "05/01/2024 10:00:00",
                             "yesterday",
                             "2024-05-01 10:00:00 later",
                             "20240501"}) {
        EXPECT_THROW(DateTime::Parse(text), FormatError) << '"' << text << '"';
    }
}

struct ZoneRow {
    const char* zone;
    const char* from;
    const char* to;
};

void PrintTo(const ZoneRow& row, std::ostream* out) {
    *out << row.zone << " " << row.from;
}

// GoogleTest accepts just ASCII letters, digits and underscores in these names, and they must
// differ within a suite. Asia/Shanghai at 2024-05-01 20:00:00 becomes
// Asia_Shanghai_2024_05_01_20_00_00.
std::string RowName(const ::testing::TestParamInfo<ZoneRow>& info) {
    std::string name = std::string(info.param.zone) + "_" + info.param.from;
    for (char& c : name) {
        // isalnum is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// from: a UTC time, to: the device's clock at that instant.
class ToLocalTimeTest : public ::testing::TestWithParam<ZoneRow> {};

TEST_P(ToLocalTimeTest, FollowsTheZoneRulesOfTheProcess) {
    const ScopedTimeZone zone(GetParam().zone);
    for (DateTimeKind kind : {DateTimeKind::Utc, DateTimeKind::Unspecified}) {
        // Parse yields Unspecified for these texts, so the value is rebuilt from its ticks with
        // the kind under test. Unspecified is read as UTC here.
        const DateTime utc(DateTime::Parse(GetParam().from).Ticks(), kind);
        const DateTime local = utc.ToLocalTime();
        EXPECT_EQ(local.ToString(), GetParam().to);
        EXPECT_EQ(local.Kind(), DateTimeKind::Local);
        // A Local value is already converted; a second call must not add the offset again.
        EXPECT_EQ(local.ToLocalTime().Ticks(), local.Ticks());
    }
}

// New York is 5 hours behind UTC in winter and 4 in summer. At 07:00 UTC on 2024-03-10 its clock
// jumps from 01:59:59.999 to 03:00, and at 06:00 UTC on 2024-11-03 it goes back to 01:00. The rows
// at 23:59:59.5 lie half a second before 1970, which is second -1 plus .500, so seconds must be
// rounded down, not toward zero.
INSTANTIATE_TEST_SUITE_P(
    Zones, ToLocalTimeTest,
    ::testing::Values(ZoneRow{"UTC", "2024-05-01 10:00:00", "2024-05-01 10:00:00.000"},
                      ZoneRow{"Asia/Shanghai", "2024-05-01 20:00:00", "2024-05-02 04:00:00.000"},
                      ZoneRow{"Asia/Shanghai", "1969-12-31 23:59:59.5", "1970-01-01 07:59:59.500"},
                      ZoneRow{"America/New_York", "1969-12-31 23:59:59.5", "1969-12-31 18:59:59.500"},
                      ZoneRow{"America/New_York", "2024-07-01 12:00:00", "2024-07-01 08:00:00.000"},
                      ZoneRow{"America/New_York", "2024-03-10 06:59:59.999", "2024-03-10 01:59:59.999"},
                      ZoneRow{"America/New_York", "2024-03-10 07:00:00", "2024-03-10 03:00:00.000"},
                      ZoneRow{"America/New_York", "2024-11-03 05:59:59.999", "2024-11-03 01:59:59.999"},
                      ZoneRow{"America/New_York", "2024-11-03 06:00:00", "2024-11-03 01:00:00.000"}),
    RowName);

// from: the device's clock, to: the UTC time read back.
class ToUniversalTimeTest : public ::testing::TestWithParam<ZoneRow> {};

TEST_P(ToUniversalTimeTest, ReadsRepeatedAndSkippedTimesWithTheEarlierOffset) {
    const ScopedTimeZone zone(GetParam().zone);
    for (DateTimeKind kind : {DateTimeKind::Local, DateTimeKind::Unspecified}) {
        // Here Unspecified is read as the device's clock, the opposite of what ToLocalTime
        // assumes.
        const DateTime local(DateTime::Parse(GetParam().from).Ticks(), kind);
        const DateTime utc = local.ToUniversalTime();
        EXPECT_EQ(utc.ToString(), GetParam().to);
        EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
        EXPECT_EQ(utc.ToUniversalTime().Ticks(), utc.Ticks());
    }
}

// In New York 02:30 on 2024-03-10 is skipped; with the offset before the change, -5 hours, it
// gives 07:30 UTC. 01:30 on 2024-11-03 comes twice, and the earlier offset, -4 hours, picks the
// first, 05:30 UTC. From 02:00 that day -5 hours applies, hence 07:00.
INSTANTIATE_TEST_SUITE_P(
    Zones, ToUniversalTimeTest,
    ::testing::Values(ZoneRow{"UTC", "2024-05-01 10:00:00", "2024-05-01 10:00:00.000"},
                      ZoneRow{"Asia/Shanghai", "2024-05-02 04:00:00", "2024-05-01 20:00:00.000"},
                      ZoneRow{"Asia/Shanghai", "1970-01-01 07:59:59.5", "1969-12-31 23:59:59.500"},
                      ZoneRow{"America/New_York", "2024-07-01 08:00:00", "2024-07-01 12:00:00.000"},
                      ZoneRow{"America/New_York", "2024-03-10 01:59:59.999", "2024-03-10 06:59:59.999"},
                      ZoneRow{"America/New_York", "2024-03-10 02:30:00", "2024-03-10 07:30:00.000"},
                      ZoneRow{"America/New_York", "2024-03-10 03:00:00", "2024-03-10 07:00:00.000"},
                      ZoneRow{"America/New_York", "2024-11-03 00:59:59.999", "2024-11-03 04:59:59.999"},
                      ZoneRow{"America/New_York", "2024-11-03 01:30:00", "2024-11-03 05:30:00.000"},
                      ZoneRow{"America/New_York", "2024-11-03 02:00:00", "2024-11-03 07:00:00.000"}),
    RowName);

TEST(DateTimeTest, AZoneChangeTakesEffectAtTheNextConversion) {
    const DateTime utc(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc);
    const ScopedTimeZone zone("UTC");
    EXPECT_EQ(utc.ToLocalTime().ToString(), "2024-05-01 10:00:00.000");
    // Without tzset, as whoever changes the zone need not know that the C library caches it.
    setenv("TZ", "Asia/Shanghai", 1);
    // 10:00 UTC now reads 18:00, so no offset may be kept from the conversion above.
    EXPECT_EQ(utc.ToLocalTime().ToString(), "2024-05-01 18:00:00.000");
    EXPECT_EQ(DateTime(2024, 5, 1, 18, 0, 0, 0, DateTimeKind::Local).ToUniversalTime(), utc);
}

TEST(DateTimeTest, NowReadsTheSystemClock) {
    const ScopedTimeZone zone("Asia/Shanghai");
    // The two readings enclose both calls, so the checks need no tolerance.
    const int64_t before = SystemClockTicks();
    const DateTime utcNow = DateTime::UtcNow();
    const DateTime now = DateTime::Now();
    const int64_t after = SystemClockTicks();

    EXPECT_EQ(utcNow.Kind(), DateTimeKind::Utc);
    EXPECT_GE(utcNow.Ticks(), before);
    EXPECT_LE(utcNow.Ticks(), after);
    EXPECT_EQ(now.Kind(), DateTimeKind::Local);
    // Shanghai is 8 hours ahead of UTC, with no summer time now, so the same bounds hold once
    // moved by 8 hours.
    EXPECT_GE(now.Ticks(), before + 8 * DateTime::TicksPerHour);
    EXPECT_LE(now.Ticks(), after + 8 * DateTime::TicksPerHour);
}

}  // namespace
