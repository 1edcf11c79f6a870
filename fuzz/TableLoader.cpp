// The configuration tables as Init loads them from the table folder, once with the input as a table
// the index names and once with the input as the index itself. Init logs what it refuses and raises
// nothing; every row it stores must be found again under its key.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "services/DataManager.h"
#include "support/TestFiles.h"

namespace {

using GameDll::DataManager;
using keel::fuzz::Require;

constexpr std::string_view kIndexNamingTheInput = "id,name\nint,string\n#,#\n1,t_input\n";

template <typename Key, typename Rows>
void CheckKeys(std::string_view table, const std::shared_ptr<const Rows>& rows) {
    std::vector<Key> keys;
    DataManager::GetKeys(table, keys);
    Require(rows == nullptr || keys.size() == rows->Count(), "keys and rows of a table differ in number");
    for (const Key& key : keys) {
        Require(DataManager::BeginRead(std::string(table) + ".csv", key) != nullptr, "a key without its row");
    }
}

void CheckTable(std::string_view table) {
    const std::string csv = std::string(table) + ".csv";
    CheckKeys<std::int32_t>(table, DataManager::GetAllIntRows(csv));
    CheckKeys<std::int64_t>(table, DataManager::GetAllLongRows(csv));
    CheckKeys<std::string>(table, DataManager::GetAllStringRows(csv));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = keel::fuzz::Text(data, size);
    const std::filesystem::path folder =
        keel::fuzz::SharedWorld().writableFolder() / "android" / "codeconfig" / "config";
    keel::test::WriteFile(folder / "t_input.csv", text);

    keel::test::WriteFile(folder / "t_tableBean.csv", kIndexNamingTheInput);
    DataManager::Init();
    CheckTable("t_input");

    keel::test::WriteFile(folder / "t_tableBean.csv", text);
    DataManager::Init();
    CheckTable("t_tableBean");
    CheckTable("t_input");
    DataManager::ClearConfig();
    return 0;
}
