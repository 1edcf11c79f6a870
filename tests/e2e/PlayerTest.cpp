#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "platform/host/Settings.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ReadFile;
using keel::test::TempFolder;
using keel::test::WriteFile;

struct RunResult {
    int status = -1;
    std::string stderrText;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() {
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
    }

    RunResult Run(const std::string& arguments) const {
        const fs::path errors = scratch.path() / "stderr.txt";
        const std::string command = Quote((fs::path(KEEL_BINARY_DIR) / "bin/keel-player").string()) + " " +
                                    arguments + " >/dev/null 2>" + Quote(errors.string());
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(errors)};
    }

    std::string PackageFlag() const { return "--package " + Quote(package.string()); }
    std::string DataFlag() const { return "--data " + Quote(data.string()); }

    TempFolder scratch;
    fs::path package = scratch.path() / "package";
    fs::path data = scratch.path() / "data";
};

TEST_F(PlayerTest, RunsTheDemoPackageForTheAskedFramesAndAppliesSettings) {
    const RunResult result = Run(PackageFlag() + " " + DataFlag() + " --frames 5 --headless --set unlock=0 " +
                                 "--log " + Quote((scratch.path() / "player.log").string()));
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_NE(ReadFile(scratch.path() / "player.log").find("stopped after 5 frames"), std::string::npos);
    const auto settings = engine::Settings::OpenFile(data / "settings.sqlite");
    EXPECT_TRUE(settings->HasKey("unlock"));
    EXPECT_EQ(settings->GetInt("unlock", -1), 0);
}

TEST_F(PlayerTest, UnusableInputsGiveOneLineOnStandardErrorAndAFailureStatus) {
    WriteFile(scratch.path() / "broken-json/app.json", "{\"productName\": ");
    WriteFile(scratch.path() / "no-scene/app.json", ReadFile(package / "app.json"));
    WriteFile(scratch.path() / "bad-scene/app.json", ReadFile(package / "app.json"));
    WriteFile(scratch.path() / "bad-scene/scenes/boot.scene", "{\"objects\": [{\"components\": [{\"type\": \"X\"}]}]}");
    WriteFile(scratch.path() / "plain-file", "not a folder");
    std::string badSetting = ReadFile(package / "app.json");
    const std::string sequence = "[1, 2, 3, 4, 4, 3, 2, 1]";
    ASSERT_NE(badSetting.find(sequence), std::string::npos) << badSetting;
    badSetting.replace(badSetting.find(sequence), sequence.size(), "[1, 2]");
    WriteFile(scratch.path() / "bad-setting/app.json", badSetting);
    const struct {
        std::string arguments;
        int status;
        const char* mentions;
    } cases[] = {
        {"--bogus", 2, "unknown flag '--bogus'"},
        {DataFlag(), 2, "--package"},
        {PackageFlag() + " --frames", 2, "--frames needs a value"},
        {PackageFlag() + " --frames x", 2, "not a number"},
        {PackageFlag() + " --set nokey", 2, "KEY=INT"},
        {"--package " + Quote((scratch.path() / "missing").string()), 1, "app.json"},
        {"--package " + Quote((scratch.path() / "broken-json").string()) + " " + DataFlag(), 1, "app.json"},
        {"--package " + Quote((scratch.path() / "no-scene").string()) + " " + DataFlag(), 1, "boot.scene"},
        {"--package " + Quote((scratch.path() / "bad-scene").string()) + " " + DataFlag(), 1, "unknown component"},
        {"--package " + Quote((scratch.path() / "bad-setting").string()) + " " + DataFlag(), 1,
         "setting \"logViewerUnlockSequence\""},
        {PackageFlag() + " --data " + Quote((scratch.path() / "plain-file/data").string()), 1, "plain-file"},
        {PackageFlag() + " " + DataFlag() + " --platform playstation", 1, "playstation"},
    };
    for (const auto& testCase : cases) {
        const RunResult result = Run("--frames 1 " + testCase.arguments);
        EXPECT_EQ(result.status, testCase.status) << testCase.arguments << "\n" << result.stderrText;
        EXPECT_NE(result.stderrText.find(testCase.mentions), std::string::npos) << result.stderrText;
        if (testCase.status == 1) {
            EXPECT_EQ(std::count(result.stderrText.begin(), result.stderrText.end(), '\n'), 1) << result.stderrText;
        }
    }
}

}  // namespace
