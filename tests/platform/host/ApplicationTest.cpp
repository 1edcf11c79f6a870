/*
 * Checks how an application's description is loaded from app.json in a package folder, combined
 * with overrides and turned into paths, flags and settings. FromPackage is the main way in: it
 * validates the file, applies the overrides and prepares the writable data folder, and throws an
 * Exception with a one-line message when something is unusable. The later tests go round the
 * package through ForTests or a plain ApplicationConfig to look at platform names and typed
 * settings alone. Each test has a fresh package folder and a fresh data folder.
 */
#include "platform/host/Application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/CaptureLogSink.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "support/TempFolder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A well-formed module key: 64 characters, each a hex digit.
const std::string kKey(64, 'a');

class ApplicationTest : public ::testing::Test {
protected:
    // The stream is a temporary, so the text is flushed and the file closed by the end of the
    // statement, before a test loads it. An earlier app.json is overwritten.
    void WriteAppJson(const std::string& text) const { std::ofstream(AppJson()) << text; }
    fs::path AppJson() const { return m_Package.path() / "app.json"; }
    // The folder "w" does not exist yet, so loading has to create it. Naming it here also keeps
    // these tests away from the user's real data folder.
    ApplicationOverrides WithDataFolder() const {
        return ApplicationOverrides{.dataFolder = m_Data.path() / "w"};
    }

    keel::test::TempFolder m_Package;
    keel::test::TempFolder m_Data;
};

TEST_F(ApplicationTest, ReadsEveryFieldOfAPackage) {
    WriteAppJson(R"({"productName": "Demo", "version": "1.2.3", "platform": "android", "editor": false,
        "debug": true, "moduleKeys": [")" +
                 kKey + R"("], "applicationDataPath": "game/Assets",
        "settings": {"analyticsUrl": "https://a.example/r", "appId": 42}})");
    const Application app = Application::FromPackage(m_Package.path(), WithDataFolder());

    EXPECT_EQ(app.Platform(), RuntimePlatform::Android);
    EXPECT_FALSE(app.IsEditor());
    EXPECT_TRUE(app.IsDebugBuild());
    EXPECT_EQ(app.Version(), "1.2.3");
    EXPECT_EQ(app.ProductName(), "Demo");
    EXPECT_EQ(app.PackagePath(), m_Package.path().string());
    EXPECT_EQ(app.StreamingAssetsPath(), m_Package.path().string() + "/data");
    EXPECT_EQ(app.DataPath(), m_Package.path().string() + "/game/Assets");
    EXPECT_EQ(app.PersistentDataPath(), (m_Data.path() / "w").string());
    // Loading has effects on disk: it makes the folder and tries a write in it. Both are checked
    // here, as leftovers of the probe would turn up among the application's data.
    EXPECT_TRUE(fs::is_directory(app.PersistentDataPath())) << "the writable folder is created";
    EXPECT_TRUE(fs::is_empty(app.PersistentDataPath())) << "the write probe is removed";
    EXPECT_EQ(app.ModuleKeys(), std::vector<std::string>{kKey});
    EXPECT_EQ(app.SettingString("analyticsUrl", ""), "https://a.example/r");
    EXPECT_EQ(app.SettingInt("appId", 0), 42);
}

TEST_F(ApplicationTest, OptionalFieldsDefaultAndTheDataFolderFollowsXdg) {
    WriteAppJson(R"({"productName": "Demo", "version": "1.0", "platform": "other"})");
    // The variable stays set for the rest of the process. The tests after this one that load a
    // package pass a data folder, so they do not depend on it.
    ASSERT_EQ(setenv("XDG_DATA_HOME", m_Data.path().c_str(), 1), 0);
    // Joining an empty path adds a trailing slash. The data path expected below has a single slash
    // after the package folder, so the slash must be dropped when the package path is stored.
    const Application app = Application::FromPackage(m_Package.path() / "", {});

    // Without an override the folder is XDG_DATA_HOME, then "keel", then the product name. That is
    // why a product name such as ".." is refused further down.
    EXPECT_EQ(app.PersistentDataPath(), (m_Data.path() / "keel/Demo").string());
    EXPECT_TRUE(fs::is_directory(app.PersistentDataPath()));
    EXPECT_EQ(app.DataPath(), m_Package.path().string() + "/project/Assets");
    EXPECT_FALSE(app.IsEditor());
    EXPECT_FALSE(app.IsDebugBuild());
    EXPECT_TRUE(app.ModuleKeys().empty());
    // Missing settings become an empty object rather than null, so looking up a key needs no
    // special case.
    EXPECT_EQ(app.Settings(), nlohmann::json::object());
}

TEST_F(ApplicationTest, OverridesWinOverThePackage) {
    WriteAppJson(R"({"productName": "Demo", "version": "1.0.0", "platform": "android", "debug": false})");
    // Each override contradicts the package: android becomes ios, 1.0.0 becomes 2.0.0 and debug
    // turns from false to true. The data folder is taken as given, with no "keel/Demo" added.
    const Application app = Application::FromPackage(
        m_Package.path(),
        ApplicationOverrides{
            .platform = "ios", .version = "2.0.0", .dataFolder = m_Data.path(), .debugBuild = true});
    EXPECT_EQ(app.Platform(), RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(app.Version(), "2.0.0");
    EXPECT_EQ(app.PersistentDataPath(), m_Data.path().string());
    EXPECT_TRUE(app.IsDebugBuild());
}

TEST_F(ApplicationTest, UnusableInputIsRefusedWithOneLineNamingTheProblem) {
    struct Case {
        const char* label;
        std::optional<std::string> appJson;  // absent: no app.json at all
        ApplicationOverrides overrides;
        std::string problem;
    };
    // The required fields without braces, so a case can append one bad field after a comma and be
    // sure that nothing else is wrong.
    const std::string good = R"("productName": "Demo", "version": "1.0", "platform": "android")";
    // Points that are easy to lose: 1e309 is valid JSON but exceeds the largest double, about
    // 1.8e308, and must be reported as an overflow. Platform names are case-sensitive, so
    // "Android" is unknown. Key indexes count from 0: with a good key first, the short "abc" is
    // named as [1]. An empty version is refused from the package and from the override alike, so
    // an empty override does not mean "not given".
    const std::vector<Case> cases = {
        {"missing file", std::nullopt, {}, "app.json: missing"},
        {"malformed", "{\"productName\": ", {}, "app.json: malformed JSON: parse error at line 1"},
        {"number beyond double",
         "{" + good + R"(, "settings": {"x": 1e309}})",
         {},
         "app.json: malformed JSON: number overflow parsing '1e309'"},
        {"not an object", "[1, 2]", {}, "app.json: the top level must be a JSON object"},
        {"no product", R"({"version": "1.0", "platform": "android"})", {}, "\"productName\" must be"},
        {"product escapes",
         R"({"productName": "..", "version": "1", "platform": "android"})",
         {},
         "\"productName\" must be"},
        {"version type",
         R"({"productName": "D", "version": 1, "platform": "android"})",
         {},
         "\"version\" must be a string"},
        {"empty version",
         R"({"productName": "D", "version": "", "platform": "android"})",
         {},
         "\"version\" must be a non-empty string"},
        {"no platform", R"({"productName": "D", "version": "1"})", {}, "\"platform\" is missing"},
        {"unknown platform",
         R"({"productName": "D", "version": "1", "platform": "Android"})",
         {},
         "unknown \"platform\" \"Android\""},
        {"editor type", "{" + good + R"(, "editor": "yes"})", {}, "\"editor\" must be true or false"},
        {"debug type", "{" + good + R"(, "debug": 1})", {}, "\"debug\" must be true or false"},
        {"keys type", "{" + good + R"(, "moduleKeys": "ab"})", {}, "\"moduleKeys\" must be an array"},
        {"short key",
         "{" + good + R"(, "moduleKeys": [")" + kKey + R"(", "abc"]})",
         {},
         "\"moduleKeys\"[1] must be a string of 64 hex digits"},
        {"settings type", "{" + good + R"(, "settings": []})", {}, "\"settings\" must be an object"},
        {"absolute data path",
         "{" + good + R"(, "applicationDataPath": "/etc"})",
         {},
         "\"applicationDataPath\" must be"},
        {"platform override", "{" + good + "}", {.platform = "amiga"}, "unknown platform override \"amiga\""},
        {"version override", "{" + good + "}", {.version = ""}, "the application version override is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one package folder. Without this, the case with no app.json would read
        // the file of the case before it; removing a file that is not there is no error.
        fs::remove(AppJson());
        if (c.appJson) {
            WriteAppJson(*c.appJson);
        }
        ApplicationOverrides overrides = c.overrides;
        // A usable data folder in each case leaves the case's own problem as the one to be
        // reported.
        overrides.dataFolder = m_Data.path();
        try {
            Application::FromPackage(m_Package.path(), overrides);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            const std::string message = error.what();
            EXPECT_THAT(message, HasSubstr(c.problem));
            // The message has to fit on one line, also when it carries text from the JSON parser.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            // A problem in the package starts with the path of app.json. One in an override does
            // not come from that file, so those cases are left out.
            if (!c.overrides.platform && !c.overrides.version) {
                EXPECT_THAT(message, StartsWith(AppJson().string() + ": "));
            }
        }
    }
}

// Each setting a later part of keel reads is checked when the package loads, so a malformed one
// stops the package at once with its name instead of failing halfway through a start.
TEST_F(ApplicationTest, MalformedKnownSettingsAreRefusedNamingTheKey) {
    struct Case {
        const char* settings;
        std::string problem;
    };
    // The unlock sequence must be eight whole numbers from 1 to 4: the cases try a string, seven
    // entries, a 5 and 1.5. A layer number may be at most 31, so 32 is the first one too high. The
    // analytics id fails for capital hex digits as well as for a number, and the receiver's name
    // may not be empty.
    const std::vector<Case> cases = {
        {R"("logViewerUnlockSequence": [1, 2, 3, "4", 4, 3, 2, 1])", "logViewerUnlockSequence"},
        {R"("logViewerUnlockSequence": [1, 2, 3, 4, 4, 3, 2])", "logViewerUnlockSequence"},
        {R"("logViewerUnlockSequence": [1, 2, 3, 4, 4, 3, 2, 5])", "logViewerUnlockSequence"},
        {R"("logViewerUnlockSequence": [1, 2, 3, 4, 4, 3, 2, 1.5])", "logViewerUnlockSequence"},
        {R"("logViewerUnlockSequence": "1234")", "logViewerUnlockSequence"},
        {R"("aotMetadataAssemblies": ["a.dll", 2])", "aotMetadataAssemblies"},
        {R"("aotMetadataAssemblies": "a.dll")", "aotMetadataAssemblies"},
        {R"("layers": [8])", "layers"},
        {R"("layers": {"Hero": 32})", "layers"},
        {R"("layers": {"Hero": "8"})", "layers"},
        {R"("analyticsAppId": "6A1F0C2E9B8D4E7FA3C5D2B1E0F9A8C7")", "analyticsAppId"},
        {R"("analyticsAppId": 42)", "analyticsAppId"},
        {R"("analyticsEndpoint": false)", "analyticsEndpoint"},
        {R"("ntpServer": ["pool.ntp.org"])", "ntpServer"},
        {R"("platformReceiverObject": "")", "platformReceiverObject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // The fragment goes inside the settings object, whose closing brace and that of the whole
        // document are added after it.
        WriteAppJson(R"({"productName": "D", "version": "1", "platform": "android", "settings": {)" +
                     std::string(c.settings) + "}}");
        try {
            Application::FromPackage(m_Package.path(), WithDataFolder());
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            const std::string message = error.what();
            // The message is tied to the key and not to the kind of fault, so
            // "logViewerUnlockSequence" gives the same opening for each of its bad values.
            EXPECT_THAT(message, StartsWith(AppJson().string() + ": setting \"" + c.problem + "\" must be"));
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST_F(ApplicationTest, WellFormedKnownSettingsAndUnknownOnesAreKept) {
    // The counterpart of the refused values: the highest layer number 31, a lower-case id, and an
    // empty endpoint and time server, which are allowed although an empty receiver is not.
    WriteAppJson(R"({"productName": "D", "version": "1", "platform": "android", "settings": {
        "analyticsAppId": "6a1f0c2e9b8d4e7fa3c5d2b1e0f9a8c7", "analyticsEndpoint": "", "ntpServer": "",
        "logViewerUnlockSequence": [1, 2, 3, 4, 4, 3, 2, 1], "aotMetadataAssemblies": ["Foo-Bar.Baz.dll"],
        "platformReceiverObject": "Receiver", "layers": {"Hero": 8, "Top": 31}, "gameOwn": [null]}})");
    const Application app = Application::FromPackage(m_Package.path(), WithDataFolder());
    EXPECT_EQ(app.Settings().at("layers").at("Hero"), 8);
    // "gameOwn" is a key the checks do not know. It must pass through unchanged, even with a null
    // inside, so a game can keep settings of its own here.
    EXPECT_EQ(app.Settings().at("gameOwn"), nlohmann::json::parse("[null]"));
}

TEST_F(ApplicationTest, UnusableDataFolderIsRefused) {
    WriteAppJson(R"({"productName": "Demo", "version": "1.0", "platform": "android"})");
    const fs::path aFile = m_Data.path() / "file";
    std::ofstream(aFile) << "x";
    // Three ways to be unusable: the system lets nobody make folders below /proc, /proc/self is
    // there but takes no files, and the last path is already a regular file. The second passes the
    // creation step, so only the trial write finds it out.
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {"/proc/keel-no-such-folder/data", "cannot be created"},
        {"/proc/self", "cannot be written"},  // exists, but no file can be made there, not even by root
        {aFile, "cannot be created"},
    };
    for (const auto& [folder, problem] : cases) {
        SCOPED_TRACE(folder);
        try {
            Application::FromPackage(m_Package.path(), ApplicationOverrides{.dataFolder = folder});
            ADD_FAILURE() << "accepted";
        } catch (const Exception& error) {
            // The message names the folder as it was asked for, followed by the step that failed,
            // creating or writing.
            EXPECT_THAT(error.what(), HasSubstr("writable data folder " + folder.string() + ": " + problem));
        }
    }
}

TEST_F(ApplicationTest, PlatformNamesRoundTripAndEditorsAreEditors) {
    // The loop relies on the platform values running without gaps from 0 to Other. A new platform
    // placed before Other is tested without a change here; one placed after it would be left out.
    for (int32_t value = 0; value <= static_cast<int32_t>(RuntimePlatform::Other); ++value) {
        const auto platform = static_cast<RuntimePlatform>(value);
        EXPECT_EQ(Application::ParsePlatform(Application::PlatformName(platform)), platform);
        const bool editorPlatform =
            platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::OSXEditor;
        // With no package to set the flag, being an editor follows from the platform: true for the
        // Windows and Mac editors, false for the rest.
        EXPECT_EQ(Application::ForTests(platform, m_Data.path(), m_Package.path()).IsEditor(),
                  editorPlatform);
    }
    EXPECT_EQ(Application::PlatformName(RuntimePlatform::OSXEditor), "mac-editor");
    // Names are matched exactly: "ios" is accepted as an override above, "iOS" is not a platform.
    EXPECT_FALSE(Application::ParsePlatform("iOS"));

    // The flag in the package makes an editor out of an application whose platform is android, and
    // the platform stays as it was. Code that asks about one cannot infer the other.
    WriteAppJson(R"({"productName": "D", "version": "1", "platform": "android", "editor": true})");
    const Application app = Application::FromPackage(m_Package.path(), WithDataFolder());
    EXPECT_TRUE(app.IsEditor());
    EXPECT_EQ(app.Platform(), RuntimePlatform::Android);
}

TEST_F(ApplicationTest, SettingsOfAnotherTypeFallBackWithAWarning) {
    ApplicationConfig config;
    // These values are handed over directly, so no package is loaded and no file or folder is
    // needed.
    config.settings = {{"name", "x"}, {"count", 7}, {"huge", UINT64_MAX}, {"ratio", 0.5}};
    const Application app(config);
    auto capture = std::make_shared<CaptureLogSink>();
    // The sinks belong to the whole process. They are cleared first so that just the capture
    // receives the warnings, and ResetSinks at the end undoes this for later tests.
    Log::ClearSinks();
    Log::AddSink(capture);

    EXPECT_EQ(app.SettingString("name", "f"), "x");
    EXPECT_EQ(app.SettingString("absent", "f"), "f");
    EXPECT_EQ(app.SettingInt("count", -1), 7);
    EXPECT_EQ(app.SettingInt("absent", -1), -1);
    // An absent key gives the fallback quietly, since a setting is optional. A key that is there
    // with the wrong type is a mistake in the package and is worth a warning.
    EXPECT_EQ(capture->Count(LogType::Warning), 0u);
    EXPECT_EQ(app.SettingString("count", "f"), "f");
    EXPECT_EQ(app.SettingInt("ratio", -1), -1);
    // UINT64_MAX is a whole number but fits no signed 64-bit integer. It must give the fallback,
    // as a plain conversion would wrap it to -1, which here happens to equal the fallback, so the
    // warning count below is what tells the two apart.
    EXPECT_EQ(app.SettingInt("huge", -1), -1);
    // One warning for each of the three calls above: the number read as a string, the fraction and
    // the oversized number.
    EXPECT_EQ(capture->Count(LogType::Warning), 3u);
    EXPECT_TRUE(capture->Contains("\"ratio\""));
    Log::ResetSinks();
}

}  // namespace
}  // namespace engine
