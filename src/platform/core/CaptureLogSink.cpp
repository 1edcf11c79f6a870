/*
 * Collects log entries in a vector guarded by one mutex, which each method holds for its whole
 * body, so a query sees a consistent list while other threads write. Queries return copies or
 * plain values, never references into the vector.
 */
#include "platform/core/CaptureLogSink.h"

#include <algorithm>

namespace engine {

void CaptureLogSink::Write(LogType type, std::string_view line) {
    std::lock_guard lock(m_mutex);
    // The text is copied because the view need not outlive this call.
    m_entries.push_back(Entry{type, std::string(line)});
}

std::vector<CaptureLogSink::Entry> CaptureLogSink::Entries() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

bool CaptureLogSink::Contains(std::string_view substring) const {
    std::lock_guard lock(m_mutex);
    // The match is case-sensitive. An empty substring matches any entry, yet still gives false
    // when nothing was logged.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& entry) { return entry.line.find(substring) != std::string::npos; });
}

size_t CaptureLogSink::Count(LogType type) const {
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_entries.begin(), m_entries.end(),
                                             [&](const Entry& entry) { return entry.type == type; }));
}

std::vector<std::string> CaptureLogSink::Lines(LogType type) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    for (const Entry& entry : m_entries) {
        if (entry.type == type) {
            lines.push_back(entry.line);
        }
    }
    return lines;
}

void CaptureLogSink::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

}  // namespace engine
