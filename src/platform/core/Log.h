#pragma once

#include <exception>
#include <memory>
#include <string_view>

#include "platform/core/LogSink.h"
#include "platform/core/LogType.h"

namespace engine {

// The process-wide engine log. Safe to call from any thread: entries reach every sink in one order,
// under one lock, with their text unchanged. At start-up, and after ResetSinks, the only sink is a
// ConsoleLogSink. The state lives in one object that is never destroyed, so logging from static
// destructors is still safe.
class Log {
public:
    static void Info(std::string_view line);
    static void Warning(std::string_view line);
    static void Error(std::string_view line);
    // One entry of type Exception: what() and, for an engine::Exception, its stack trace.
    static void Exception(const std::exception_ptr& error);
    static void Exception(const std::exception& error);
    static void Write(LogType type, std::string_view line);

    // Adding a sink that is already present does nothing.
    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // No sink at all: entries are dropped.
    static void ClearSinks();
    // Back to the start-up state: one console sink.
    static void ResetSinks();
};

}  // namespace engine
