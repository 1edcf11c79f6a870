/*
 * Builds the text prefix that sinks can put before an entry: a UTC time with milliseconds and a
 * level letter.
 */
#include "platform/core/LogSink.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace engine {

namespace {

char LevelLetter(LogType type) {
    switch (type) {
        case LogType::Info:
            return 'I';
        case LogType::Warning:
            return 'W';
        case LogType::Error:
            return 'E';
        case LogType::Exception:
            return 'X';
    }
    // Reached when the value is none of the four enumerators, since an enum can hold other
    // integers.
    return '?';
}

}  // namespace

LogSink::~LogSink() = default;

std::string LogSink::DecoratedLine(LogType type, std::string_view line) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder keeps the part below one second: 1500 ms since the epoch gives 500.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 print as 2025-01.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ %c ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis),
                  LevelLetter(type));
    std::string decorated(stamp);
    decorated.append(line);
    decorated.push_back('\n');
    return decorated;
}

}  // namespace engine
