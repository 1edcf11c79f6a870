#include "services/DataManager.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <oneapi/tbb/task_group.h>

#include "boot/MonoTool.h"
#include "boot/UDebug.h"
#include "platform/host/Application.h"
#include "platform/scene/World.h"
#include "services/CavParser.h"
#include "services/TableStorage.h"
#include "services/TableStore.h"
#include "services/TextLineReader.h"

namespace GameDll {

// The tables of one Init call and what their tasks report. Tasks take their table from here
// rather than from captured values: the task library copies a task's function object inside a
// prebuilt library whose synchronisation the thread checker cannot see, so captured values would
// look unsynchronised to it, whereas the atomics here say what is ordered.
struct DataManager::LoadBatch {
    const std::string& folder;
    const std::vector<std::string>& tables;
    std::vector<std::string> failures;  // by table position, written only by that table's task
    std::atomic<std::size_t> next = 0;
    std::atomic<std::size_t> finished = 0;
};

struct DataManager::Stores {
    TableStore<std::int32_t> m_IntDatas;
    TableStore<std::int64_t> m_LongDatas;
    TableStore<FieldView> m_StringDatas;
    std::mutex m_InitMutex;
    std::atomic<LoadBatch*> m_Batch = nullptr;  // the batch of the Init in progress
};

// What one table file gave: its table for every key type, empty for the two it does not have.
struct DataManager::LoadedTable {
    enum class KeyType { Int, Long, Text };

    std::optional<KeyType> keyType;  // absent when the file is missing
    std::shared_ptr<const IntRows> ints = std::make_shared<const IntRows>();
    std::shared_ptr<const LongRows> longs = std::make_shared<const LongRows>();
    std::shared_ptr<const StringRows> strings = std::make_shared<const StringRows>();
};

namespace {

using engine::RuntimePlatform;

constexpr std::string_view kIndexName = "t_tableBean";
constexpr std::string_view kFileSuffix = ".csv";
constexpr std::string_view kTablesBelowRoot = "/codeconfig/config/";

std::string StoredName(std::string_view table) {
    return std::string(table).append(kFileSuffix);
}

std::string TableFolder() {
    const engine::Application& app = engine::World::Instance().GetApplication();
    if (app.IsEditor()) {
        return KSN::MonoTool::GetDevelopTablePath();
    }
    const std::string& writable = app.PersistentDataPath();
    switch (app.Platform()) {
        case RuntimePlatform::Android:
            return writable + "/android" + std::string(kTablesBelowRoot);
        case RuntimePlatform::IPhonePlayer:
            return writable + "/ios" + std::string(kTablesBelowRoot);
        case RuntimePlatform::WindowsPlayer:
            return writable + "/windows" + std::string(kTablesBelowRoot);
        case RuntimePlatform::WindowsEditor:  // IsEditor() holds for both editor platforms
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::Other:
            return {};
    }
    return {};
}

// A table name from the index becomes part of a file path; it may name a file in the table folder
// and nothing else.
bool IsSafeTableName(std::string_view name) {
    return name.find_first_of("/\\") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// The whole file in one table storage, or null when there is no file at `path`.
std::unique_ptr<TableStorage> ReadTableFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return nullptr;
    }
    const std::uintmax_t size = std::filesystem::file_size(path);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    auto storage = std::make_unique<TableStorage>(static_cast<std::size_t>(size));
    file.read(storage->Room().data(), static_cast<std::streamsize>(size));
    if (file.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    storage->SetSize(static_cast<std::size_t>(file.gcount()));
    return storage;
}

bool ParseTextKey(FieldView field, FieldView& key) {
    key = field;
    return !field.empty();
}

// Rows of the remaining lines up to the first empty one, keyed by field 0. A row whose key does
// not parse is left out with a warning that quotes the line as the file has it; a later row with
// the key of an earlier one replaces it in the earlier one's place.
// `parseKey` is a function object rather than a pointer, so that the key parser is inlined.
template <typename Key, typename ParseKey>
std::shared_ptr<const CsvTable<Key>> FillRows(TextLineReader& reader, std::string_view csv,
                                              std::unique_ptr<TableStorage> storage, ParseKey parseKey) {
    CavParser parser(storage->Arena());
    typename CsvTable<Key>::Rows rows;
    // Room for every line up front: growing would copy the rows and touch twice the memory.
    rows.reserve(reader.RemainingLinesEstimate());
    const char* const text = storage->Text().data();
    char* const writable = storage->Room().data();
    // The scanner finds each line's end as it cuts it: one pass over the text.
    for (std::string_view rest = reader.Rest(); !rest.empty(); rest = reader.Rest()) {
        const std::string_view line = rest.substr(0, parser.ScanLine(rest));
        reader.SkipLine(line.size());
        if (line.empty()) {
            break;
        }
        Key key{};
        if (!parseKey(parser.FirstField(), key)) {
            UDebug::LogWarning(
                fmt::format("表：{}读表错误,t_id字段是空字符串，检查CSV表是否有空行，行：{}", csv, line));
            continue;
        }
        const Row row = parser.Store({writable + (line.data() - text), line.size()});
        if (parser.FirstFieldHadQuotes()) {
            // The key was read from scratch text; a text key must point into the stored line.
            parseKey(row.front(), key);
        }
        rows.insert_or_assign(key, row);
    }
    return std::make_shared<const CsvTable<Key>>(std::move(storage), std::move(rows));
}

// The table names of the index (field 1 of each row) in key order, without the index itself,
// names refused as paths, or repeats.
std::vector<std::string> TableNames(const DataManager::IntRows& index) {
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    for (const auto& [key, row] : index) {
        if (row.size() < 2) {
            throw std::runtime_error(
                fmt::format("the row of key {} names no table (it has no second field)", key));
        }
        const FieldView name = row[1];
        if (name == kIndexName) {
            continue;
        }
        if (!IsSafeTableName(name)) {
            UDebug::LogError(fmt::format("[DataManager] 表名含有路径字符，拒绝加载：{}", name));
            continue;
        }
        if (seen.insert(name).second) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::runtime_error Attributed(std::string_view csv, const std::exception& error) {
    return std::runtime_error(fmt::format("{}: {}", csv, error.what()));
}

constexpr std::array<double, 8> kPow10Float = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// Digits are accumulated in the unsigned type of the same width, where wrapping is defined; the
// conversion back to the signed type is modular.
template <typename Signed>
bool ParseInteger(std::string_view span, Signed& result) {
    using Unsigned = std::make_unsigned_t<Signed>;
    result = 0;
    if (span.empty()) {
        return false;
    }
    const bool negative = span.front() == '-';
    Unsigned value = 0;
    for (std::size_t i = negative ? 1 : 0; i < span.size(); ++i) {
        const char c = span[i];
        if (c < '0' || c > '9') {
            result = static_cast<Signed>(value);
            return false;
        }
        value = static_cast<Unsigned>(value * 10U + static_cast<Unsigned>(c - '0'));
    }
    result = static_cast<Signed>(negative ? static_cast<Unsigned>(0U - value) : value);
    return true;
}

// A decimal without sign: all digits in one wrapping 64-bit mantissa, and the count of digits after
// the point. Empty when a character other than a digit or a single point occurs.
struct Decimal {
    std::int64_t mantissa = 0;
    int fractionDigits = 0;
};

std::optional<Decimal> ScanDecimal(std::string_view digits) {
    std::uint64_t mantissa = 0;
    int fractionDigits = 0;
    bool inFraction = false;
    for (const char c : digits) {
        if (c == '.') {
            if (inFraction) {
                return std::nullopt;
            }
            inFraction = true;
        } else if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10U + static_cast<std::uint64_t>(c - '0');
            fractionDigits += inFraction ? 1 : 0;
        } else {
            return std::nullopt;
        }
    }
    return Decimal{static_cast<std::int64_t>(mantissa), fractionDigits};
}

template <std::size_t N>
double Scale(const Decimal& decimal, const std::array<double, N>& powers) {
    const double value = static_cast<double>(decimal.mantissa);
    if (decimal.fractionDigits < 1) {
        return value;
    }
    const auto digits = static_cast<std::size_t>(decimal.fractionDigits);
    return value / (digits < N ? powers[digits] : std::pow(10.0, decimal.fractionDigits));
}

template <typename Key>
std::shared_ptr<const Row> FindRow(const std::shared_ptr<const CsvTable<Key>>& table, const Key& key) {
    const Row* row = table == nullptr ? nullptr : table->Find(key);
    // Shares the table's ownership, so the row outlives a clear of the stores.
    return row == nullptr ? nullptr : std::shared_ptr<const Row>(table, row);
}

template <typename Key, typename Out>
void AppendKeys(const std::shared_ptr<const CsvTable<Key>>& table, std::vector<Out>& keys) {
    if (table == nullptr) {
        return;
    }
    for (const auto& [key, row] : *table) {
        keys.emplace_back(key);
    }
}

}  // namespace

DataManager::Stores& DataManager::State() {
    static Stores stores;
    return stores;
}

void DataManager::Init() {
    const std::lock_guard initLock(State().m_InitMutex);
    const auto started = std::chrono::steady_clock::now();
    // The memory of the tables cleared here is kept for the tables loaded next, and freed after.
    ClearStores();
    try {
        const std::string folder = TableFolder();
        LoadTables(folder, LoadIndex(folder));
    } catch (const std::exception& error) {
        UDebug::LogError(fmt::format("读取数据表错误：{}", error.what()));
    }
    RecycledBlocks::Shared().Release();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    UDebug::Log(fmt::format("[DataManager] 加载配置表耗时：{}ms", elapsed.count()));
}

void DataManager::ClearConfig() {
    ClearStores();
    RecycledBlocks::Shared().Release();
}

void DataManager::Destroy() {
    State().m_IntDatas.Clear();
    RecycledBlocks::Shared().Release();
}

void DataManager::ClearStores() {
    Stores& stores = State();
    stores.m_IntDatas.Clear();
    stores.m_LongDatas.Clear();
    stores.m_StringDatas.Clear();
}

std::vector<std::string> DataManager::LoadIndex(const std::string& folder) {
    const std::string indexFile = StoredName(kIndexName);
    try {
        LoadedTable index = LoadCSV(folder, kIndexName);
        if (index.keyType.has_value() && *index.keyType != LoadedTable::KeyType::Int) {
            throw std::runtime_error("the table index must have int keys (\"int\" as the first column type)");
        }
        std::vector<std::string> tables = TableNames(*index.ints);
        State().m_IntDatas.TryAdd(indexFile, std::move(index.ints));
        return tables;
    } catch (const std::exception& error) {
        throw Attributed(indexFile, error);
    }
}

void DataManager::LoadTables(const std::string& folder, const std::vector<std::string>& tables) {
    // Made before the batch is published, so that the publication orders them for the tasks.
    LoadBatch batch{folder, tables, std::vector<std::string>(tables.size())};
    tbb::task_group workers;
    Stores& stores = State();
    stores.m_Batch.store(&batch, std::memory_order_release);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        workers.run([] { LoadNextTable(); });
    }
    workers.wait();
    // Orders every task's writes to the batch before the reads below and before its end.
    batch.finished.load(std::memory_order_acquire);
    stores.m_Batch.store(nullptr, std::memory_order_relaxed);

    std::string description;
    for (const std::string& failure : batch.failures) {
        if (!failure.empty()) {
            description.append(description.empty() ? "" : "; ").append(failure);
        }
    }
    if (!description.empty()) {
        throw std::runtime_error(description);
    }
}

void DataManager::LoadNextTable() {
    LoadBatch& batch = *State().m_Batch.load(std::memory_order_acquire);
    const std::size_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
    const std::string csv = StoredName(batch.tables[i]);
    try {
        Publish(csv, LoadCSV(batch.folder, batch.tables[i]));
    } catch (const std::exception& error) {
        batch.failures[i] = Attributed(csv, error).what();
    }
    batch.finished.fetch_add(1, std::memory_order_release);
}

void DataManager::Publish(const std::string& csv, LoadedTable table) {
    Stores& stores = State();
    if (stores.m_IntDatas.Contains(csv)) {
        return;
    }
    stores.m_IntDatas.TryAdd(csv, std::move(table.ints));
    stores.m_LongDatas.TryAdd(csv, std::move(table.longs));
    stores.m_StringDatas.TryAdd(csv, std::move(table.strings));
}

DataManager::LoadedTable DataManager::LoadCSV(const std::string& folder, std::string_view csv) {
    std::unique_ptr<TableStorage> storage =
        ReadTableFile(folder + std::string(csv) + std::string(kFileSuffix));
    if (storage == nullptr) {
        UDebug::LogError(fmt::format("配置表没有找到：{}", csv));
        return {};
    }
    return ReadCSV(std::move(storage), csv);
}

DataManager::LoadedTable DataManager::ReadCSV(std::unique_ptr<TableStorage> storage, std::string_view csv) {
    TextLineReader reader(storage->Text());
    reader.ReadLine();
    const std::optional<std::string_view> typeLine = reader.ReadLine();
    if (!typeLine.has_value()) {
        throw std::runtime_error("the column type line (line 2) is missing");
    }
    // Only the first cell counts, and quotes mean nothing in this line.
    const std::string_view keyType = typeLine->substr(0, typeLine->find(','));
    reader.ReadLine();

    LoadedTable table;
    if (keyType == "int") {
        table.keyType = LoadedTable::KeyType::Int;
        table.ints = FillRows<std::int32_t>(
            reader, csv, std::move(storage),
            [](FieldView field, std::int32_t& key) { return ParseInteger(field, key); });
    } else if (keyType == "long") {
        table.keyType = LoadedTable::KeyType::Long;
        table.longs = FillRows<std::int64_t>(
            reader, csv, std::move(storage),
            [](FieldView field, std::int64_t& key) { return ParseInteger(field, key); });
    } else {
        table.keyType = LoadedTable::KeyType::Text;
        table.strings =
            FillRows<FieldView>(reader, csv, std::move(storage),
                                [](FieldView field, FieldView& key) { return ParseTextKey(field, key); });
    }
    return table;
}

std::shared_ptr<const Row> DataManager::BeginRead(std::string_view csv, std::int32_t key) {
    return FindRow(State().m_IntDatas.Find(csv), key);
}

std::shared_ptr<const Row> DataManager::BeginRead(std::string_view csv, std::int64_t key) {
    return FindRow(State().m_LongDatas.Find(csv), key);
}

std::shared_ptr<const Row> DataManager::BeginRead(std::string_view csv, std::string_view key) {
    return FindRow(State().m_StringDatas.Find(csv), key);
}

void DataManager::GetKeys(std::string_view table, std::vector<std::int32_t>& keys) {
    AppendKeys(State().m_IntDatas.Find(StoredName(table)), keys);
}

void DataManager::GetKeys(std::string_view table, std::vector<std::int64_t>& keys) {
    const std::string csv = StoredName(table);
    if (State().m_IntDatas.Contains(csv)) {
        AppendKeys(State().m_LongDatas.Find(csv), keys);
    }
}

void DataManager::GetKeys(std::string_view table, std::vector<std::string>& keys) {
    const std::string csv = StoredName(table);
    if (State().m_IntDatas.Contains(csv)) {
        AppendKeys(State().m_StringDatas.Find(csv), keys);
    }
}

std::shared_ptr<const DataManager::IntRows> DataManager::GetAllIntRows(std::string_view csv) {
    return State().m_IntDatas.Find(csv);
}

std::shared_ptr<const DataManager::LongRows> DataManager::GetAllLongRows(std::string_view csv) {
    return State().m_IntDatas.Contains(csv) ? State().m_LongDatas.Find(csv) : nullptr;
}

std::shared_ptr<const DataManager::StringRows> DataManager::GetAllStringRows(std::string_view csv) {
    return State().m_IntDatas.Contains(csv) ? State().m_StringDatas.Find(csv) : nullptr;
}

bool DataManager::FastParseInt(std::string_view span, std::int32_t& result) {
    return ParseInteger(span, result);
}

bool DataManager::FastParseLong(std::string_view span, std::int64_t& result) {
    return ParseInteger(span, result);
}

bool DataManager::FastParseFloat(std::string_view span, float& result) {
    result = 0.0F;
    if (span.empty()) {
        return false;
    }
    const bool negative = span.front() == '-';
    const std::optional<Decimal> decimal = ScanDecimal(span.substr(negative ? 1 : 0));
    if (!decimal) {
        return false;
    }
    const auto value = static_cast<float>(Scale(*decimal, kPow10Float));
    result = negative ? -value : value;
    return true;
}

bool DataManager::FastParseDouble(std::string_view span, double& result) {
    result = 0.0;
    if (span.empty()) {
        return false;
    }
    const bool hasSign = span.front() == '-' || span.front() == '+';
    const std::optional<Decimal> decimal = ScanDecimal(span.substr(hasSign ? 1 : 0));
    if (!decimal) {
        return false;
    }
    const double value = Scale(*decimal, Pow10Double);
    result = span.front() == '-' ? -value : value;
    return true;
}

}  // namespace GameDll
