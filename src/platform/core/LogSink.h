#pragma once

#include <string>
#include <string_view>

#include "platform/core/LogType.h"

namespace engine {

// Receiver of engine log entries. The log calls Write under its own lock, one entry at a time and
// in the order the entries were logged, so an implementation needs no locking for Write itself.
// Write must not throw and must not log (the log's lock is held).
class LogSink {
public:
    virtual ~LogSink();
    virtual void Write(LogType type, std::string_view line) = 0;

protected:
    // The decorated form used by the console and file sinks: "2025-01-31T08:15:02.123Z W line\n",
    // time in UTC, then the level letter I, W, E or X. An entry with several lines (an exception
    // with its stack trace) is decorated once, before its first line.
    static std::string DecoratedLine(LogType type, std::string_view line);
};

}  // namespace engine
