/*
 * Checks which messages UDebug lets through by level, tag and master switch, and how CommonTools
 * warns and builds up text. The fixture's capture collects the log, and Lines gives its texts in
 * order for comparison. The settings belong to UDebug as a whole and the test bodies do not set
 * them back, yet each body counts on starting from the initial ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/CommonTools.h"
#include "boot/UDebug.h"
#include "support/LogCapture.h"

namespace {

using engine::LogType;

class UDebugTest : public ::testing::Test {
protected:
    std::vector<std::string> Lines() const { return keel::test::LogLines(capture.log()); }

    const keel::test::LogCapture capture;
};

TEST_F(UDebugTest, InitialSettingsPassEveryLevelAndTagUnchanged) {
    UDebug::Log("info", LogTags::Login);
    UDebug::LogWarning("warning", LogTags::Home);
    UDebug::LogError("error", LogTags::Battle);
    UDebug::Log("plain");
    const auto entries = capture.log().Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].type, LogType::Info);
    EXPECT_EQ(entries[1].type, LogType::Warning);
    EXPECT_EQ(entries[2].type, LogType::Error);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"info", "warning", "error", "plain"}));
}

TEST_F(UDebugTest, TagFilterPassesUntaggedAndEnabledTagsOnly) {
    // Enabling a tag twice counts once: the single DisableTag below empties the filter, and an
    // empty filter passes every tag, so "login again" appears. Disabling Home, which was not
    // enabled, changes nothing.
    UDebug::EnableTag(LogTags::Battle);
    UDebug::EnableTag(LogTags::Battle);
    UDebug::Log("login", LogTags::Login);
    UDebug::Log("battle", LogTags::Battle);
    UDebug::Log("none", LogTags::None);
    UDebug::DisableTag(LogTags::Battle);
    UDebug::DisableTag(LogTags::Home);
    UDebug::Log("login again", LogTags::Login);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"battle", "none", "login again"}));
}

TEST_F(UDebugTest, LevelAndMasterSwitch) {
    UDebug::MinimumLogLevel = LogLevel::Error;
    UDebug::Log("info");
    UDebug::LogWarning("warning");
    UDebug::LogError("error");
    UDebug::MinimumLogLevel = LogLevel::Warning;
    UDebug::Log("info 2");
    UDebug::LogWarning("warning 2");
    UDebug::EnableLogging = false;
    // Error level and no tag would pass both other filters, so only the master switch can hold
    // this line back.
    UDebug::LogError("error while off", LogTags::None);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"error", "warning 2"}));
}

// The pointer's static type decides: a null pointer to an object logs nothing, a valid one logs
// the value it points to, and a null text is logged as "Null".
TEST_F(UDebugTest, AbsentObjectsAreDroppedAndAbsentTextsAreLogged) {
    const int* absentObject = nullptr;
    const int number = 7;
    const char* absentText = nullptr;
    UDebug::Log(absentObject);
    UDebug::Log(&number);
    UDebug::LogWarning(absentText);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"7", "Null"}));
}

// The key decides and the first argument is what gets logged. Zero and the empty text count as
// unset, but a null text does warn. The cast gives the null its text type, which a bare nullptr
// lacks.
TEST_F(UDebugTest, CommonToolsWarnsOnlyForSetKeys) {
    KSN::CommonTools::ShowError("zero", int64_t{0});
    KSN::CommonTools::ShowError("empty", "");
    KSN::CommonTools::ShowError("number", int64_t{3});
    KSN::CommonTools::ShowError("text", "key");
    KSN::CommonTools::ShowError("absent", static_cast<const char*>(nullptr));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"number", "text", "absent"}));
    EXPECT_EQ(capture.log().Count(LogType::Warning), 3u);
}

// The text is shared between callers, so the first call also checks that nothing was left over.
// Reading empties it: "abc" comes back once and then "".
TEST_F(UDebugTest, CommonToolsAccumulatesAndEmptiesTheSharedText) {
    EXPECT_EQ(KSN::CommonTools::ConvertStringBuild(), "");
    KSN::CommonTools::AppendString("ab");
    KSN::CommonTools::AppendString("c");
    EXPECT_EQ(KSN::CommonTools::ConvertStringBuild(), "abc");
    EXPECT_EQ(KSN::CommonTools::ConvertStringBuild(), "");
}

}  // namespace
