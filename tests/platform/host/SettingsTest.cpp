/*
 * Checks the integer settings store, once in memory and once in a file, against the same
 * expectations. The parameterised tests open the store through a function held in the parameter,
 * so both kinds go through identical calls. The file tests then cover what only a file can show:
 * values outlive the object, an unusable path is reported without changing it, and a finished
 * write outlives the process that made it.
 */
#include "platform/host/Settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace {

using engine::Settings;
using keel::test::ChildProcess;
using keel::test::TempFolder;

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The empty braces make the end iterator, so the whole file is read. A file that cannot be
    // opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// One kind of store under test. The name becomes part of the test name, so it must hold only
// letters, digits and underscores.
struct Store {
    const char* name;
    std::function<std::unique_ptr<Settings>(const std::filesystem::path&)> open;
};

// GoogleTest finds this through the parameter's namespace and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const Store& store, std::ostream* out) {
    *out << store.name;
}

class SettingsStoreTest : public testing::TestWithParam<Store> {
protected:
    // The folder is declared before the settings, so the settings are destroyed first and a file
    // store closes while its folder still exists.
    TempFolder m_Folder;
    std::unique_ptr<Settings> m_Settings = GetParam().open(m_Folder.path() / "settings.db");
};

TEST_P(SettingsStoreTest, AbsentKeyGivesTheDefault) {
    EXPECT_FALSE(m_Settings->HasKey("unlock"));
    EXPECT_EQ(m_Settings->GetInt("unlock"), 0);
    EXPECT_EQ(m_Settings->GetInt("unlock", -7), -7);
}

TEST_P(SettingsStoreTest, KeysAreExactAndIndependent) {
    // Keys that would break a statement built by concatenation, and keys that differ only slightly.
    const std::vector<std::pair<std::string, int32_t>> entries = {
        {"GM使用SDK", 1},
        {"UpdateManager.CDNIndex", 2},
        {"unlock", 3},
        {"Unlock", 4},
        {"unlock ", 5},
        {"", 6},
        {"x'); DROP TABLE settings; --", 7},
        {"quote\"and'apostrophe", 8},
        {"__kvb_manifest_version__", INT32_MIN},
        {"max", INT32_MAX},
    };
    for (const auto& [key, value] : entries) {
        m_Settings->SetInt(key, value);
    }
    for (const auto& [key, value] : entries) {
        EXPECT_TRUE(m_Settings->HasKey(key)) << key;
        // The default 99 is none of the stored values, so a lost key cannot pass for a found one.
        EXPECT_EQ(m_Settings->GetInt(key, 99), value) << key;
    }
    // A default string_view has a null data pointer, unlike the empty string stored above, and
    // must still find the same entry.
    EXPECT_EQ(m_Settings->GetInt(std::string_view{}), 6);
}

TEST_P(SettingsStoreTest, SetOverwritesAndDeleteRemovesOnlyItsKey) {
    m_Settings->SetInt("clear_data_flag", 1);
    // The second value is 0, which is also GetInt's own default. Reading with the default 9 shows
    // that the zero was stored and the key not merely dropped.
    m_Settings->SetInt("clear_data_flag", 0);
    m_Settings->SetInt("GM使用SDK", 2);
    EXPECT_EQ(m_Settings->GetInt("clear_data_flag", 9), 0);

    m_Settings->DeleteKey("clear_data_flag");
    // Deleting a key that does not exist must pass quietly.
    m_Settings->DeleteKey("never written");
    EXPECT_FALSE(m_Settings->HasKey("clear_data_flag"));
    EXPECT_EQ(m_Settings->GetInt("GM使用SDK"), 2);

    m_Settings->DeleteAll();
    EXPECT_FALSE(m_Settings->HasKey("GM使用SDK"));
    // DeleteAll empties the store but leaves it usable for new writes.
    m_Settings->SetInt("unlock", 1);
    EXPECT_EQ(m_Settings->GetInt("unlock"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsStoreTest,
                         testing::Values(Store{"InMemory", [](const auto&) { return Settings::InMemory(); }},
                                         Store{"File",
                                               [](const auto& file) { return Settings::OpenFile(file); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFileTest, ValuesSurviveReopening) {
    TempFolder folder;
    const auto file = folder.path() / "settings.db";
    {
        // The inner block destroys the first store before the file is opened again, so the values
        // below must come from the file.
        auto settings = Settings::OpenFile(file);
        settings->SetInt("GM使用SDK", 1);
        settings->SetInt("UpdateManager.CDNIndex", 2);
        settings->SetInt("clear_data_flag", 1);
        settings->DeleteKey("clear_data_flag");
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    auto settings = Settings::OpenFile(file);
    EXPECT_EQ(settings->GetInt("GM使用SDK"), 1);
    EXPECT_EQ(settings->GetInt("UpdateManager.CDNIndex"), 2);
    EXPECT_FALSE(settings->HasKey("clear_data_flag"));
}

TEST(SettingsFileTest, UnusableFileThrowsNamingItAndStaysUntouched) {
    TempFolder folder;
    const auto garbage = folder.path() / "garbage.db";
    const std::string garbageBytes(4096, '\x5a');
    std::ofstream(garbage, std::ios::binary) << garbageBytes;
    const auto folderPath = folder.path() / "a folder";
    std::filesystem::create_directory(folderPath);

    // Three ways to fail: a file with foreign content, a folder in place of a file, and a file
    // whose parent folder does not exist.
    for (const auto& file : {garbage, folderPath, folder.path() / "missing" / "settings.db"}) {
        try {
            Settings::OpenFile(file);
            // Reached only if OpenFile did not throw. An exception of another type leaves the loop
            // and fails the test as well.
            ADD_FAILURE() << "opened " << file;
        } catch (const Settings::Error& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
    }
    // A refused open must not have reset or rewritten the foreign file.
    EXPECT_EQ(ReadBytes(garbage), garbageBytes);
}

TEST(SettingsFileTest, WriteSurvivesTheWriterBeingKilled) {
    TempFolder folder;
    const auto file = folder.path() / "settings.db";
    // Killed once SetInt has returned, with the store still open in the child: nothing it would do
    // after the write (closing, checkpointing) can be what kept the value.
    std::unique_ptr<Settings> childSettings;
    // The work fills a pointer declared outside the lambda. A local one would be destroyed as the
    // lambda returns, closing the store before the kill.
    const ChildProcess::Killed killed = ChildProcess::KillAfter([&] {
        childSettings = Settings::OpenFile(file);
        childSettings->SetInt("UpdateManager.CDNIndex", 3);
    });
    ASSERT_TRUE(killed.workReturned) << "the child failed before its write returned";
    // Confirms that the child died from a signal and did not exit by itself, which could have run
    // cleanup.
    EXPECT_TRUE(WIFSIGNALED(killed.status));

    EXPECT_EQ(Settings::OpenFile(file)->GetInt("UpdateManager.CDNIndex"), 3);
}

}  // namespace
