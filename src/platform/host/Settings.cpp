#include "platform/host/Settings.h"

#include <sqlite3.h>

#include <utility>

namespace engine {

namespace {

// A prepared statement is shared by every call; this hands it back clean however the call ends.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : m_Statement(statement) {}
    ~StatementReset() {
        sqlite3_reset(m_Statement);
        sqlite3_clear_bindings(m_Statement);
    }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* m_Statement;
};

void BindKey(sqlite3_stmt* statement, std::string_view key) {
    // A null pointer would bind SQL NULL, so an empty view is bound as the empty text. SQLITE_STATIC:
    // the key outlives the statement's use, which StatementReset ends.
    const char* text = key.empty() ? "" : key.data();
    sqlite3_bind_text(statement, 1, text, static_cast<int>(key.size()), SQLITE_STATIC);
}

}  // namespace

void Settings::DatabaseCloser::operator()(sqlite3* database) const noexcept {
    sqlite3_close(database);
}

void Settings::StatementFinalizer::operator()(sqlite3_stmt* statement) const noexcept {
    sqlite3_finalize(statement);
}

std::unique_ptr<Settings> Settings::OpenFile(const std::filesystem::path& file) {
    return Open(file.string(), file.string());
}

std::unique_ptr<Settings> Settings::InMemory() {
    return Open(":memory:", "(in memory)");
}

std::unique_ptr<Settings> Settings::Open(const std::string& location, std::string displayName) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(location.c_str(), &raw, flags, nullptr);
    Database database(raw);
    if (result != SQLITE_OK) {
        const char* reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(result);
        throw Error("settings store '" + displayName + "': cannot open: " + reason);
    }
    return std::make_unique<Settings>(Passkey{}, std::move(database), std::move(displayName));
}

Settings::Settings(Passkey, Database database, std::string displayName)
    : m_Database(std::move(database)), m_DisplayName(std::move(displayName)) {
    // WAL with synchronous=FULL makes every commit durable with a single fsync of the log, where
    // the rollback journal syncs both the journal and the database on every commit. The first
    // statement is also the first read of the file, so a file that is not a database fails here,
    // unchanged.
    Execute("PRAGMA journal_mode=WAL");
    Execute("PRAGMA synchronous=FULL");
    Execute(
        "CREATE TABLE IF NOT EXISTS settings ("
        "key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID");
    m_Select = Prepare("SELECT value FROM settings WHERE key = ?1");
    m_Upsert = Prepare("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)");
    m_Delete = Prepare("DELETE FROM settings WHERE key = ?1");
    m_DeleteAll = Prepare("DELETE FROM settings");
}

Settings::~Settings() = default;

bool Settings::HasKey(std::string_view key) const {
    return ReadValue(key).has_value();
}

int32_t Settings::GetInt(std::string_view key, int32_t defaultValue) const {
    return ReadValue(key).value_or(defaultValue);
}

void Settings::SetInt(std::string_view key, int32_t value) {
    StatementReset reset(m_Upsert.get());
    BindKey(m_Upsert.get(), key);
    sqlite3_bind_int(m_Upsert.get(), 2, value);
    Run(m_Upsert.get(), "write");
}

void Settings::DeleteKey(std::string_view key) {
    StatementReset reset(m_Delete.get());
    BindKey(m_Delete.get(), key);
    Run(m_Delete.get(), "delete a key");
}

void Settings::DeleteAll() {
    StatementReset reset(m_DeleteAll.get());
    Run(m_DeleteAll.get(), "delete all keys");
}

std::optional<int32_t> Settings::ReadValue(std::string_view key) const {
    StatementReset reset(m_Select.get());
    BindKey(m_Select.get(), key);
    switch (sqlite3_step(m_Select.get())) {
        case SQLITE_ROW:
            return sqlite3_column_int(m_Select.get(), 0);
        case SQLITE_DONE:
            return std::nullopt;
        default:
            Fail("read");
    }
}

void Settings::Execute(const char* sql) const {
    if (sqlite3_exec(m_Database.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail("open");
    }
}

Settings::Statement Settings::Prepare(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_Database.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        Fail("open");
    }
    return Statement(statement);
}

void Settings::Run(sqlite3_stmt* statement, const char* action) const {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        Fail(action);
    }
}

void Settings::Fail(const char* action) const {
    throw Error("settings store '" + m_DisplayName + "': cannot " + action + ": " +
                sqlite3_errmsg(m_Database.get()));
}

}  // namespace engine
