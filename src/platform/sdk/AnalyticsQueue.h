#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace engine {

// The analytics events waiting to be sent, oldest first, in an SQLite file of their own. Every
// append is durable when it returns (write-ahead log, synchronous commits), so queued events
// survive a kill or a power loss. The queue holds at most `capacity` events: an append beyond that
// drops the oldest ones in the same transaction. Safe from any thread: one lock serialises the
// connection.
class AnalyticsQueue {
public:
    struct Entry {
        std::int64_t id = 0;
        std::string body;  // one event's JSON text
    };

    // Opens or creates the queue file. Throws engine::Exception naming the file when it cannot be
    // opened or is not a queue database; such a file is left as it is.
    AnalyticsQueue(const std::filesystem::path& file, std::size_t capacity);
    ~AnalyticsQueue();
    AnalyticsQueue(const AnalyticsQueue&) = delete;
    AnalyticsQueue& operator=(const AnalyticsQueue&) = delete;

    // Appends one event; returns how many of the oldest events were dropped to stay within the
    // capacity. Throws engine::Exception when the write fails (nothing is appended then).
    std::size_t Append(std::string_view body);
    // Up to `limit` of the oldest events, oldest first.
    std::vector<Entry> Peek(std::size_t limit) const;
    // Removes the events with these ids; ids no longer queued are skipped.
    void Remove(std::span<const std::int64_t> ids);
    std::size_t Size() const;
    std::size_t Capacity() const { return m_Capacity; }

private:
    struct DatabaseClose {
        void operator()(sqlite3* database) const noexcept;
    };

    void Execute(const char* sql, const char* action = "open") const;
    std::size_t CountRows() const;
    std::size_t DropOldest(std::size_t count);
    [[noreturn]] void Fail(const char* action) const;

    std::string m_DisplayName;
    std::size_t m_Capacity;
    mutable std::mutex m_Mutex;  // guards the connection and m_Size
    std::unique_ptr<sqlite3, DatabaseClose> m_Database;
    std::size_t m_Size = 0;
};

}  // namespace engine
