/*
 * Starts the built keel-player as a separate process on a scratch copy of the demo package and
 * judges it from outside: by its exit status, its standard error, its log and the files it leaves.
 * The fixture lays out the folders and starts the program, and each test adds the inputs it needs
 * before the run. Nothing is shared between tests, but inside one test the data folder outlives a
 * run, which lets a second start meet what the first one left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/Settings.h"
#include "platform/raster/Png.h"
#include "support/KeelPrograms.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ProgramResult;
using keel::test::ReadFile;
using keel::test::RunKeelProgram;
using keel::test::TempFolder;
using keel::test::WriteFile;

// The text follows from the index alone, so a test can work out what an unpacked file must hold
// from its name, without keeping the pack's contents.
std::string FileText(int index) {
    return "file " + std::to_string(index) + "\n";
}

class PlayerTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so `package` is already a path inside the
    // scratch folder. Tests change the copy, for instance by adding a pack.zip, and the built demo
    // stays as it was for the others.
    PlayerTest() {
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
    }

    static ProgramResult Run(std::vector<std::string> arguments) {
        return RunKeelProgram("keel-player", std::move(arguments));
    }

    // Must stay the first member: the initialisers of `package` and `data` call scratch.path(),
    // and members are initialised in the order of their declaration.
    TempFolder scratch;
    fs::path package = scratch.path() / "package";
    // Only a path; the fixture does not create the folder, so a first run starts without any
    // stored data.
    fs::path data = scratch.path() / "data";
};

TEST_F(PlayerTest, RunsTheDemoPackageForTheAskedFramesAndAppliesSettings) {
    const ProgramResult result = Run({"--package", package, "--data", data, "--frames", "5", "--headless",
                                      "--set", "unlock=0", "--log", scratch.path() / "player.log"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(ReadFile(scratch.path() / "player.log").find("stopped after 5 frames"), std::string::npos);
    const auto settings = engine::Settings::OpenFile(data / "settings.sqlite");
    // GetInt alone would show a missing key as -1; HasKey tells apart a key that was never written
    // from one written with an odd value.
    EXPECT_TRUE(settings->HasKey("unlock"));
    EXPECT_EQ(settings->GetInt("unlock", -1), 0);
}

TEST_F(PlayerTest, UnusableInputsGiveOneLineOnStandardErrorAndAFailureStatus) {
    // The JSON ends right after the colon, so the file is there but cannot be parsed.
    WriteFile(scratch.path() / "broken-json/app.json", "{\"productName\": ");
    // A good app.json with no scenes folder beside it, so the start gets past the settings and
    // fails at the boot scene.
    WriteFile(scratch.path() / "no-scene/app.json", ReadFile(package / "app.json"));
    WriteFile(scratch.path() / "bad-scene/app.json", ReadFile(package / "app.json"));
    WriteFile(scratch.path() / "bad-scene/scenes/boot.scene",
              "{\"objects\": [{\"components\": [{\"type\": \"X\"}]}]}");
    // An ordinary file used below as the parent of a data folder: plain-file/data cannot be
    // created because plain-file is no folder.
    WriteFile(scratch.path() / "plain-file", "not a folder");
    std::string badSetting = ReadFile(package / "app.json");
    const std::string sequence = "[1, 2, 3, 4, 4, 3, 2, 1]";
    // Ends the test here if the demo's app.json no longer holds this exact text; replace() with
    // npos as its position would throw instead of naming the cause.
    ASSERT_NE(badSetting.find(sequence), std::string::npos) << badSetting;
    badSetting.replace(badSetting.find(sequence), sequence.size(), "[1, 2]");
    WriteFile(scratch.path() / "bad-setting/app.json", badSetting);
    WriteFile(scratch.path() / "bad-input.json", "{\"events\": [{\"at\": 1, \"tap\": [1]}]}");
    const std::string packageFolder = package;
    const std::string dataFolder = data;
    // In this table status 2 stands for a command line that is wrong in itself, and status 1 for a
    // well-formed one whose package, data folder, platform or input file cannot be used.
    // `mentions` is a part of the message that must appear on standard error.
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
        {{"--package", scratch.path() / "bad-setting", "--data", dataFolder},
         1,
         "setting \"logViewerUnlockSequence\""},
        {{"--package", packageFolder, "--data", scratch.path() / "plain-file/data"}, 1, "plain-file"},
        {{"--package", packageFolder, "--data", dataFolder, "--platform", "playstation"}, 1, "playstation"},
        {{"--package", packageFolder, "--data", dataFolder, "--input", scratch.path() / "bad-input.json"},
         1,
         "bad-input.json: event 0.tap must be a point"},
    };
    for (const auto& testCase : cases) {
        // These go in front of the case's own arguments. One case ends in a bare "--frames" to
        // show that its value is missing; anything appended after it would be taken as that value.
        // The limit of one frame also ends a run that starts although it should have failed.
        std::vector<std::string> arguments{"--frames", "1"};
        arguments.insert(arguments.end(), testCase.arguments.begin(), testCase.arguments.end());
        const ProgramResult result = Run(arguments);
        EXPECT_EQ(result.status, testCase.status) << ::testing::PrintToString(arguments) << "\n"
                                                  << result.errors;
        EXPECT_NE(result.errors.find(testCase.mentions), std::string::npos) << result.errors;
        // The single line is required of status 1 only; for status 2 just the mentioned text is
        // checked.
        if (testCase.status == 1) {
            EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        }
    }
}

// Everything a person looks at, from one headless run on a small screen: the screenshot at the
// stop, the captures at their times, their contact sheet; only whole PNGs are left in the folders.
TEST_F(PlayerTest, HeadlessRunWritesTheScreenshotCapturesAndContactSheet) {
    // The events are listed out of time order, 0.05 before 0, and the run must still succeed.
    WriteFile(scratch.path() / "input.json",
              R"({"events": [{"at": 0.05, "tap": [10, 10]}, {"at": 0, "key": 27}]})");
    const fs::path pictures = scratch.path() / "pictures";
    const fs::path captures = scratch.path() / "captures";
    // Only `pictures` is made beforehand. The captures folder is left to the player, and the
    // directory_iterator below throws if it is absent.
    fs::create_directories(pictures);
    // Captures apart by more than the first frames of a sanitizer build take.
    const std::vector<std::string> arguments = {"--package",
                                                package,
                                                "--data",
                                                data,
                                                "--seconds",
                                                "1",
                                                "--headless",
                                                "--resolution",
                                                "320x180",
                                                "--safe-area",
                                                "20,0,300,180",
                                                "--input",
                                                scratch.path() / "input.json",
                                                "--screenshot",
                                                pictures / "screen.png",
                                                "--capture-at",
                                                "0,0.7",
                                                "--capture-dir",
                                                captures,
                                                "--contact-sheet",
                                                pictures / "sheet.png"};
    const ProgramResult result = Run(arguments);
    ASSERT_EQ(result.status, 0) << result.errors;

    const engine::Outcome<engine::Image> screen = engine::ReadPng(pictures / "screen.png");
    ASSERT_TRUE(screen.IsSuccess()) << screen.GetError();
    EXPECT_EQ(screen.GetValue().Width(), 320);
    EXPECT_EQ(screen.GetValue().Height(), 180);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(captures)) {
        names.push_back(entry.path().filename());
        EXPECT_TRUE(engine::ReadPng(entry.path()).IsSuccess()) << entry.path();
    }
    // A directory is iterated in no particular order, so the names are sorted before names[0] can
    // be taken as the earliest capture.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    // The first 12 characters are "capture-" and four zeros, for the capture asked for at time 0;
    // the rest of the name is left open.
    EXPECT_EQ(names[0].substr(0, 12), "capture-0000");
    const engine::Outcome<engine::Image> sheet = engine::ReadPng(pictures / "sheet.png");
    ASSERT_TRUE(sheet.IsSuccess()) << sheet.GetError();
    // Strictly more than 640, so two unscaled tiles that fill the whole width would not pass.
    EXPECT_GT(sheet.GetValue().Width(), 2 * 320) << "two tiles side by side";
    // A default-constructed directory_iterator is the end, so this counts the entries: screen.png
    // and sheet.png. A leftover file would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()), 2)
        << "no temporary file is left";
}

// A quit while the first start unpacks the shipped pack.zip: the player stops the unpacking and
// exits at once and cleanly, no file is left half written and nothing is stamped, so the next
// start unpacks it again and completes.
TEST_F(PlayerTest, AQuitDuringTheFirstUnpackExitsCleanlyAndTheNextStartFinishesIt) {
    // Enough files to keep the unpacking busy beyond the half second of the first run. They are
    // spread over 100 folders by index % 100, 200 in each, so file 19999 lies in res/99.
    constexpr int kFiles = 20000;
    keel::test::ZipBuilder pack;
    for (int index = 0; index < kFiles; ++index) {
        pack.Add("res/" + std::to_string(index % 100) + "/" + std::to_string(index) + ".txt",
                 FileText(index));
    }
    fs::create_directories(package / "data/android");
    pack.WriteTo(package / "data/android/pack.zip");
    const fs::path log = scratch.path() / "player.log";
    const fs::path persistent = data / "android";

    const ProgramResult quit =
        Run({"--package", package, "--data", data, "--seconds", "0.5", "--headless", "--log", log});
    EXPECT_EQ(quit.status, 0) << quit.errors;
    const std::string firstLog = ReadFile(log);
    // The log must show the unpacking started and not finished. Without both, the quit did not
    // fall inside it and the checks below would prove nothing, so the test stops here.
    ASSERT_NE(firstLog.find("[UpdateManager] 开始解压APK内资源zip"), std::string::npos) << firstLog;
    ASSERT_EQ(firstLog.find("[UpdateManager] 解压APK内资源zip完成"), std::string::npos)
        << "the unpack ended before the quit";
    EXPECT_FALSE(fs::exists(persistent / "app.version"));
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(persistent)) {
        const std::string name = item.path().filename().string();
        EXPECT_FALSE(name.starts_with(".keel-")) << "a temporary file is left: " << item.path();
        // Picks the files at res/FOLDER/INDEX.txt, whose grandparent folder is "res"; for others
        // std::stoi could throw on the name. res/7/107.txt has the stem 107 and must hold "file
        // 107" and a newline, so a file cut short is caught.
        if (item.is_regular_file() && item.path().parent_path().parent_path().filename() == "res") {
            EXPECT_EQ(ReadFile(item.path()), FileText(std::stoi(item.path().stem().string()))) << item.path();
        }
    }

    // The package ships no version file, so once unpacked the start stops at a dialog that quits.
    fs::remove(log);
    const ProgramResult next = Run({"--package", package, "--data", data, "--seconds", "120", "--headless",
                                    "--confirm-dialogs", "--log", log});
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_NE(ReadFile(log).find("[UpdateManager] 解压APK内资源zip完成"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(ReadFile(persistent / "app.version"), "1.0.0");
    // The last file added to the pack, so the second run got to its end.
    EXPECT_EQ(ReadFile(persistent / "res/99/19999.txt"), FileText(kFiles - 1));
}

}  // namespace
