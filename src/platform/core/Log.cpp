/*
 * Sends log entries to a shared list of sinks. The level methods and both Exception overloads end
 * in Write, which walks the list under one mutex. The methods that change the list take the same
 * mutex, so it cannot change while an entry is being delivered.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/core/ConsoleLogSink.h"
#include "platform/core/Exception.h"

namespace engine {

namespace {

struct LogState {
    std::mutex mutex;
    // Starting with a console sink lets entries logged before any AddSink call reach an output.
    std::vector<std::shared_ptr<LogSink>> sinks{std::make_shared<ConsoleLogSink>()};
};

LogState& State() {
    // Deliberately never destroyed: objects with static storage may log while they are torn down.
    static LogState& state = *std::make_unique<LogState>().release();
    return state;
}

}  // namespace

void Log::Info(std::string_view line) {
    Write(LogType::Info, line);
}

void Log::Warning(std::string_view line) {
    Write(LogType::Warning, line);
}

void Log::Error(std::string_view line) {
    Write(LogType::Error, line);
}

void Log::Exception(const std::exception_ptr& error) {
    Write(LogType::Exception, DescribeException(error));
}

void Log::Exception(const std::exception& error) {
    Write(LogType::Exception, DescribeException(error));
}

void Log::Write(LogType type, std::string_view line) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    for (const auto& sink : state.sinks) {
        sink->Write(type, line);
    }
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    if (!sink) {
        // Rejected up front because Write dereferences the sinks without a null check.
        throw std::invalid_argument("Log::AddSink: null sink");
    }
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Compares pointers, so two separate sink objects of the same kind are both kept.
    if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end()) {
        state.sinks.push_back(std::move(sink));
    }
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    std::erase(state.sinks, sink);
}

void Log::ClearSinks() {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.clear();
}

void Log::ResetSinks() {
    // Created before the lock is taken, so a failed allocation leaves the current sinks in place.
    auto console = std::make_shared<ConsoleLogSink>();
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.assign(1, std::move(console));
}

}  // namespace engine
