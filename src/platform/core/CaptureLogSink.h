#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/LogSink.h"

namespace engine {

// Keeps every entry in memory, exactly as logged, for tests to assert on. The queries may be called
// from any thread while other threads log.
class CaptureLogSink final : public LogSink {
public:
    struct Entry {
        LogType type;
        std::string line;
    };

    void Write(LogType type, std::string_view line) override;

    std::vector<Entry> Entries() const;
    bool Contains(std::string_view substring) const;
    size_t Count(LogType type) const;
    // The lines of the entries of one type, in the order they were logged.
    std::vector<std::string> Lines(LogType type) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace engine
