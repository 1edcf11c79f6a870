#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/CsvTable.h"
#include "services/FieldView.h"
#include "services/Row.h"

namespace GameDll {

// The game's configuration tables: one CSV file per table, listed by the index table
// "t_tableBean", loaded by Init and kept as rows of text fields keyed by their first column, with
// the number parsers the game reads the other fields with.
//
// Tables are stored under their file name ("t_item.csv") in three stores, one per key type; a
// table has an entry in all three, the two that do not match its key type being empty. The stores
// are safe for concurrent use: any thread may look up while Init runs or while another thread
// clears. Rows and tables are handed out as the stored objects themselves, read-only, through
// shared pointers that keep them (and the text their fields point into) alive after a clear.
// The memory of a table that is no longer held is kept for the next Init to load into, and freed
// when that Init ends or when ClearConfig or Destroy is called.
class DataManager {
public:
    using IntRows = CsvTable<std::int32_t>;
    using LongRows = CsvTable<std::int64_t>;
    using StringRows = CsvTable<FieldView>;

    // Empties the stores, then loads the index and every table it lists, each table on a task of
    // its own; returns when all of them have finished. Failures are logged, not raised. Reads the
    // table folder from the running world, so call it from the main thread; a second call waits
    // for the first.
    static void Init();
    static void ClearConfig();
    // Empties the int store only. The other lookups test presence in it, so afterwards only
    // BeginRead with a 64-bit or text key still finds rows.
    static void Destroy();

    // The row of `key` in the table stored as `csv` in the store of the key's type, or null.
    static std::shared_ptr<const Row> BeginRead(std::string_view csv, std::int32_t key);
    static std::shared_ptr<const Row> BeginRead(std::string_view csv, std::int64_t key);
    static std::shared_ptr<const Row> BeginRead(std::string_view csv, std::string_view key);

    // Appends the keys of `table` (a bare name, without ".csv") in key order to `keys`; appends
    // nothing when the int store lacks the table, or the store of the keys' type does.
    static void GetKeys(std::string_view table, std::vector<std::int32_t>& keys);
    static void GetKeys(std::string_view table, std::vector<std::int64_t>& keys);
    static void GetKeys(std::string_view table, std::vector<std::string>& keys);

    // The stored table `csv` of one store, or null; the long and string forms also give null when
    // the int store lacks the table.
    static std::shared_ptr<const IntRows> GetAllIntRows(std::string_view csv);
    static std::shared_ptr<const LongRows> GetAllLongRows(std::string_view csv);
    static std::shared_ptr<const StringRows> GetAllStringRows(std::string_view csv);

    // The number parsers set `result` to 0 first and return false for an empty view or a character
    // they do not accept. They skip no blanks and accept no exponent, group separator or decimal
    // comma, and they do not detect overflow: the digits accumulate with two's-complement
    // wrapping. They keep no state, so any thread may call them.

    // An optional leading '-', then decimal digits. On failure `result` holds the value of the
    // digits before the offending character, without the sign.
    static bool FastParseInt(std::string_view span, std::int32_t& result);
    static bool FastParseLong(std::string_view span, std::int64_t& result);
    // An optional leading '-', then digits with at most one '.'. On failure `result` is 0.
    static bool FastParseFloat(std::string_view span, float& result);
    // As FastParseFloat, but a leading '+' is accepted as well.
    static bool FastParseDouble(std::string_view span, double& result);

private:
    struct Stores;
    struct LoadBatch;
    struct LoadedTable;

    static Stores& State();
    static void ClearStores();
    static std::vector<std::string> LoadIndex(const std::string& folder);
    static void LoadTables(const std::string& folder, const std::vector<std::string>& tables);
    static void LoadNextTable();
    static void Publish(const std::string& csv, LoadedTable table);
    static LoadedTable LoadCSV(const std::string& folder, std::string_view csv);
    static LoadedTable ReadCSV(std::unique_ptr<TableStorage> storage, std::string_view csv);

    static constexpr std::array<double, 19> Pow10Double = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                           1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                           1e14, 1e15, 1e16, 1e17, 1e18};
};

}  // namespace GameDll
