#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Exception.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The engine's persistent key-value settings store: integers under UTF-8 keys, kept in an SQLite
// file in the writable data folder (or in memory for tests). Every write is durable when it
// returns. Main thread only: the connection is opened without SQLite's own locking.
class Settings {
    struct DatabaseCloser {
        void operator()(sqlite3* database) const noexcept;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const noexcept;
    };
    using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Raised when the store cannot be opened or a statement fails; the text names the file.
    class Error : public engine::Exception {
    public:
        using engine::Exception::Exception;
    };

    // Creates the file and its table when missing. Throws Error for a file that cannot be opened
    // or is not a settings database; such a file is left as it is.
    static std::unique_ptr<Settings> OpenFile(const std::filesystem::path& file);
    static std::unique_ptr<Settings> InMemory();

    // Reached only through OpenFile and InMemory, which hold the passkey.
    Settings(Passkey, Database database, std::string displayName);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    bool HasKey(std::string_view key) const;
    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    void SetInt(std::string_view key, int32_t value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

private:
    static std::unique_ptr<Settings> Open(const std::string& location, std::string displayName);

    std::optional<int32_t> ReadValue(std::string_view key) const;
    void Execute(const char* sql) const;
    Statement Prepare(const char* sql) const;
    void Run(sqlite3_stmt* statement, const char* action) const;
    [[noreturn]] void Fail(const char* action) const;

    // Declared first so that the statements are finalized before the connection closes.
    Database m_Database;
    std::string m_DisplayName;
    Statement m_Select;
    Statement m_Upsert;
    Statement m_Delete;
    Statement m_DeleteAll;
};

}  // namespace engine
