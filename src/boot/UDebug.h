#pragma once

#include <atomic>
#include <string_view>

#include <fmt/format.h>

#include "boot/LogLevel.h"
#include "boot/LogTagSet.h"
#include "boot/LogTags.h"

// The filtered log facade of keel and the game modules. A message passes when logging is on, its
// level is at least MinimumLogLevel, and it is untagged or its tag is enabled (an empty set enables
// every tag); it reaches the engine log unchanged. Safe to call from any thread: the settings are
// atomics read afresh on every call.
class UDebug {
public:
    static inline std::atomic<bool> EnableLogging{true};
    static inline std::atomic<LogLevel> MinimumLogLevel{LogLevel::Info};
    static inline LogTagSet EnabledTags;

    static void Log(std::string_view message, LogTags tag = LogTags::None);
    static void LogWarning(std::string_view message, LogTags tag = LogTags::None);
    static void LogError(std::string_view message, LogTags tag = LogTags::None);

    // Absent texts: the engine log writes "Null" for them, as for any absent message.
    static void Log(const char* message, LogTags tag = LogTags::None);
    static void LogWarning(const char* message, LogTags tag = LogTags::None);
    static void LogError(const char* message, LogTags tag = LogTags::None);

    // Any object the formatter can print; an absent object is dropped silently.
    template <class T>
    static void Log(const T* object, LogTags tag = LogTags::None) {
        WriteObject(LogLevel::Info, object, tag);
    }
    template <class T>
    static void LogWarning(const T* object, LogTags tag = LogTags::None) {
        WriteObject(LogLevel::Warning, object, tag);
    }
    template <class T>
    static void LogError(const T* object, LogTags tag = LogTags::None) {
        WriteObject(LogLevel::Error, object, tag);
    }

    static void EnableTag(LogTags tag) { EnabledTags.Add(tag); }
    static void DisableTag(LogTags tag) { EnabledTags.Remove(tag); }

    // Whether a message of this level and tag would pass right now.
    static bool Passes(LogLevel level, LogTags tag);

private:
    template <class T>
    static void WriteObject(LogLevel level, const T* object, LogTags tag) {
        if (object != nullptr && Passes(level, tag)) {
            Write(level, fmt::format("{}", *object));
        }
    }
    static void Write(LogLevel level, std::string_view message);
};
