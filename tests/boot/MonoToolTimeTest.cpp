/*
 * Checks the conversions between server stamps, configured server times and the device's clock,
 * with the process running in each zone of kZones in turn. Each parameterised test builds a fresh
 * fixture whose m_zone sets the zone before the body runs, and InThisZone then picks the expected
 * value for that zone from a PerZone table. Most tests are tables of rows with fixed instants,
 * chosen around the epoch and New York's daylight saving changes. Those that read the system clock
 * instead bracket the call between two readings, since time moves on meanwhile.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "boot/MonoTool.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatError.h"
#include "support/ScopedTimeZone.h"

namespace {

using engine::DateTime;
using engine::DateTimeKind;
using engine::FormatError;
using keel::test::ScopedTimeZone;
using KSN::MonoTool;

// The order is binding: every PerZone table is positional, so reordering the zones silently shifts
// all expectations. A fourth zone would still compile, but leave a null text or a 0 at the end of
// each table not extended with it.
constexpr std::array<const char*, 3> kZones = {"UTC", "Asia/Shanghai", "America/New_York"};

// One expected value per device zone, in the order of kZones.
template <class T>
using PerZone = std::array<T, kZones.size()>;

// Every test runs with the device's zone set to one of kZones.
class MonoToolTimeTest : public ::testing::TestWithParam<size_t> {
protected:
    template <class T>
    T InThisZone(const PerZone<T>& values) const {
        // The index stays in range because the suite is instantiated with 0 up to, but not
        // including, kZones.size().
        return values[GetParam()];
    }

    // The device's time of day at a Unix time, read straight from the C library.
    static int64_t LocalSecondsOfDay(int64_t unixSeconds) {
        const time_t instant = static_cast<time_t>(unixSeconds);
        tm local{};
        // localtime_r applies the offset in force at that instant, daylight saving included. In
        // New York 1'710'054'000 is 03:00:00, hence 10'800. This gives the tests a reference that
        // does not pass through MonoTool or DateTime.
        localtime_r(&instant, &local);
        return (int64_t{local.tm_hour} * 60 + local.tm_min) * 60 + local.tm_sec;
    }

    static int64_t UnixSecondsNow() {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // Compares the text, which carries the milliseconds, and then the tag: a result with the right
    // clock but tagged Utc still fails. The input is printed on failure because most callers run
    // through a table, where the line alone would not tell the row.
    void ExpectLocal(const DateTime& time, const PerZone<const char*>& expected,
                     const std::string& input) const {
        EXPECT_EQ(time.ToString(), InThisZone(expected)) << input;
        EXPECT_EQ(time.Kind(), DateTimeKind::Local) << input;
    }

private:
    // Built with the fixture, so the zone is set before the test body makes its first conversion,
    // and held until the fixture is destroyed after the test.
    ScopedTimeZone m_zone{kZones[GetParam()]};
};

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the slash has
// to go: "Asia/Shanghai" becomes "Asia_Shanghai".
std::string ZoneName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name = kZones[info.param];
    for (char& c : name) {
        c = c == '/' ? '_' : c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(DeviceZones, MonoToolTimeTest, ::testing::Range<size_t>(0, kZones.size()), ZoneName);

// The result depends on the stamp and the server's hours alone, so one expected text serves all
// device zones. The Utc tag does not mean that the clock shows UTC: with 8 hours, 10:00:00.123 UTC
// reads 18:00:00.123 and is still tagged Utc.
TEST_P(MonoToolTimeTest, ServerStampToServerDateTimeShowsTheServersClockTaggedUtc) {
    struct Row {
        int64_t ms;
        int32_t hours;
        const char* expected;
    };
    // The row with -1 ms checks that a stamp before the epoch steps back into the previous second,
    // giving 23:59:59.999 on the last day of 1969.
    for (const Row& row : std::vector<Row>{{0, 8, "1970-01-01 08:00:00.000"},
                                           {0, -5, "1969-12-31 19:00:00.000"},
                                           {-1, 0, "1969-12-31 23:59:59.999"},
                                           {1'714'557'600'123, 8, "2024-05-01 18:00:00.123"}}) {
        const DateTime server = MonoTool::GetServerStampUTCToServerDateTime(row.ms, row.hours);
        EXPECT_EQ(server.ToString(), row.expected) << row.ms;
        EXPECT_EQ(server.Kind(), DateTimeKind::Utc) << row.ms;
        // The way back must use the same hours: 18:00:00.123 less 8 hours is the original stamp
        // again, to the millisecond.
        EXPECT_EQ(MonoTool::DateTimeToStamp(server, row.hours), row.ms);
    }
}

TEST_P(MonoToolTimeTest, ServerStampToClientDateTimeFollowsTheDeviceZone) {
    struct Row {
        int64_t ms;
        PerZone<const char*> expected;
    };
    // One millisecond separates the rows of each daylight saving pair. In March New York jumps
    // from 01:59:59.999 to 03:00:00.000, and in November it falls from 01:59:59.999 back to
    // 01:00:00.000. An offset fixed at start-up or taken from the current date would fail one row
    // of a pair.
    for (const Row& row : std::vector<Row>{
             {0, {"1970-01-01 00:00:00.000", "1970-01-01 08:00:00.000", "1969-12-31 19:00:00.000"}},
             {-1, {"1969-12-31 23:59:59.999", "1970-01-01 07:59:59.999", "1969-12-31 18:59:59.999"}},
             {1'714'557'600'000,
              {"2024-05-01 10:00:00.000", "2024-05-01 18:00:00.000", "2024-05-01 06:00:00.000"}},
             // Around the starts and ends of daylight saving in New York.
             {1'710'053'999'999,
              {"2024-03-10 06:59:59.999", "2024-03-10 14:59:59.999", "2024-03-10 01:59:59.999"}},
             {1'710'054'000'000,
              {"2024-03-10 07:00:00.000", "2024-03-10 15:00:00.000", "2024-03-10 03:00:00.000"}},
             {1'730'613'599'999,
              {"2024-11-03 05:59:59.999", "2024-11-03 13:59:59.999", "2024-11-03 01:59:59.999"}},
             {1'730'613'600'000,
              {"2024-11-03 06:00:00.000", "2024-11-03 14:00:00.000", "2024-11-03 01:00:00.000"}}}) {
        ExpectLocal(MonoTool::GetServerStampUTCToClientDateTime(row.ms), row.expected,
                    std::to_string(row.ms));
    }
}

// 2024-05-01 10:00 on a server at UTC+8 is 02:00 UTC.
constexpr PerZone<const char*> kMay1TenAtUtc8 = {"2024-05-01 02:00:00.000", "2024-05-01 10:00:00.000",
                                                 "2024-04-30 22:00:00.000"};

// The text is the server's wall clock: the server's hours are subtracted to get the instant, which
// is then shown in the device's zone. The autumn text 14:00 at UTC+8 is 06:00 UTC, the moment New
// York returns to 01:00. The spring text 15:00 is 07:00 UTC, when New York has just reached 03:00.
TEST_P(MonoToolTimeTest, ConfigTimeExactReadsOnlyTheExactForm) {
    ExpectLocal(MonoTool::GetConfigTimeToClientDateTimeExact("2024-05-01 10:00:00", 8), kMay1TenAtUtc8,
                "exact");
    ExpectLocal(MonoTool::GetConfigTimeToClientDateTimeExact("2024-11-03 14:00:00", 8),
                {"2024-11-03 06:00:00.000", "2024-11-03 14:00:00.000", "2024-11-03 01:00:00.000"}, "autumn");
    ExpectLocal(MonoTool::GetConfigTimeToClientDateTimeExact("2024-03-10 15:00:00", 8),
                {"2024-03-10 07:00:00.000", "2024-03-10 15:00:00.000", "2024-03-10 03:00:00.000"}, "spring");

    // A month of one digit and a "T" between date and time are both refused here, though the
    // lenient reader in the next test takes them.
    EXPECT_THROW(MonoTool::GetConfigTimeToClientDateTimeExact("2024-5-01 10:00:00", 8), FormatError);
    EXPECT_THROW(MonoTool::GetConfigTimeToClientDateTimeExact("2024-05-01T10:00:00", 8), FormatError);
}

TEST_P(MonoToolTimeTest, ConfigTimeTextReadsTheCommonForms) {
    for (const char* text :
         {"2024-05-01 10:00:00", "2024-05-01T10:00:00", "2024/05/01 10:00:00", "2024-5-1 10:00"}) {
        ExpectLocal(MonoTool::GetConfigTimeToClientDateTime(text, 8), kMay1TenAtUtc8, text);
    }
    // A date alone means midnight on the server: 00:00 at UTC+8 is 16:00 UTC of the day before.
    ExpectLocal(MonoTool::GetConfigTimeToClientDateTime("2024-05-01", 8),
                {"2024-04-30 16:00:00.000", "2024-05-01 00:00:00.000", "2024-04-30 12:00:00.000"},
                "date only");
    // A text naming its own zone names the instant; the server's offset does not move it again.
    for (const char* text :
         {"2024-05-01T02:00:00Z", "2024-05-01T10:00:00+08:00", "2024-04-30T21:00:00-05:00"}) {
        // The offset of -5 disagrees with the texts on purpose. Were it applied as well, 02:00 UTC
        // would move to 07:00 UTC and miss the expected values.
        ExpectLocal(MonoTool::GetConfigTimeToClientDateTime(text, -5), kMay1TenAtUtc8, text);
    }

    EXPECT_THROW(MonoTool::GetConfigTimeToClientDateTime("next Tuesday", 8), FormatError);
    EXPECT_THROW(MonoTool::GetConfigTimeToClientDateTime("2024-05-01 25:00:00", 8), FormatError);
}

// These milliseconds are not a Unix stamp. 1'714'557'600'000 reads as 10:00 on the server's clock,
// and taking off 8 hours gives 02:00 UTC. Zero likewise is the server's midnight, 16:00 UTC on the
// last day of 1969. The explicit int64_t selects the numeric overload rather than the one for
// texts.
TEST_P(MonoToolTimeTest, ConfigTimeMillisecondsCountTheServersClockFrom1970) {
    ExpectLocal(MonoTool::GetConfigTimeToClientDateTime(int64_t{1'714'557'600'000}, 8), kMay1TenAtUtc8,
                "May 1");
    ExpectLocal(MonoTool::GetConfigTimeToClientDateTime(int64_t{0}, 8),
                {"1969-12-31 16:00:00.000", "1970-01-01 00:00:00.000", "1969-12-31 11:00:00.000"}, "zero");
}

// Only the clock's figures and the given hours count, so 10:00 at 8 hours gives the same stamp
// tagged Local or Utc, in every device zone. In the last row 01:30 occurs twice that night in New
// York; the -5 settles it as 06:30 UTC.
TEST_P(MonoToolTimeTest, DateTimeToStampReadsTheWallClockAtTheGivenOffsetWhateverTheTag) {
    struct Row {
        DateTime time;
        int32_t hours;
        int64_t expected;
    };
    const DateTime oneSecond = DateTime(1970, 1, 1, 0, 0, 1);
    // A millisecond has 10'000 ticks. What is left over is cut towards zero, not floored: 9000
    // ticks past one second stay at 1000, and -25'000 ticks, or -2.5 ms, give -2 and not -3.
    for (const Row& row :
         std::vector<Row>{{DateTime(1970, 1, 1, 8, 0, 0), 8, 0},
                          {oneSecond.AddTicks(9000), 0, 1000},      // 00:00:01.0009
                          {DateTime::Epoch.AddTicks(-5000), 0, 0},  // -0.5 ms, cut towards zero
                          {DateTime::Epoch.AddTicks(-25'000), 0, -2},
                          {DateTime(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Local), 8, 1'714'528'800'000},
                          {DateTime(2024, 5, 1, 10, 0, 0, 0, DateTimeKind::Utc), 8, 1'714'528'800'000},
                          {DateTime(2024, 11, 3, 1, 30, 0, 0, DateTimeKind::Local), -5, 1'730'615'400'000}}) {
        EXPECT_EQ(MonoTool::DateTimeToStamp(row.time, row.hours), row.expected) << row.time.ToString();
    }
}

// Exact halves go to the even second: 0.5 gives 0, while 1.5 and 2.5 both give 2, and -1.5 gives
// -2. The rows one tick below and above half a second show that the rule applies to the exact half
// alone. The time is passed in, so no device zone is set.
TEST(MonoToolTimeStampTest, GetTimeStampUTCRoundsHalfToEven) {
    struct Row {
        int64_t ticksSinceEpoch;
        int64_t expected;
    };
    constexpr int64_t kSecond = DateTime::TicksPerSecond;
    for (const Row& row : std::vector<Row>{{kSecond / 2 - 1, 0},
                                           {kSecond / 2, 0},
                                           {kSecond / 2 + 1, 1},
                                           {kSecond + kSecond / 2, 2},
                                           {2 * kSecond + kSecond / 2, 2},
                                           {-kSecond / 2, 0},
                                           {-kSecond - kSecond / 2, -2},
                                           {1'714'557'601 * kSecond + kSecond / 2, 1'714'557'602}}) {
        const DateTime utcNow(DateTime::EpochTicks + row.ticksSinceEpoch, DateTimeKind::Utc);
        EXPECT_EQ(MonoTool::GetTimeStampUTC(utcNow), row.expected) << row.ticksSinceEpoch;
    }
}

// The stamp is rounded to the nearest second, so it may lie ahead of the clock: a call at 100.7 s
// returns 101. The lower bound is therefore floored and the upper one raised to the next whole
// second.
TEST_P(MonoToolTimeTest, GetTimeStampUTCReadsTheSystemClock) {
    const auto before = std::chrono::system_clock::now().time_since_epoch();
    const int64_t stamp = MonoTool::GetTimeStampUTC();
    const auto after = std::chrono::system_clock::now().time_since_epoch();
    EXPECT_GE(stamp, std::chrono::floor<std::chrono::seconds>(before).count());
    EXPECT_LE(stamp, std::chrono::ceil<std::chrono::seconds>(after).count());
}

TEST_P(MonoToolTimeTest, ClientSecondOfDayLocalAtAnInstant) {
    struct Row {
        const char* utcNow;
        PerZone<int64_t> expected;
    };
    // Fractions are dropped, not rounded: 23:59:59.9999999 gives 86'399, so the result never
    // reaches 86'400. The March and November pairs show the New York count leaping from 7'199 to
    // 10'800 and falling back to 3'600.
    for (const Row& row : std::vector<Row>{{"2024-03-10 06:59:59.999", {25'199, 53'999, 7'199}},
                                           {"2024-03-10 07:00:00", {25'200, 54'000, 10'800}},
                                           {"2024-11-03 05:59:59.999", {21'599, 50'399, 7'199}},
                                           {"2024-11-03 06:00:00", {21'600, 50'400, 3'600}},
                                           {"2024-05-01 15:59:59.9999999", {57'599, 86'399, 43'199}},
                                           {"2024-05-01 23:59:59.9999999", {86'399, 28'799, 71'999}}}) {
        const DateTime utcNow = DateTime::Parse(row.utcNow);
        EXPECT_EQ(MonoTool::GetClientSecondTimeOfDayLocal(utcNow), InThisZone(row.expected)) << row.utcNow;
    }
}

TEST_P(MonoToolTimeTest, ClientSecondOfDayLocalReadsTheSystemClock) {
    const int64_t before = LocalSecondsOfDay(UnixSecondsNow());
    const int64_t seconds = MonoTool::GetClientSecondTimeOfDayLocal();
    const int64_t after = LocalSecondsOfDay(UnixSecondsNow());
    EXPECT_GE(seconds, 0);
    EXPECT_LE(seconds, 86'399);
    // Without a wrap the value must lie between both readings. After a wrap, say from 86'399 to 0,
    // no value can satisfy both bounds, so meeting either one is enough.
    if (before <= after) {
        EXPECT_TRUE(seconds >= before && seconds <= after) << before << " " << seconds << " " << after;
    } else {  // midnight passed during the call
        EXPECT_TRUE(seconds >= before || seconds <= after) << before << " " << seconds << " " << after;
    }
}

// Accepted are seconds from 0 to 86'399 and hours from -12 to 14, both ends included. The last row
// breaks both limits, and its error must name the seconds, which fixes the order of the checks.
TEST(MonoToolTimeRangeTest, ClientSecondOfDayByServerChecksSecondsBeforeZone) {
    struct Row {
        int64_t seconds;
        int32_t hours;
        const char* named;  // null: accepted
    };
    const DateTime utcNow(2024, 5, 1, 12, 0, 0, 0, DateTimeKind::Utc);
    for (const Row& row : std::vector<Row>{{0, -12, nullptr},
                                           {86'399, 14, nullptr},
                                           {86'400, 0, "server_seconds_of_day"},
                                           {-1, 0, "server_seconds_of_day"},
                                           {0, 15, "server_zone_hours"},
                                           {0, -13, "server_zone_hours"},
                                           {86'400, 15, "server_seconds_of_day"}}) {
        const std::string label = std::to_string(row.seconds) + ", " + std::to_string(row.hours);
        for (bool withClock : {false, true}) {
            // Both overloads go through the same rows, so the one that reads the clock itself
            // cannot drift from the other in what it accepts.
            const auto call = [&] {
                return withClock ? MonoTool::GetClientSecondTimeOfDayByServer(row.seconds, row.hours)
                                 : MonoTool::GetClientSecondTimeOfDayByServer(row.seconds, row.hours, utcNow);
            };
            if (row.named == nullptr) {
                const int64_t seconds = call();
                EXPECT_TRUE(seconds >= 0 && seconds <= 86'399) << label << ": " << seconds;
                continue;
            }
            try {
                call();
                ADD_FAILURE() << label << " was accepted";
            } catch (const std::out_of_range& error) {
                const std::string message = error.what();
                // The message must name the offending argument and not the other one, so a general
                // text listing both would fail.
                const std::string other = std::string(row.named) == "server_zone_hours"
                                              ? "server_seconds_of_day"
                                              : "server_zone_hours";
                EXPECT_NE(message.find(row.named), std::string::npos) << label << ": " << message;
                EXPECT_EQ(message.find(other), std::string::npos) << label << ": " << message;
            }
        }
    }
}

TEST_P(MonoToolTimeTest, ClientSecondOfDayByServerOnAGivenDay) {
    struct Row {
        const char* utcNow;  // only its UTC date counts
        int64_t seconds;
        int32_t hours;
        PerZone<int64_t> expected;
    };
    // The seconds are a server time on the UTC date of utcNow: 36'000 at 8 hours is 02:00 UTC, or
    // 7'200. The device's offset is the one at that resulting instant, not at utcNow. On 10 March,
    // 25'199 gives New York's 01:59:59 in winter time, although at 23:30 UTC summer time already
    // applies.
    for (const Row& row : std::vector<Row>{{"2024-05-01 23:30:00", 36'000, 8, {7'200, 36'000, 79'200}},
                                           {"2024-05-01 00:00:00", 0, -12, {43'200, 72'000, 28'800}},
                                           {"2024-05-01 23:30:00", 86'399, 14, {35'999, 64'799, 21'599}},
                                           {"2024-03-10 23:30:00", 25'199, 0, {25'199, 53'999, 7'199}},
                                           {"2024-03-10 23:30:00", 25'200, 0, {25'200, 54'000, 10'800}},
                                           {"2024-11-03 01:00:00", 21'599, 0, {21'599, 50'399, 7'199}},
                                           {"2024-11-03 01:00:00", 21'600, 0, {21'600, 50'400, 3'600}}}) {
        const DateTime utcNow = DateTime::Parse(row.utcNow);
        EXPECT_EQ(MonoTool::GetClientSecondTimeOfDayByServer(row.seconds, row.hours, utcNow),
                  InThisZone(row.expected))
            << row.utcNow << " " << row.seconds << " " << row.hours;
    }
}

TEST_P(MonoToolTimeTest, ClientSecondOfDayByServerTakesTodayFromTheSystemClock) {
    // 10:00 at UTC+8 is 02:00 UTC of today's UTC date.
    const int64_t dayBefore = UnixSecondsNow() / 86'400;
    const int64_t seconds = MonoTool::GetClientSecondTimeOfDayByServer(36'000, 8);
    const int64_t dayAfter = UnixSecondsNow() / 86'400;
    // 7'200 is 36'000 less 8 hours. Both dates are tried because UTC midnight may pass during the
    // call, and the local result differs between them if the device's offset changes.
    const int64_t expectedBefore = LocalSecondsOfDay(dayBefore * 86'400 + 7'200);
    const int64_t expectedAfter = LocalSecondsOfDay(dayAfter * 86'400 + 7'200);
    EXPECT_TRUE(seconds == expectedBefore || seconds == expectedAfter)
        << seconds << " " << expectedBefore << " " << expectedAfter;
}

}  // namespace
