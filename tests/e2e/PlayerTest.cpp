#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/Settings.h"
#include "support/KeelPrograms.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ProgramResult;
using keel::test::ReadFile;
using keel::test::RunKeelProgram;
using keel::test::TempFolder;
using keel::test::WriteFile;

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() {
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
    }

    static ProgramResult Run(std::vector<std::string> arguments) {
        return RunKeelProgram("keel-player", std::move(arguments));
    }

    TempFolder scratch;
    fs::path package = scratch.path() / "package";
    fs::path data = scratch.path() / "data";
};

TEST_F(PlayerTest, RunsTheDemoPackageForTheAskedFramesAndAppliesSettings) {
    const ProgramResult result = Run({"--package", package, "--data", data, "--frames", "5", "--headless",
                                      "--set", "unlock=0", "--log", scratch.path() / "player.log"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(ReadFile(scratch.path() / "player.log").find("stopped after 5 frames"), std::string::npos);
    const auto settings = engine::Settings::OpenFile(data / "settings.sqlite");
    EXPECT_TRUE(settings->HasKey("unlock"));
    EXPECT_EQ(settings->GetInt("unlock", -1), 0);
}

TEST_F(PlayerTest, UnusableInputsGiveOneLineOnStandardErrorAndAFailureStatus) {
    WriteFile(scratch.path() / "broken-json/app.json", "{\"productName\": ");
    WriteFile(scratch.path() / "no-scene/app.json", ReadFile(package / "app.json"));
    WriteFile(scratch.path() / "bad-scene/app.json", ReadFile(package / "app.json"));
    WriteFile(scratch.path() / "bad-scene/scenes/boot.scene",
              "{\"objects\": [{\"components\": [{\"type\": \"X\"}]}]}");
    WriteFile(scratch.path() / "plain-file", "not a folder");
    const std::string packageFolder = package;
    const std::string dataFolder = data;
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* mentions;
    } cases[] = {
        {{"--bogus"}, 2, "unknown flag '--bogus'"},
        {{"--data", dataFolder}, 2, "--package"},
        {{"--package", packageFolder, "--frames"}, 2, "--frames needs a value"},
        {{"--package", packageFolder, "--frames", "x"}, 2, "not a number"},
        {{"--package", packageFolder, "--set", "nokey"}, 2, "KEY=INT"},
        {{"--package", scratch.path() / "missing"}, 1, "app.json"},
        {{"--package", scratch.path() / "broken-json", "--data", dataFolder}, 1, "app.json"},
        {{"--package", scratch.path() / "no-scene", "--data", dataFolder}, 1, "boot.scene"},
        {{"--package", scratch.path() / "bad-scene", "--data", dataFolder}, 1, "unknown component"},
        {{"--package", packageFolder, "--data", scratch.path() / "plain-file/data"}, 1, "plain-file"},
        {{"--package", packageFolder, "--data", dataFolder, "--platform", "playstation"}, 1, "playstation"},
    };
    for (const auto& testCase : cases) {
        std::vector<std::string> arguments{"--frames", "1"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ProgramResult result = Run(arguments);
        EXPECT_EQ(result.status, testCase.status) << ::testing::PrintToString(arguments) << "\n"
                                                  << result.errors;
        EXPECT_NE(result.errors.find(testCase.mentions), std::string::npos) << result.errors;
        if (testCase.status == 1) {
            EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        }
    }
}

}  // namespace
