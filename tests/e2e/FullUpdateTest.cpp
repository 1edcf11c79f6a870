#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/NginxServer.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

int RunCommand(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Binary(const char* name) { return std::string(KEEL_BINARY_DIR) + "/bin/" + name; }

// The demo package as a phone installs it, updated by the real player from nginx serving a CDN
// folder that keel-publish wrote: application 1.0.0 ships resources 10, the CDN has 11 and 12.
class FullUpdateTest : public ::testing::Test {
protected:
    FullUpdateTest() : nginx(cdnRoot, work.path()) {
        fs::create_directories(cdnRoot);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/resources", Resources(10), fs::copy_options::recursive);
        WriteFile(Resources(10) / "res/version.txt", "10");
        Publish("package --resources " + Resources(10).string() + " --version 10 --out " + (package / "data").string() +
                " --cdn " + CdnUrl());
        AddVersion(11, {{"res/version.txt", "11"}});
        AddVersion(12, {{"res/version.txt", "12"}, {"res/news.txt", "new in 12"}});
    }

    fs::path Resources(int version) const { return work.path() / ("res" + std::to_string(version)); }
    std::string CdnUrl() const { return nginx.Url("/cdn"); }

    void Publish(const std::string& arguments) const {
        ASSERT_EQ(RunCommand(Binary("keel-publish") + " " + arguments + " >/dev/null"), 0) << arguments;
    }

    // Resources `version` from the previous one with `changes`, and its patches on the CDN.
    void AddVersion(int version, const std::map<std::string, std::string>& changes) {
        fs::copy(Resources(version - 1), Resources(version), fs::copy_options::recursive);
        for (const auto& [name, text] : changes) {
            WriteFile(Resources(version) / name, text);
        }
        std::string fullFrom;
        for (int older = 10; older < version; ++older) {
            fullFrom += " --full-from " + Resources(older).string();
        }
        Publish("patch --old " + Resources(version - 1).string() + " --new " + Resources(version).string() +
                " --version " + std::to_string(version) + " --out " + (cdnRoot / "cdn/1.0.0").string() + " --cdn " +
                CdnUrl() + fullFrom);
    }

    // Starts the application once; returns the player's exit status, the log in `log`.
    int StartPlayer(const fs::path& data, std::string& log) {
        const fs::path logFile = work.path() / ("player-" + std::to_string(++runs) + ".log");
        const int status = RunCommand(Binary("keel-player") + " --package " + package.string() + " --data " + data.string() +
                               " --until started --seconds 60 --headless --log " + logFile.string() + " 2>/dev/null");
        log = ReadFile(logFile);
        return status;
    }

    int LocalVersion(const fs::path& data) const {
        return nlohmann::json::parse(ReadFile(data / "android/versionconfig.json")).at("resVersion").get<int>();
    }

    keel::test::TempFolder work;
    fs::path cdnRoot = work.path() / "cdn-root";
    fs::path package = work.path() / "package";
    fs::path data = work.path() / "data";
    keel::test::NginxServer nginx;
    int runs = 0;
};

TEST_F(FullUpdateTest, FirstStartPatchesToTheNewestVersionAndStartsTheGame) {
    ASSERT_TRUE(nginx.Running());
    std::string log;
    ASSERT_EQ(StartPlayer(data, log), 0) << log;
    EXPECT_NE(log.find("[UpdateManager] 解压APK内资源zip完成"), std::string::npos);
    const size_t patch11 = log.find("[UpdateManager] 补丁11已解压缩");
    const size_t patch12 = log.find("[UpdateManager] 下载补丁" + CdnUrl() + "/1.0.0/patch_12.7z");
    ASSERT_NE(patch11, std::string::npos) << log;
    EXPECT_GT(patch12, patch11);
    EXPECT_NE(log.find("[GameDll] 游戏启动，资源版本 12"), std::string::npos) << log;
    EXPECT_EQ(LocalVersion(data), 12);
    EXPECT_EQ(ReadFile(data / "android/res/news.txt"), "new in 12");
    EXPECT_EQ(ReadFile(data / "android/app.version"), "1.0.0");

    ASSERT_EQ(StartPlayer(data, log), 0) << log;
    EXPECT_NE(log.find("[UpdateManager] APK内资源zip已解压"), std::string::npos);
    EXPECT_EQ(log.find("[UpdateManager] 下载补丁"), std::string::npos) << "nothing is fetched again";
    EXPECT_NE(log.find("[GameDll] 游戏启动，资源版本 12"), std::string::npos);
}

TEST_F(FullUpdateTest, AGapOfThreeVersionsTakesTheFullPatch) {
    ASSERT_TRUE(nginx.Running());
    AddVersion(13, {{"res/version.txt", "13"}});
    std::string log;
    ASSERT_EQ(StartPlayer(data, log), 0) << log;
    EXPECT_NE(log.find("[UpdateManager] 下载全量补丁 " + CdnUrl() + "/1.0.0/full_patch.7z"), std::string::npos) << log;
    EXPECT_EQ(log.find("[UpdateManager] 下载补丁"), std::string::npos);
    EXPECT_EQ(LocalVersion(data), 13);
    EXPECT_EQ(ReadFile(data / "android/res/version.txt"), "13");
    EXPECT_EQ(ReadFile(data / "android/res/news.txt"), "new in 12");
}

TEST_F(FullUpdateTest, AnUnreachableCdnLeavesTheDialogAndTheGameUnstarted) {
    const fs::path config = package / "data/android/versionconfig.json";
    nlohmann::json shipped = nlohmann::json::parse(ReadFile(config));
    shipped["cdns"][0]["patchUrl"] = "http://127.0.0.1:" + std::to_string(keel::test::NginxServer::FreeLoopbackPort()) + "/cdn";
    WriteFile(config, shipped.dump());
    std::string log;
    const fs::path logFile = work.path() / "unreachable.log";
    const int status = RunCommand(Binary("keel-player") + " --package " + package.string() + " --data " + data.string() +
                           " --until started --seconds 3 --headless --log " + logFile.string() + " 2>/dev/null");
    log = ReadFile(logFile);
    EXPECT_EQ(status, 3) << "--until started and the game never started";
    EXPECT_NE(log.find("[UpdateManager] 下载远程VersionFile错误"), std::string::npos) << log;
    EXPECT_EQ(LocalVersion(data), 10);
}

}  // namespace
