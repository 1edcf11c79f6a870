#include "boot/UDebug.h"

#include "platform/core/Log.h"

namespace {
// What the engine log writes for an absent message.
constexpr std::string_view kAbsentMessage = "Null";
}  // namespace

bool UDebug::Passes(LogLevel level, LogTags tag) {
    if (!EnableLogging.load(std::memory_order_relaxed)) {
        return false;
    }
    if (static_cast<int32_t>(MinimumLogLevel.load(std::memory_order_relaxed)) > static_cast<int32_t>(level)) {
        return false;
    }
    return tag == LogTags::None || EnabledTags.Empty() || EnabledTags.Contains(tag);
}

void UDebug::Write(LogLevel level, std::string_view message) {
    switch (level) {
        case LogLevel::Info:
            engine::Log::Info(message);
            return;
        case LogLevel::Warning:
            engine::Log::Warning(message);
            return;
        case LogLevel::Error:
            engine::Log::Error(message);
            return;
    }
}

void UDebug::Log(std::string_view message, LogTags tag) {
    if (Passes(LogLevel::Info, tag)) {
        Write(LogLevel::Info, message);
    }
}

void UDebug::LogWarning(std::string_view message, LogTags tag) {
    if (Passes(LogLevel::Warning, tag)) {
        Write(LogLevel::Warning, message);
    }
}

void UDebug::LogError(std::string_view message, LogTags tag) {
    if (Passes(LogLevel::Error, tag)) {
        Write(LogLevel::Error, message);
    }
}

void UDebug::Log(const char* message, LogTags tag) {
    Log(message == nullptr ? kAbsentMessage : std::string_view(message), tag);
}

void UDebug::LogWarning(const char* message, LogTags tag) {
    LogWarning(message == nullptr ? kAbsentMessage : std::string_view(message), tag);
}

void UDebug::LogError(const char* message, LogTags tag) {
    LogError(message == nullptr ? kAbsentMessage : std::string_view(message), tag);
}
