/*
 * Runs the real player against a local nginx and judges each run by its exit status, its log, the
 * files in the data folder and, in some tests, the requests the server counted. The fixture
 * publishes the versions, a test may then change the CDN or the package, and the player is started
 * one or more times on the same data folder, which carries its state from run to run.
 * MinimalPackageTest builds on that set-up and replaces the shipped pack with sub-packages on the
 * CDN. Status 3 is expected where the game must not start within the given time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/KeelPrograms.h"
#include "support/NginxServer.h"
#include "support/PublishedVersions.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::PlayerResult;
using keel::test::ReadFile;
using keel::test::RunPlayer;
using keel::test::WriteFile;

// The demo package as a phone installs it, updated by the real player from nginx serving a CDN
// folder that keel-publish wrote: application 1.0.0 ships resources 10, the CDN has 11 and 12. The
// demo package requires signed records, and keel-publish signs them with the demo's key.
class FullUpdateTest : public ::testing::Test {
protected:
    // Resources 10 are completed and packed into the application before 11 and 12 are added, so
    // the player starts two versions behind the CDN.
    FullUpdateTest() : nginx(cdnRoot, work.path()) {
        fs::create_directories(cdnRoot);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/resources", Resources(10), fs::copy_options::recursive);
        WriteFile(Resources(10) / "res/version.txt", "10");
        versions.PublishPackage(package / "data");
        // A version names only the files that change from the one before. Version 13, added by a
        // later test with just version.txt, still delivers the news.txt of version 12.
        versions.AddVersion(11, {{"res/version.txt", "11"}});
        versions.AddVersion(12, {{"res/version.txt", "12"}, {"res/news.txt", "new in 12"}});
    }

    fs::path Resources(int version) const { return versions.Resources(version); }
    std::string CdnUrl() const { return nginx.Url("/cdn"); }
    // Starts the application once; returns the player's exit status, the log in `log`.
    int StartPlayer(const fs::path& data, std::string& log) const {
        const PlayerResult result = RunPlayer({package, data, work.path() / "player.log"});
        log = result.log;
        return result.status;
    }

    // Reads the record saved in the data folder, not the package's or the CDN's. A record without
    // resVersion makes at() throw, which fails the test instead of passing for some version.
    int LocalVersion(const fs::path& data) const {
        return nlohmann::json::parse(ReadFile(data / "android/versionconfig.json"))
            .at("resVersion")
            .get<int>();
    }

    // Declared first so that it is initialised before the paths built on it and destroyed last,
    // after the server that uses its folders.
    keel::test::TempFolder work;
    fs::path cdnRoot = work.path() / "cdn-root";
    fs::path package = work.path() / "package";
    fs::path data = work.path() / "data";
    // Must come before versions, whose initialiser calls CdnUrl() and through it this server.
    keel::test::NginxServer nginx;
    // The folder cdn/1.0.0 below cdnRoot is what the player requests as CdnUrl() + "/1.0.0/"; the
    // two have to be kept in step.
    keel::test::PublishedVersions versions{work.path(), cdnRoot / "cdn/1.0.0", CdnUrl(), 10,
                                          keel::test::PublishedVersions::DemoKey()};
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
    // This file first appears in version 12, so its presence shows that the last patch was
    // applied.
    EXPECT_EQ(ReadFile(data / "android/res/news.txt"), "new in 12");
    // The stamp holds the version of the application, 1.0.0, and not that of the resources.
    EXPECT_EQ(ReadFile(data / "android/app.version"), "1.0.0");

    // The second start uses the same data folder, where the pack is already unpacked and version
    // 12 is saved. The absence check below works because log now holds the second run alone.
    ASSERT_EQ(StartPlayer(data, log), 0) << log;
    EXPECT_NE(log.find("[UpdateManager] APK内资源zip已解压"), std::string::npos);
    EXPECT_EQ(log.find("[UpdateManager] 下载补丁"), std::string::npos) << "nothing is fetched again";
    EXPECT_NE(log.find("[GameDll] 游戏启动，资源版本 12"), std::string::npos);
}

// From 10 to 13 the gap is three versions and one full patch is taken, while the gap of two in the
// test above is closed patch by patch.
TEST_F(FullUpdateTest, AGapOfThreeVersionsTakesTheFullPatch) {
    ASSERT_TRUE(nginx.Running());
    versions.AddVersion(13, {{"res/version.txt", "13"}});
    std::string log;
    ASSERT_EQ(StartPlayer(data, log), 0) << log;
    EXPECT_NE(log.find("[UpdateManager] 下载全量补丁 " + CdnUrl() + "/1.0.0/full_patch.7z"),
              std::string::npos)
        << log;
    // The text for a full patch has two more characters in the middle, so this search for a single
    // patch does not match it.
    EXPECT_EQ(log.find("[UpdateManager] 下载补丁"), std::string::npos);
    EXPECT_EQ(LocalVersion(data), 13);
    EXPECT_EQ(ReadFile(data / "android/res/version.txt"), "13");
    EXPECT_EQ(ReadFile(data / "android/res/news.txt"), "new in 12");
}

// Where each of `lines` first appears in `log` after the previous one; npos from the first missing.
std::vector<size_t> InOrder(const std::string& log, const std::vector<std::string>& lines) {
    // For the log "a b a" and the lines "a", "b", "a" the result is 0, 2, 4: the last search
    // starts at 2 and so passes over the first "a". For "b", "c", "a" it is 2, npos, npos.
    std::vector<size_t> found;
    size_t from = 0;
    for (const std::string& line : lines) {
        // Once a line is missing, npos is carried on, so the lines after it count as missing too
        // and the first npos marks where the order broke.
        from = from == std::string::npos ? from : log.find(line, from);
        // A missing line also gets its entry, which keeps found[i] matched with lines[i] for the
        // caller.
        found.push_back(from);
    }
    return found;
}

// The demo's window, opened from the UI set's bundles with the texture of their dependency.
constexpr const char* kWindowOpened = "[GameDll] 界面已打开 HeroWindow 纹理 hero_bg 512x256";

// Counts matches that do not overlap, since each search resumes behind the last match: "aa" occurs
// twice in "aaaa". The text must not be empty, or the position would never advance and the loop
// would not end.
size_t Occurrences(const std::string& log, const std::string& text) {
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// The demo's main module restarts the game logic after its second tick: the old game ends, the
// timers go, both modules are loaded and started again from their bundles, and the update flow
// does not run a second time.
TEST_F(FullUpdateTest, TheDemoRestartsItsLogicOnceWithoutASecondUpdate) {
    ASSERT_TRUE(nginx.Running());
    // The false keeps the player running for its full 5 seconds; ending at the first start of the
    // game would leave no time for the restart.
    const PlayerResult result =
        RunPlayer({package, data, work.path() / "player.log", 5, false, {"demo.restart=1"}});
    ASSERT_EQ(result.status, 0) << result.errors << result.log;
    const std::string& log = result.log;
    // The loader's success line and the window line are listed twice on purpose. Their second
    // search begins beyond the lines of the restart, so it can only be met by the new game.
    const std::vector<std::string> expected{"[GameDllLoader] 加载热更新程序集成功",
                                            "[GameDll] 游戏启动，资源版本 12",
                                            kWindowOpened,
                                            "[GameDll] 计时器 2",
                                            "[GameDll] 界面已关闭 HeroWindow，HasLoading false",
                                            "[GameDll] 重启游戏逻辑",
                                            "[GameDll] 游戏结束，计时器触发 2 次",
                                            "[GameDll_FirstPass] 结束",
                                            "CounterManager Destroy",
                                            "[GameDllLoader] 加载热更新程序集成功",
                                            "[GameDll_FirstPass] 启动",
                                            "[GameDll] 游戏启动，资源版本 12，逻辑重启",
                                            kWindowOpened,
                                            "[GameDll] 重启遮罩已关闭",
                                            "[GameDll] 计时器 1"};
    const std::vector<size_t> found = InOrder(log, expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NE(found[i], std::string::npos) << "missing or out of order: " << expected[i] << "\n" << log;
    }
    // The order check accepts extra lines between the expected ones, so these counts are what
    // rules out a second update flow or another restart.
    EXPECT_EQ(Occurrences(log, "[UpdateManager] 启动资源更新流程"), 1u) << "one update flow";
    EXPECT_EQ(Occurrences(log, "[GameDll] 重启游戏逻辑"), 1u) << "the restarted game does not restart";
    EXPECT_EQ(Occurrences(log, kWindowOpened), 2u) << "the window, opened again by the new game";
    const size_t restarted = log.find("[GameDll] 游戏启动，资源版本 12，逻辑重启");
    ASSERT_NE(restarted, std::string::npos);
    // This finds the first tick of whatever number after the restart was requested. It must be the
    // same place as tick 1 of the new game: an old timer still firing would be found earlier, and
    // a counter that went on would show another number.
    const size_t firstTick = log.find("[GameDll] 计时器 ", log.find("[GameDll] 重启游戏逻辑"));
    EXPECT_EQ(log.find("[GameDll] 计时器 1", restarted), firstTick) << "ticks start again at 1, no old tick";
    EXPECT_EQ(Occurrences(log, "[GameDllLoader] 加载热更新程序集成功"), 2u);
    // Two modules loaded in two rounds give four lines.
    EXPECT_EQ(Occurrences(log, "[GameDllLoader] 加载热更程序集:"), 4u)
        << "both modules from their bundles, twice";
}

// The same application shipped as a minimal package: no pack.zip, and its resources of version 12
// split by keel-publish into sub-packages on the CDN, the first holding the modules.
class MinimalPackageTest : public FullUpdateTest {
protected:
    // The base constructor has already run, so the packaged application and versions 10 to 12
    // exist when this one changes them.
    MinimalPackageTest() {
        fs::remove(package / "data/android/pack.zip");
        // Three files of 700 KiB, filled with "a", "b" and "c", make the resources large enough
        // for --max-size 1 to split them into the three or more sub-packages that the first test
        // asserts.
        for (int i = 0; i < 3; ++i) {
            WriteFile(Resources(12) / ("art/extra" + std::to_string(i) + ".txt"),
                      std::string(700 * 1024, char('a' + i)));
        }
        // The archives go to the CDN folder while --list writes their list into the package, so
        // the application ships knowing which sub-packages to fetch.
        keel::test::PublishedVersions::Publish(
            {"minimal", "--resources", Resources(12), "--first", "codeconfig/", "--max-size", "1", "--out",
             cdnRoot / "cdn/1.0.0", "--list", package / "resources/minimal_bundles", "--key",
             keel::test::PublishedVersions::DemoKey()});
        const nlohmann::json list = nlohmann::json::parse(ReadFile(package / "resources/minimal_bundles"));
        // The order of the list is kept: the tests take index 0 as the sub-package needed before
        // the game starts and the last one as a background download.
        for (const auto& info : list["infos"]) {
            subPackages.push_back(info["name"].get<std::string>());
        }
    }

    fs::path Archive(const std::string& name) const { return cdnRoot / "cdn/1.0.0" / (name + ".7z"); }
    int Requests(const std::string& name) const { return nginx.RequestsFor("/cdn/1.0.0/" + name + ".7z"); }
    // The tests take this marker file as the sign that a sub-package has arrived; it stays absent
    // when the download failed.
    bool Marked(const std::string& name) const { return fs::exists(data / "android" / (name + ".exist")); }

    // Runs the player for `seconds` of frames, or until the game starts; returns its exit status,
    // the log in `log`.
    int RunPlayer(int seconds, std::string& log, bool untilStarted = false) const {
        // The qualified name is needed: inside the class a plain RunPlayer would find this member,
        // which hides the imported function.
        const PlayerResult result =
            keel::test::RunPlayer({package, data, work.path() / "player.log", seconds, untilStarted});
        log = result.log;
        return result.status;
    }

    std::vector<std::string> subPackages;
};

TEST_F(MinimalPackageTest, StartsAfterItsFirstSubPackageFetchesTheRestWhileRunningAndNothingTwice) {
    ASSERT_TRUE(nginx.Running());
    ASSERT_GE(subPackages.size(), 3u);
    std::string log;
    // The run lasts the full 4 seconds instead of ending when the game starts, which gives the
    // background download time to finish.
    ASSERT_EQ(RunPlayer(4, log), 0);
    EXPECT_NE(log.find("[UpdateManager] 启动小包更新流程"), std::string::npos) << log;
    EXPECT_NE(log.find("[UpdateManager] AppVersion比对不通过 APK:1.0.0 Persistent:"), std::string::npos);
    EXPECT_NE(log.find("[GameDll] 游戏启动，资源版本 12"), std::string::npos) << log;
    // The game runs while the rest arrives: its timer ticks and its first window is in.
    const std::size_t firstTick = log.find("[GameDll] 计时器 1");
    ASSERT_NE(firstTick, std::string::npos) << log;
    // npos is the largest size_t, so a missing line on the left side of such a comparison fails it
    // as well.
    EXPECT_LT(log.find("[GameDll] 游戏启动"), firstTick);
    EXPECT_NE(log.find("[GameDll] 首个窗口已加载"), std::string::npos) << log;
    EXPECT_LT(log.find("[UpdateManager] 首包资源已解压缩"), log.find("[GameDll] 游戏启动"));
    EXPECT_LT(log.find("[UpdateManager] 首包资源已解压缩"),
              log.find("[BackgroundDownloadManager] 开始下载资源分包 " + subPackages[1]))
        << "later sub-packages are left to the background download";
    for (const std::string& name : subPackages) {
        EXPECT_TRUE(Marked(name)) << name;
        EXPECT_EQ(Requests(name), 1) << name;
    }
    EXPECT_EQ(ReadFile(data / "android/app.version"), "1.0.0");
    EXPECT_EQ(ReadFile(data / "android/art/extra2.txt"), std::string(700 * 1024, 'c'));

    // The same server counts both runs, so a count that is still 1 afterwards means the second run
    // requested no sub-package archive.
    ASSERT_EQ(RunPlayer(2, log), 0);
    EXPECT_NE(log.find("[UpdateManager] AppVersion比对已通过"), std::string::npos);
    EXPECT_NE(log.find("[UpdateManager] 首资源包已下载过"), std::string::npos);
    EXPECT_NE(log.find("[GameDll] 游戏启动，资源版本 12"), std::string::npos) << log;
    for (const std::string& name : subPackages) {
        EXPECT_EQ(Requests(name), 1) << name << " is not fetched again";
    }
}

TEST_F(MinimalPackageTest, AFailedFirstDownloadKeepsThePersistentPathForTheNextRun) {
    ASSERT_TRUE(nginx.Running());
    const fs::path aside = work.path() / "first.7z";
    // Moving the archive aside makes its download fail, and moving it back later restores the very
    // file that was published.
    fs::rename(Archive(subPackages[0]), aside);
    std::string log;
    // With untilStarted set, status 3 reports that the 3 seconds passed without a start.
    EXPECT_EQ(RunPlayer(3, log, true), 3) << "the game never starts";
    EXPECT_NE(log.find("[UpdateManager] 下载远程资源错误 " + CdnUrl() + "/1.0.0/" + subPackages[0] + ".7z"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(data / "android/app.version"), "1.0.0") << "the stamp is written before any download";
    EXPECT_FALSE(Marked(subPackages[0]));
    // A file the player knows nothing of works as a probe: if the next run cleared the data
    // folder, it would be gone.
    WriteFile(data / "android/player-notes.txt", "kept");

    fs::rename(aside, Archive(subPackages[0]));
    EXPECT_EQ(StartPlayer(data, log), 0) << log;
    EXPECT_EQ(log.find("[UpdateManager] 开始删除PersistentData"), std::string::npos) << "the stamp matched";
    EXPECT_EQ(ReadFile(data / "android/player-notes.txt"), "kept");
    EXPECT_TRUE(Marked(subPackages[0]));
}

TEST_F(MinimalPackageTest, ASubPackageThatFailsTwiceIsFetchedAgainUntilItArrives) {
    ASSERT_TRUE(nginx.Running());
    const std::string last = subPackages.back();
    const fs::path aside = work.path() / "last.7z";
    fs::rename(Archive(last), aside);
    std::string log;
    // The player runs on its own thread so that the archive can be put back in the middle of the
    // run. That thread writes log, so log may be read only after join().
    std::thread player([&] { EXPECT_EQ(RunPlayer(8, log), 0); });
    // The wait ends after two requests or after 6 seconds at the latest, which leaves part of the
    // player's 8 seconds for another attempt. If the deadline passes first, the request count
    // below decides the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (Requests(last) < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // This has to come before join(): the archive must be back while the player is still running
    // to fetch it.
    fs::rename(aside, Archive(last));
    player.join();
    // Two requests that found no archive and at least one that did.
    EXPECT_GE(Requests(last), 3);
    EXPECT_NE(log.find("[BackgroundDownloadManager] 下载资源分包遇到错误 " + last + " "), std::string::npos)
        << log;
    EXPECT_TRUE(Marked(last)) << log;
    EXPECT_EQ(ReadFile(data / "android/art/extra2.txt"), std::string(700 * 1024, 'c'));
}

TEST_F(FullUpdateTest, APatchReplacedOnTheCdnIsRefusedByItsDigestBeforeItIsUnpacked) {
    ASSERT_TRUE(nginx.Running());
    const nlohmann::json published =
        nlohmann::json::parse(ReadFile(cdnRoot / "cdn/1.0.0/versionconfig.json"));
    // A SHA-256 digest is 32 bytes, or 64 hexadecimal digits. An absent or empty digest would stop
    // the test here, before the refusal is tried.
    ASSERT_EQ(published.at("patchFileInfos").at(1).at("sha256").get<std::string>().size(), 64U) << published;
    ASSERT_EQ(published.at("fullPatchSha256").get<std::string>().size(), 64U);
    // A valid archive of the same name and version, with other contents: only the digest tells.
    fs::copy(Resources(11), Resources(99), fs::copy_options::recursive);
    WriteFile(Resources(99) / "res/version.txt", "forged");
    // The patch leads from 11 to the altered folder 99 but is published as version 12, which gives
    // it the name patch_12.7z.
    keel::test::PublishedVersions::Publish({"patch", "--old", Resources(11), "--new", Resources(99), "--version",
                                            "12", "--out", work.path() / "forged", "--cdn", CdnUrl(),
                                            "--full-from", Resources(11)});
    // Only the archive is replaced. The record on the CDN keeps the digest of the genuine patch,
    // so the two no longer agree.
    fs::copy_file(work.path() / "forged/patch_12.7z", cdnRoot / "cdn/1.0.0/patch_12.7z",
                  fs::copy_options::overwrite_existing);

    const PlayerResult result = RunPlayer({package, data, work.path() / "forged.log", 3});
    const std::string& log = result.log;
    EXPECT_EQ(result.status, 3) << log << result.errors;
    EXPECT_NE(log.find("[UpdateManager] 下载的资源校验失败，不解压 " + CdnUrl() + "/1.0.0/patch_12.7z"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[UpdateManager] 补丁11已解压缩"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(data / "android/res/version.txt"), "11")
        << "nothing of the replaced patch is unpacked";
    // The files of patch 11 are in place, yet the saved record still says 10: it does not move
    // forward when a later patch of the same update is refused.
    EXPECT_EQ(LocalVersion(data), 10);
}

TEST_F(FullUpdateTest, AnUnreachableCdnLeavesTheDialogAndTheGameUnstarted) {
    const fs::path config = package / "data/android/versionconfig.json";
    nlohmann::json shipped = nlohmann::json::parse(ReadFile(config));
    // The address uses a free loopback port where no server of this test listens, so the request
    // for the version file cannot be answered.
    shipped["cdns"][0]["patchUrl"] =
        "http://127.0.0.1:" + std::to_string(keel::test::NginxServer::FreeLoopbackPort()) + "/cdn";
    WriteFile(config, shipped.dump());
    std::string log;
    const PlayerResult result = RunPlayer({package, data, work.path() / "player.log", 3});
    log = result.log;
    EXPECT_EQ(result.status, 3) << "--until started and the game never started\n" << result.errors;
    EXPECT_NE(log.find("[UpdateManager] 下载远程VersionFile错误"), std::string::npos) << log;
    EXPECT_EQ(LocalVersion(data), 10);
}

// A record the publisher did not sign as it is, here one that would pin the device to a version no
// later one follows, is refused over the network: the record's dialog, no patch fetched, nothing saved.
TEST_F(FullUpdateTest, ARemoteRecordWithoutItsSignatureIsRefusedAndNothingChanges) {
    ASSERT_TRUE(nginx.Running());
    const fs::path remote = cdnRoot / "cdn/1.0.0/versionconfig.json";
    nlohmann::json forged = nlohmann::json::parse(ReadFile(remote));
    // This is the largest 32-bit signed integer, so no later int version could be greater.
    forged["resVersion"] = 2147483647;
    WriteFile(remote, forged.dump());
    // The first pass leaves a signature that belongs to the unaltered record, the second has none
    // at all. The order matters because the removed file is not put back.
    for (const bool keepSignature : {true, false}) {
        if (!keepSignature) {
            fs::remove(remote.string() + ".sig");
        }
        // std::to_string turns the bool into 1 or 0, so the passes log to forged-1.log and
        // forged-0.log.
        const fs::path logFile = work.path() / ("forged-" + std::to_string(keepSignature) + ".log");
        const PlayerResult result = RunPlayer({package, data, logFile, 3});
        const std::string& log = result.log;
        EXPECT_EQ(result.status, 3) << "--until started and the game never started\n" << result.errors;
        EXPECT_NE(log.find("[UpdateManager] the remote version configuration is not signed by a trusted key"),
                  std::string::npos)
            << log;
        EXPECT_EQ(LocalVersion(data), 10);
        EXPECT_EQ(nginx.RequestsFor("/cdn/1.0.0/full_patch.7z"), 0);
    }
    // One request for the signature in each pass; the second counts although the file is gone by
    // then.
    EXPECT_EQ(nginx.RequestsFor("/cdn/1.0.0/versionconfig.json.sig"), 2);
}

}  // namespace
