#include "services/DataManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/core/LogType.h"
#include "platform/host/Application.h"
#include "services/RecycledBlocks.h"
#include "support/TestFiles.h"
#include "support/TestWorld.h"

namespace GameDll {
namespace {

using engine::LogType;
using engine::RuntimePlatform;
using keel::test::TestWorld;
using keel::test::WriteFile;

constexpr std::string_view kHeader = "id,name,desc\n";
constexpr std::string_view kDescriptions = "编号,名字,说明\n";

std::vector<std::string> Fields(const std::shared_ptr<const Row>& row) {
    return row == nullptr ? std::vector<std::string>{} : std::vector<std::string>(row->begin(), row->end());
}

// A table file of the three header lines, with `types` as the type line, and the given data lines.
std::string TableText(std::string_view types, std::string_view rows) {
    return fmt::format("{}{}\n{}{}", kHeader, types, kDescriptions, rows);
}

// The index listing `names` under the keys 1, 2, ...
std::string IndexText(const std::vector<std::string>& names) {
    std::string rows;
    for (std::size_t i = 0; i < names.size(); ++i) {
        rows += fmt::format("{},{}\n", i + 1, names[i]);
    }
    return TableText("int,string", rows);
}

class DataManagerTest : public ::testing::Test {
protected:
    std::filesystem::path TableFolder() const {
        return m_World.writableFolder() / "android" / "codeconfig" / "config";
    }
    void WriteTable(std::string_view name, std::string_view text) const {
        WriteFile(TableFolder() / (std::string(name) + ".csv"), text);
    }
    void WriteIndex(const std::vector<std::string>& names) const {
        WriteTable("t_tableBean", IndexText(names));
    }

    std::vector<std::string> Lines(LogType type) {
        std::vector<std::string> lines;
        for (const auto& entry : m_World.log().Entries()) {
            if (entry.type == type) {
                lines.push_back(entry.line);
            }
        }
        return lines;
    }
    std::vector<std::string> Errors() { return Lines(LogType::Error); }

    void ExpectOneTimingLine() {
        const std::vector<std::string> infos = Lines(LogType::Info);
        const std::regex timing(R"(\[DataManager\] 加载配置表耗时：\d+ms)");
        EXPECT_EQ(std::count_if(infos.begin(), infos.end(),
                                [&](const std::string& line) { return std::regex_match(line, timing); }),
                  1);
    }

    TestWorld m_World{RuntimePlatform::Android};
};

TEST_F(DataManagerTest, IntKeyedTableStoresRowsByParsedKeyAndSkipsBadKeys) {
    WriteIndex({"t_item"});
    WriteTable("t_item", TableText("int,string,string",
                                   "7,\"a,b\",c\n"
                                   "\"8\",quoted key\n"
                                   " 7,leading blank\n"
                                   "+7,plus\n"
                                   "7.0,point\n"
                                   "-,dash\n"
                                   "   \n"
                                   "9,after a line of blanks\n"
                                   "8,replaced\n"
                                   "\n"
                                   "10,after the empty line\n"));

    DataManager::Init();

    EXPECT_EQ(Fields(DataManager::BeginRead("t_item.csv", 7)), (std::vector<std::string>{"7", "a,b", "c"}));
    EXPECT_EQ(Fields(DataManager::BeginRead("t_item.csv", 8)), (std::vector<std::string>{"8", "replaced"}));
    EXPECT_EQ(Fields(DataManager::BeginRead("t_item.csv", 0)), (std::vector<std::string>{"-", "dash"}));
    EXPECT_EQ(DataManager::BeginRead("t_item.csv", 10), nullptr);
    std::vector<std::int32_t> keys;
    DataManager::GetKeys("t_item", keys);
    EXPECT_EQ(keys, (std::vector<std::int32_t>{7, 8, 0, 9}));

    const std::string warning = "表：t_item读表错误,t_id字段是空字符串，检查CSV表是否有空行，行：";
    EXPECT_EQ(Lines(LogType::Warning),
              (std::vector<std::string>{warning + " 7,leading blank", warning + "+7,plus",
                                        warning + "7.0,point", warning + "   "}));
    EXPECT_TRUE(Errors().empty());
    ExpectOneTimingLine();
}

TEST_F(DataManagerTest, FirstCellOfTheTypeLineChoosesTheKeyType) {
    enum class Store { Int, Long, Text };
    struct Case {
        std::string types;
        Store store;
    };
    const std::vector<Case> cases = {
        {"int,string", Store::Int},  {"long,string", Store::Long}, {"Int,string", Store::Text},
        {"string,int", Store::Text}, {",int", Store::Text},        {"\"int\",string", Store::Text},
        {"int\"x,\"y", Store::Text},
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        names.push_back("t_case" + std::to_string(i));
        WriteTable(names.back(), TableText(cases[i].types, "007,x\n"));
    }
    WriteIndex(names);

    DataManager::Init();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("type line " + cases[i].types);
        const std::string csv = names[i] + ".csv";
        const auto ints = DataManager::GetAllIntRows(csv);
        const auto longs = DataManager::GetAllLongRows(csv);
        const auto strings = DataManager::GetAllStringRows(csv);
        ASSERT_TRUE(ints && longs && strings);
        EXPECT_EQ(ints->Count(), cases[i].store == Store::Int ? 1U : 0U);
        EXPECT_EQ(longs->Count(), cases[i].store == Store::Long ? 1U : 0U);
        EXPECT_EQ(strings->Count(), cases[i].store == Store::Text ? 1U : 0U);
        const std::shared_ptr<const Row> row = cases[i].store == Store::Int ? DataManager::BeginRead(csv, 7)
                                               : cases[i].store == Store::Long
                                                   ? DataManager::BeginRead(csv, INT64_C(7))
                                                   : DataManager::BeginRead(csv, "007");
        EXPECT_EQ(Fields(row), (std::vector<std::string>{"007", "x"}));
    }
}

TEST_F(DataManagerTest, TextKeysAreKeptAsWrittenAndAnEmptyKeyIsSkipped) {
    WriteIndex({"t_text"});
    WriteTable("t_text", TableText("string", "b,1\n\"\",empty quoted\n,empty\n\"a,1\",2\n b,3\n"));

    DataManager::Init();

    std::vector<std::string> keys = {"earlier"};
    DataManager::GetKeys("t_text", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"earlier", "b", "a,1", " b"}));
    EXPECT_EQ(Fields(DataManager::BeginRead("t_text.csv", "a,1")), (std::vector<std::string>{"a,1", "2"}));
    EXPECT_EQ(Lines(LogType::Warning).size(), 2U);
}

TEST_F(DataManagerTest, ReadsAUtf8MarkAndEveryLineEnding) {
    WriteTable("t_tableBean", "\xEF\xBB\xBFid,name\r\nint,string\rdesc\r\n1,t_lines\r\n");
    WriteTable("t_lines", "h\rlong\r\nh\n1,a\r2,b\r\n3,c");

    DataManager::Init();

    std::vector<std::int64_t> keys;
    DataManager::GetKeys("t_lines", keys);
    EXPECT_EQ(keys, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(Fields(DataManager::BeginRead("t_lines.csv", INT64_C(3))),
              (std::vector<std::string>{"3", "c"}));
}

TEST_F(DataManagerTest, MissingTableIsStoredEmptyWithOneError) {
    WriteIndex({"t_missing", "t_present"});
    WriteTable("t_present", TableText("int", "1,x\n"));

    DataManager::Init();

    EXPECT_EQ(Errors(), (std::vector<std::string>{"配置表没有找到：t_missing"}));
    EXPECT_EQ(DataManager::BeginRead("t_missing.csv", 1), nullptr);
    const auto missing = DataManager::GetAllIntRows("t_missing.csv");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Count(), 0U);
    EXPECT_NE(DataManager::BeginRead("t_present.csv", 1), nullptr);
}

TEST_F(DataManagerTest, IndexListingANameTwiceLoadsItOnce) {
    WriteIndex({"t_twice", "t_gone", "t_twice", "t_tableBean", "t_gone"});
    WriteTable("t_twice", TableText("int", "1,x\n2,y\n"));

    DataManager::Init();

    EXPECT_EQ(Errors(), (std::vector<std::string>{"配置表没有找到：t_gone"}));
    EXPECT_EQ(DataManager::GetAllIntRows("t_twice.csv")->Count(), 2U);
    EXPECT_EQ(DataManager::GetAllIntRows("t_tableBean.csv")->Count(), 5U);
    EXPECT_EQ(DataManager::GetAllLongRows("t_tableBean.csv"), nullptr);
    EXPECT_EQ(DataManager::GetAllStringRows("t_tableBean.csv"), nullptr);
}

TEST_F(DataManagerTest, GetKeysTakesTheBareNameAndOnlyAppends) {
    WriteIndex({"t_int", "t_long", "t_text"});
    WriteTable("t_int", TableText("int", "3,a\n1,b\n"));
    WriteTable("t_long", TableText("long", "9000000000,a\n-1,b\n"));
    WriteTable("t_text", TableText("string", "k,a\n"));

    DataManager::Init();

    std::vector<std::int32_t> ints = {42};
    DataManager::GetKeys("t_int", ints);
    DataManager::GetKeys("t_int.csv", ints);
    DataManager::GetKeys("t_long", ints);
    EXPECT_EQ(ints, (std::vector<std::int32_t>{42, 3, 1}));
    std::vector<std::int64_t> longs;
    DataManager::GetKeys("t_long", longs);
    DataManager::GetKeys("t_long.csv", longs);
    EXPECT_EQ(longs, (std::vector<std::int64_t>{9000000000, -1}));
    std::vector<std::string> texts;
    DataManager::GetKeys("t_text", texts);
    DataManager::GetKeys("t_text.csv", texts);
    DataManager::GetKeys("t_int", texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"k"}));
    EXPECT_EQ(DataManager::BeginRead("t_int", 3), nullptr);
}

TEST_F(DataManagerTest, DestroyEmptiesOnlyTheIntStore) {
    WriteIndex({"t_int", "t_long", "t_text"});
    WriteTable("t_int", TableText("int", "1,a\n"));
    WriteTable("t_long", TableText("long", "2,b\n"));
    WriteTable("t_text", TableText("string", "c,d\n"));
    DataManager::Init();

    DataManager::Destroy();

    EXPECT_EQ(DataManager::BeginRead("t_int.csv", 1), nullptr);
    EXPECT_EQ(DataManager::GetAllIntRows("t_int.csv"), nullptr);
    EXPECT_EQ(DataManager::GetAllLongRows("t_long.csv"), nullptr);
    EXPECT_EQ(DataManager::GetAllStringRows("t_text.csv"), nullptr);
    std::vector<std::int32_t> ints;
    std::vector<std::int64_t> longs;
    std::vector<std::string> texts;
    DataManager::GetKeys("t_int", ints);
    DataManager::GetKeys("t_long", longs);
    DataManager::GetKeys("t_text", texts);
    EXPECT_TRUE(ints.empty() && longs.empty() && texts.empty());
    EXPECT_EQ(Fields(DataManager::BeginRead("t_long.csv", INT64_C(2))), (std::vector<std::string>{"2", "b"}));
    EXPECT_EQ(Fields(DataManager::BeginRead("t_text.csv", "c")), (std::vector<std::string>{"c", "d"}));

    DataManager::ClearConfig();

    EXPECT_EQ(DataManager::BeginRead("t_long.csv", INT64_C(2)), nullptr);
    EXPECT_EQ(DataManager::BeginRead("t_text.csv", "c"), nullptr);
}

TEST_F(DataManagerTest, HandedOutRowsAndTablesOutliveAReload) {
    WriteIndex({"t_item"});
    WriteTable("t_item", TableText("int", "1,\"quoted, old\",plain old\n"));
    DataManager::Init();
    const std::shared_ptr<const Row> row = DataManager::BeginRead("t_item.csv", 1);
    const auto table = DataManager::GetAllIntRows("t_item.csv");

    WriteTable("t_item", TableText("int", "1,new\n"));
    DataManager::Init();
    DataManager::ClearConfig();

    EXPECT_EQ(Fields(row), (std::vector<std::string>{"1", "quoted, old", "plain old"}));
    ASSERT_NE(table->Find(1), nullptr);
    EXPECT_EQ((*table->Find(1))[2], "plain old");
}

TEST_F(DataManagerTest, AReloadInRecycledMemoryGivesTheNewRowsAndFreesWhatItDidNotReuse) {
    const auto rows = [](std::string_view text) {
        std::string lines;
        for (int key = 0; key < 2000; ++key) {
            lines += fmt::format("{},\"{}, \"\"{}\"\"\",{}\n", key, text, key, text);
        }
        return lines;
    };
    WriteIndex({"t_item"});
    WriteTable("t_item", TableText("int,string,string", rows("old")));
    DataManager::Init();
    WriteTable("t_item", TableText("int,string,string", rows("new")));

    DataManager::Init();

    EXPECT_EQ(RecycledBlocks::Shared().KeptBytes(), 0U);
    std::shared_ptr<const Row> row = DataManager::BeginRead("t_item.csv", 1999);
    EXPECT_EQ(Fields(row), (std::vector<std::string>{"1999", "new, \"1999\"", "new"}));
    DataManager::ClearConfig();
    EXPECT_EQ(Fields(row), (std::vector<std::string>{"1999", "new, \"1999\"", "new"}));
    // A table let go after the clear is kept for the next load, until the next clear.
    row.reset();
    EXPECT_GT(RecycledBlocks::Shared().KeptBytes(), 0U);
    DataManager::ClearConfig();
    EXPECT_EQ(RecycledBlocks::Shared().KeptBytes(), 0U);
}

TEST_F(DataManagerTest, FailedTablesAreReportedOnceAfterTheOthersAreStored) {
    WriteIndex({"t_no_types", "t_good", "t_utf16", "t_empty"});
    WriteTable("t_no_types", "id,name\n");
    WriteTable("t_good", TableText("int", "1,x\n"));
    WriteTable("t_utf16", std::string("\xFF\xFEi\0d\0", 6));
    WriteTable("t_empty", "");

    DataManager::Init();

    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with("读取数据表错误：")) << errors[0];
    for (const char* failed : {"t_no_types.csv", "t_utf16.csv", "t_empty.csv"}) {
        EXPECT_NE(errors[0].find(failed), std::string::npos) << failed;
        EXPECT_EQ(DataManager::GetAllIntRows(failed), nullptr) << failed;
    }
    EXPECT_NE(DataManager::BeginRead("t_good.csv", 1), nullptr);
    ExpectOneTimingLine();
}

struct IndexCase {
    const char* what;
    std::string index;  // empty: no index file
    const char* error;  // the start of the one expected error line
    bool indexStored;
};

class UnusableIndexTest : public DataManagerTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(UnusableIndexTest, LoadsNoTable) {
    const IndexCase& indexCase = GetParam();
    if (!indexCase.index.empty()) {
        WriteTable("t_tableBean", indexCase.index);
    }
    WriteTable("t_a", TableText("int", "1,x\n"));

    DataManager::Init();

    EXPECT_EQ(DataManager::GetAllIntRows("t_a.csv"), nullptr);
    EXPECT_EQ(DataManager::GetAllIntRows("t_tableBean.csv") != nullptr, indexCase.indexStored);
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_TRUE(errors[0].starts_with(indexCase.error)) << errors[0];
    ExpectOneTimingLine();
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, UnusableIndexTest,
    ::testing::Values(
        IndexCase{"Missing", "", "配置表没有找到：t_tableBean", true},
        IndexCase{"TextKeys", TableText("string", "1,t_a\n"), "读取数据表错误：t_tableBean.csv", false},
        IndexCase{"LongKeys", TableText("long", "1,t_a\n"), "读取数据表错误：t_tableBean.csv", false},
        IndexCase{"RowWithoutName", TableText("int", "1,t_a\n2\n"), "读取数据表错误：t_tableBean.csv", false},
        IndexCase{"NoTypeLine", "id,name\n", "读取数据表错误：t_tableBean.csv", false}),
    [](const ::testing::TestParamInfo<IndexCase>& info) { return info.param.what; });

TEST_F(DataManagerTest, TableNamesThatLeaveTheFolderAreRefused) {
    WriteIndex({"../t_outside", "sub/t_a", "sub\\t_a", "..", "t_ok"});
    WriteFile(TableFolder().parent_path() / "t_outside.csv", TableText("int", "1,x\n"));
    WriteTable("sub/t_a", TableText("int", "1,x\n"));
    WriteTable("t_ok", TableText("int", "1,x\n"));

    DataManager::Init();

    EXPECT_EQ(Errors(), (std::vector<std::string>{"[DataManager] 表名含有路径字符，拒绝加载：../t_outside",
                                                  "[DataManager] 表名含有路径字符，拒绝加载：sub/t_a",
                                                  "[DataManager] 表名含有路径字符，拒绝加载：sub\\t_a",
                                                  "[DataManager] 表名含有路径字符，拒绝加载：.."}));
    EXPECT_EQ(DataManager::GetAllIntRows("../t_outside.csv"), nullptr);
    EXPECT_EQ(DataManager::GetAllIntRows("sub/t_a.csv"), nullptr);
    EXPECT_NE(DataManager::BeginRead("t_ok.csv", 1), nullptr);
}

TEST_F(DataManagerTest, LookupsDuringInitSeeOnlyCompleteTables) {
    constexpr int kTables = 48;
    constexpr int kRows = 400;
    std::vector<std::string> names;
    for (int t = 0; t < kTables; ++t) {
        names.push_back(fmt::format("t_many{}", t));
        std::string rows;
        for (int r = 0; r < kRows; ++r) {
            rows += fmt::format("{},\"name, {}\",{}.5,text\n", r, r, r);
        }
        WriteTable(names.back(), TableText("int,string,float,string", rows));
    }
    WriteIndex(names);

    std::atomic<bool> done = false;
    std::atomic<int> incomplete = 0;
    std::thread reader([&] {
        std::vector<std::int32_t> keys;
        while (!done.load()) {
            for (const std::string& name : names) {
                const auto table = DataManager::GetAllIntRows(name + ".csv");
                if (table != nullptr && table->Count() != kRows) {
                    ++incomplete;
                }
                const auto row = DataManager::BeginRead(name + ".csv", kRows - 1);
                if (row != nullptr && (*row)[1] != fmt::format("name, {}", kRows - 1)) {
                    ++incomplete;
                }
                keys.clear();
                DataManager::GetKeys(name, keys);
                if (!keys.empty() && keys.size() != kRows) {
                    ++incomplete;
                }
            }
        }
    });
    DataManager::Init();
    DataManager::Init();
    DataManager::ClearConfig();
    DataManager::Init();
    done = true;
    reader.join();

    EXPECT_EQ(incomplete.load(), 0);
    for (const std::string& name : names) {
        const auto row = DataManager::BeginRead(name + ".csv", 7);
        ASSERT_NE(row, nullptr) << name;
        float value = 0.0F;
        EXPECT_TRUE(DataManager::FastParseFloat((*row)[2], value));
        EXPECT_EQ(value, 7.5F);
    }
    EXPECT_TRUE(Errors().empty());
}

struct FolderCase {
    const char* what;
    RuntimePlatform platform;
    bool editorFlag;
    // Below the writable folder ("W"), the package's application data path ("D") or the working
    // folder ("."), where the tables are looked for.
    const char* root;
    const char* folder;
};

class TableFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TableFolderTest, FollowsThePlatform) {
    const FolderCase& folderCase = GetParam();
    TestWorld world(folderCase.platform,
                    [&](engine::ApplicationConfig& config) { config.editor = folderCase.editorFlag; });
    const std::string root = folderCase.root;
    const std::filesystem::path base = root == "W" ? world.writableFolder()
                                       : root == "D"
                                           ? std::filesystem::path(world->GetApplication().DataPath())
                                           : world.writableFolder() / "cwd";
    const std::filesystem::path folder = base / folderCase.folder;
    std::filesystem::create_directories(folder);
    const std::filesystem::path previousWorkingFolder = std::filesystem::current_path();
    if (root == ".") {
        std::filesystem::current_path(folder);
    }
    WriteFile(folder / "t_tableBean.csv", IndexText({"t_here"}));
    WriteFile(folder / "t_here.csv", TableText("int", "1,found\n"));

    DataManager::Init();
    std::filesystem::current_path(previousWorkingFolder);

    EXPECT_EQ(Fields(DataManager::BeginRead("t_here.csv", 1)), (std::vector<std::string>{"1", "found"}));
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, TableFolderTest,
    ::testing::Values(
        FolderCase{"Android", RuntimePlatform::Android, false, "W", "android/codeconfig/config"},
        FolderCase{"Ios", RuntimePlatform::IPhonePlayer, false, "W", "ios/codeconfig/config"},
        FolderCase{"WindowsPlayer", RuntimePlatform::WindowsPlayer, false, "W", "windows/codeconfig/config"},
        FolderCase{"WindowsEditor", RuntimePlatform::WindowsEditor, false, "D", "../csv_config"},
        FolderCase{"MacEditor", RuntimePlatform::OSXEditor, false, "D", "../csv_config"},
        FolderCase{"AndroidWithEditorFlag", RuntimePlatform::Android, true, "D", "../csv_config"},
        FolderCase{"MacPlayer", RuntimePlatform::OSXPlayer, false, ".", ""},
        FolderCase{"Other", RuntimePlatform::Other, false, ".", ""}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.what; });

}  // namespace
}  // namespace GameDll
