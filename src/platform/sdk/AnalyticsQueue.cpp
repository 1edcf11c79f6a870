/*
 * Keeps events as rows of one table whose growing ids give their age, so the oldest event is the
 * one with the smallest id. The constructor opens the file, sets up the log and the table, and
 * counts the rows into m_Size. Append, Peek and Remove each take the lock and prepare their own
 * statement, and the two writers wrap their work in a Transaction. m_Size mirrors the row count
 * and changes in the writers only after COMMIT succeeded, so a failed write leaves both as they
 * were. SQLite errors that are checked end in Fail, which throws.
 */
#include "platform/sdk/AnalyticsQueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/core/Exception.h"

namespace engine {

namespace {

// sqlite3_close refuses to close a connection that still has unfinalised statements, so each
// statement is owned by a local Statement that ends before the queue does.
struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// Rolls back an open transaction unless it was committed.
class Transaction {
public:
    // Does not begin anything itself: the caller runs BEGIN afterwards. If BEGIN fails, the
    // destructor's ROLLBACK finds no open transaction, and its error is ignored.
    explicit Transaction(sqlite3* database) : m_Database(database) {}
    ~Transaction() {
        if (!m_Committed) {
            sqlite3_exec(m_Database, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Committed() { m_Committed = true; }

private:
    sqlite3* m_Database;
    bool m_Committed = false;
};

}  // namespace

void AnalyticsQueue::DatabaseClose::operator()(sqlite3* database) const noexcept {
    sqlite3_close(database);
}

AnalyticsQueue::AnalyticsQueue(const std::filesystem::path& file, std::size_t capacity)
    : m_DisplayName(file.string()), m_Capacity(capacity) {
    if (capacity == 0) {
        throw std::invalid_argument("AnalyticsQueue: the capacity must be at least 1");
    }
    sqlite3* raw = nullptr;
    // NOMUTEX turns off SQLite's own lock on the connection, so every use of it after construction
    // must hold m_Mutex.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(m_DisplayName.c_str(), &raw, flags, nullptr);
    // Owned before the result is checked, because SQLite usually hands back a handle even when
    // opening fails; it holds the error text for Fail and must still be closed.
    m_Database.reset(raw);
    if (result != SQLITE_OK) {
        Fail("open");
    }
    // One fsync of the log per commit makes every append durable; the first statement is also the
    // first read of the file, so a file that is not a database fails here, unchanged.
    Execute("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=FULL");
    // AUTOINCREMENT: an id is never given out twice, so a batch the sender holds can never name an
    // event that was appended after the batch's own event was dropped.
    Execute("CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)");
    m_Size = CountRows();
    // The file may have been filled under a larger capacity: with 120 rows and a capacity of 100,
    // the 20 oldest go.
    if (m_Size > m_Capacity) {
        Transaction transaction(m_Database.get());
        Execute("BEGIN IMMEDIATE", "drop the oldest events");
        m_Size -= DropOldest(m_Size - m_Capacity);
        Execute("COMMIT", "drop the oldest events");
        transaction.Committed();
    }
}

AnalyticsQueue::~AnalyticsQueue() = default;

std::size_t AnalyticsQueue::Append(std::string_view body) {
    std::lock_guard lock(m_Mutex);
    // Declared before the statement, so on an exception the statement is finalised first, then the
    // rollback runs, and the lock is released last.
    Transaction transaction(m_Database.get());
    Execute("BEGIN IMMEDIATE", "append");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_Database.get(), "INSERT INTO events (body) VALUES (?1)", -1, &raw, nullptr) !=
        SQLITE_OK) {
        Fail("append");
    }
    const Statement insert(raw);
    // SQLITE_STATIC makes SQLite read the caller's bytes without copying them, so body must stay
    // valid until the step below. An empty view may hold a null pointer, which would be bound as
    // NULL and refused by the NOT NULL column.
    sqlite3_bind_text(insert.get(), 1, body.empty() ? "" : body.data(), static_cast<int>(body.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        Fail("append");
    }
    // The new row is already in the table and has the highest id, so it is never the one dropped.
    // With capacity 100 and m_Size 100, one row goes and m_Size ends at 100 again.
    const std::size_t dropped = m_Size + 1 > m_Capacity ? DropOldest(m_Size + 1 - m_Capacity) : 0;
    Execute("COMMIT", "append");
    transaction.Committed();
    m_Size = m_Size + 1 - dropped;
    return dropped;
}

// Only reads: the events stay queued until Remove is called with their ids.
std::vector<AnalyticsQueue::Entry> AnalyticsQueue::Peek(std::size_t limit) const {
    std::lock_guard lock(m_Mutex);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_Database.get(), "SELECT id, body FROM events ORDER BY id LIMIT ?1", -1, &raw,
                           nullptr) != SQLITE_OK) {
        Fail("read");
    }
    const Statement select(raw);
    constexpr auto kNoLimit = static_cast<std::size_t>(std::numeric_limits<sqlite3_int64>::max());
    // A larger limit would turn negative in the cast, so it is clamped to the highest signed value
    // first.
    sqlite3_bind_int64(select.get(), 1, static_cast<sqlite3_int64>(std::min(limit, kNoLimit)));
    std::vector<Entry> entries;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        // The text is fetched before its length, since sqlite3_column_bytes then counts the bytes
        // of that same UTF-8 form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
        const int length = sqlite3_column_bytes(select.get(), 1);
        entries.push_back(Entry{sqlite3_column_int64(select.get(), 0),
                                std::string(text == nullptr ? "" : text, static_cast<std::size_t>(length))});
    }
    // The loop also ends on an error; throwing here keeps a partial list from passing for the
    // whole answer.
    if (step != SQLITE_DONE) {
        Fail("read");
    }
    return entries;
}

void AnalyticsQueue::Remove(std::span<const std::int64_t> ids) {
    std::lock_guard lock(m_Mutex);
    Transaction transaction(m_Database.get());
    Execute("BEGIN IMMEDIATE", "remove events");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_Database.get(), "DELETE FROM events WHERE id = ?1", -1, &raw, nullptr) !=
        SQLITE_OK) {
        Fail("remove events");
    }
    const Statement remove(raw);
    std::size_t removed = 0;
    for (const std::int64_t id : ids) {
        sqlite3_bind_int64(remove.get(), 1, id);
        if (sqlite3_step(remove.get()) != SQLITE_DONE) {
            Fail("remove events");
        }
        // Counts rows really deleted: for ids 3 and 4, with 3 dropped earlier, this adds 0 and
        // then 1, so m_Size falls by 1.
        removed += static_cast<std::size_t>(sqlite3_changes(m_Database.get()));
        // A statement must be reset before it can take the next id.
        sqlite3_reset(remove.get());
    }
    Execute("COMMIT", "remove events");
    transaction.Committed();
    m_Size -= removed;
}

std::size_t AnalyticsQueue::Size() const {
    std::lock_guard lock(m_Mutex);
    return m_Size;
}

void AnalyticsQueue::Execute(const char* sql, const char* action) const {
    if (sqlite3_exec(m_Database.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(action);
    }
}

std::size_t AnalyticsQueue::CountRows() const {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_Database.get(), "SELECT COUNT(*) FROM events", -1, &raw, nullptr) != SQLITE_OK) {
        Fail("open");
    }
    const Statement count(raw);
    if (sqlite3_step(count.get()) != SQLITE_ROW) {
        Fail("open");
    }
    return static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
}

// Runs inside the caller's transaction and leaves m_Size alone; the caller subtracts the returned
// number of rows actually deleted.
std::size_t AnalyticsQueue::DropOldest(std::size_t count) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_Database.get(),
                           "DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?1)", -1,
                           &raw, nullptr) != SQLITE_OK) {
        Fail("drop the oldest events");
    }
    const Statement drop(raw);
    sqlite3_bind_int64(drop.get(), 1, static_cast<sqlite3_int64>(count));
    if (sqlite3_step(drop.get()) != SQLITE_DONE) {
        Fail("drop the oldest events");
    }
    return static_cast<std::size_t>(sqlite3_changes(m_Database.get()));
}

// The message is built before the stack unwinds, so the rollback cannot replace the error text
// first. The handle is null only when SQLite could not allocate it.
void AnalyticsQueue::Fail(const char* action) const {
    const char* reason = m_Database ? sqlite3_errmsg(m_Database.get()) : "out of memory";
    throw Exception("analytics queue '" + m_DisplayName + "': cannot " + action + ": " + reason);
}

}  // namespace engine
