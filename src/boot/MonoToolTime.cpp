// The time operations of MonoTool; its paths are in MonoTool.cpp.

#include "boot/MonoTool.h"

#include <fmt/format.h>

#include <chrono>
#include <stdexcept>

namespace KSN {

namespace {

using engine::DateTime;
using engine::DateTimeKind;

using TickDuration = std::chrono::duration<int64_t, std::ratio<1, DateTime::TicksPerSecond>>;

constexpr int64_t kSecondsPerDay = 86'400;

DateTime AsUtc(const DateTime& time) {
    return DateTime(time.Ticks(), DateTimeKind::Utc);
}

// Every server wall-clock time reaches UTC by taking the server's offset away.
DateTime ServerWallClockToClient(const DateTime& serverWallClock, int32_t serverTimeZoneOffsetHours) {
    return AsUtc(serverWallClock).AddHours(-int64_t{serverTimeZoneOffsetHours}).ToLocalTime();
}

int64_t WholeSecondsOfDay(const DateTime& time) {
    return time.TimeOfDay() / DateTime::TicksPerSecond;
}

void CheckServerTimeOfDay(int64_t server_seconds_of_day, int32_t server_zone_hours) {
    if (server_seconds_of_day < 0 || server_seconds_of_day >= kSecondsPerDay) {
        throw std::out_of_range(
            fmt::format("server_seconds_of_day must be 0 to 86399, not {}", server_seconds_of_day));
    }
    if (server_zone_hours < -12 || server_zone_hours > 14) {
        throw std::out_of_range(
            fmt::format("server_zone_hours must be -12 to 14, not {}", server_zone_hours));
    }
}

int64_t ClientSecondOfDay(int64_t server_seconds_of_day, int32_t server_zone_hours, const DateTime& utcNow) {
    const DateTime serverMidnight = AsUtc(utcNow).Date().AddHours(-int64_t{server_zone_hours});
    return WholeSecondsOfDay(serverMidnight.AddSeconds(server_seconds_of_day).ToLocalTime());
}

}  // namespace

DateTime MonoTool::GetServerStampUTCToServerDateTime(int64_t serverTimestampUTCMs,
                                                     int32_t serverTimeZoneOffsetHours) {
    return DateTime::Epoch.AddMilliseconds(serverTimestampUTCMs).AddHours(serverTimeZoneOffsetHours);
}

DateTime MonoTool::GetServerStampUTCToClientDateTime(int64_t serverTimestampUTCMs) {
    return DateTime::Epoch.AddMilliseconds(serverTimestampUTCMs).ToLocalTime();
}

DateTime MonoTool::GetConfigTimeToClientDateTimeExact(
    std::string_view config_server_local_year_month_hour_etc, int32_t serverTimeZoneOffsetHours) {
    return ServerWallClockToClient(
        DateTime::ParseExact(config_server_local_year_month_hour_etc, "yyyy-MM-dd HH:mm:ss"),
        serverTimeZoneOffsetHours);
}

DateTime MonoTool::GetConfigTimeToClientDateTime(std::string_view config_server_local_year_month_hour_etc,
                                                 int32_t serverTimeZoneOffsetHours) {
    const DateTime parsed = DateTime::Parse(config_server_local_year_month_hour_etc);
    return parsed.Kind() == DateTimeKind::Utc ? parsed.ToLocalTime()
                                              : ServerWallClockToClient(parsed, serverTimeZoneOffsetHours);
}

DateTime MonoTool::GetConfigTimeToClientDateTime(int64_t config_server_local_time_ms,
                                                 int32_t serverTimeZoneOffsetHours) {
    return ServerWallClockToClient(DateTime::Epoch.AddMilliseconds(config_server_local_time_ms),
                                   serverTimeZoneOffsetHours);
}

int64_t MonoTool::DateTimeToStamp(const DateTime& time, int32_t timeZoneOffsetHours) {
    const DateTime utc = time.AddHours(-int64_t{timeZoneOffsetHours});
    return (utc.Ticks() - DateTime::EpochTicks) / DateTime::TicksPerMillisecond;
}

int64_t MonoTool::GetTimeStampUTC() {
    return GetTimeStampUTC(DateTime::UtcNow());
}

int64_t MonoTool::GetTimeStampUTC(const DateTime& utcNow) {
    // std::chrono::round sends an exact half to the even neighbour.
    const TickDuration sinceEpoch(utcNow.Ticks() - DateTime::EpochTicks);
    return std::chrono::round<std::chrono::seconds>(sinceEpoch).count();
}

int64_t MonoTool::GetClientSecondTimeOfDayLocal() {
    return GetClientSecondTimeOfDayLocal(DateTime::UtcNow());
}

int64_t MonoTool::GetClientSecondTimeOfDayLocal(const DateTime& utcNow) {
    return WholeSecondsOfDay(AsUtc(utcNow).ToLocalTime());
}

int64_t MonoTool::GetClientSecondTimeOfDayByServer(int64_t server_seconds_of_day, int32_t server_zone_hours) {
    CheckServerTimeOfDay(server_seconds_of_day, server_zone_hours);
    return ClientSecondOfDay(server_seconds_of_day, server_zone_hours, DateTime::UtcNow());
}

int64_t MonoTool::GetClientSecondTimeOfDayByServer(int64_t server_seconds_of_day, int32_t server_zone_hours,
                                                   const DateTime& utcNow) {
    CheckServerTimeOfDay(server_seconds_of_day, server_zone_hours);
    return ClientSecondOfDay(server_seconds_of_day, server_zone_hours, utcNow);
}

}  // namespace KSN
