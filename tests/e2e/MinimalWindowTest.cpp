/*
 * Checks with the real player that a window of a minimal package opens from single bundles fetched
 * on demand, while the sub-package that also holds them is still on its way over a slowed nginx.
 * The fixture publishes the resources, splits version 11 into sub-packages and reads their names
 * back from the list. The tests then run the player and judge it by the order of its log lines,
 * the server's request counts and the files on disk. A second run on the same data folder shows
 * that the window then opens without new requests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
using keel::test::WriteFile;

// The line includes the texture and its size, so finding it shows that the dependency's content
// was loaded along with the window.
constexpr const char* kWindowOpened = "[GameDll] 界面已打开 HeroWindow 纹理 hero_bg 512x256";
// The first is the dependency and the second the bundle with the window's template; the window
// needs both.
const std::vector<std::string> kUIBundles = {"codeconfig/ui/common.jpg", "codeconfig/ui/hero.jpg"};

// The demo as a minimal package whose first sub-package holds only the game modules and the UI
// set's list: the window's two bundles are in a later sub-package, with 2 MiB of filler that a
// link of 256 KiB/s takes more than eight seconds for, so the window can only open early from the
// single bundles the store asks the background download for.
class MinimalWindowTest : public ::testing::Test {
protected:
    MinimalWindowTest() : nginx(cdnRoot, work.path(), {.limitRateBytesPerSecond = 256 * 1024}) {
        fs::create_directories(cdnRoot);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/resources", versions.Resources(10),
                 fs::copy_options::recursive);
        // 2 << 20 is 2,097,152 bytes, which at 262,144 bytes a second takes 8 seconds. The bytes
        // must not compress, or the archive would shrink and arrive too early. They are added to
        // version 10 so that version 11 carries them too.
        WriteFile(versions.Resources(10) / "codeconfig/ui/filler.bin",
                  keel::test::IncompressibleBytes(2 << 20));
        versions.PublishPackage(package / "data");
        fs::remove(package / "data/android/pack.zip");
        versions.AddVersion(11, {{"res/version.txt", "11"}});
        // The two --first options put the modules and the UI list into the first sub-package. The
        // limit of 3 leaves room for the filler and both bundles together in one more, giving the
        // two that the test asserts.
        keel::test::PublishedVersions::Publish(
            {"minimal", "--resources", versions.Resources(11), "--first", "codeconfig/gamedll/", "--first",
             "codeconfig/codeconfig.jpg", "--max-size", "3", "--out", cdnRoot / "cdn/1.0.0", "--list",
             package / "resources/minimal_bundles", "--key", keel::test::PublishedVersions::DemoKey()});
        const nlohmann::json list = nlohmann::json::parse(ReadFile(package / "resources/minimal_bundles"));
        for (const auto& info : list["infos"]) {
            subPackages.push_back(info["name"].get<std::string>());
        }
    }

    // The false lets the player run for the whole time given, so downloads that go on after the
    // game has started can be observed.
    PlayerResult Run(int seconds, std::vector<std::string> settings = {}) const {
        return keel::test::RunPlayer(
            {package, data, work.path() / "player.log", seconds, false, std::move(settings)});
    }
    // Unlike the sub-packages' names in the list, a name given here includes its extension, as the
    // bundle paths do.
    int Requests(const std::string& name) const { return nginx.RequestsFor("/cdn/1.0.0/" + name); }

    keel::test::TempFolder work;
    fs::path cdnRoot = work.path() / "cdn-root";
    fs::path package = work.path() / "package";
    fs::path data = work.path() / "data";
    keel::test::NginxServer nginx;
    keel::test::PublishedVersions versions{work.path(), cdnRoot / "cdn/1.0.0", nginx.Url("/cdn"), 10,
                                           keel::test::PublishedVersions::DemoKey()};
    std::vector<std::string> subPackages;
};

TEST_F(MinimalWindowTest, TheWindowOpensFromSingleBundlesBeforeItsSubPackageThenFromDisk) {
    ASSERT_TRUE(nginx.Running());
    ASSERT_EQ(subPackages.size(), 2u) << "the first, and the one with the UI set";
    // The sub-package takes about nine seconds; the rest leaves room for a slow sanitizer build.
    PlayerResult result = Run(22);
    ASSERT_EQ(result.status, 0) << result.errors << result.log;
    const std::string& log = result.log;

    const std::size_t opened = log.find(kWindowOpened);
    ASSERT_NE(opened, std::string::npos) << log;
    for (const std::string& bundle : kUIBundles) {
        SCOPED_TRACE(bundle);
        const std::size_t asked = log.find("[BackgroundDownloadManager] 开始下载单独资源 " + bundle);
        const std::size_t saved = log.find("[BackgroundDownloadManager] 保存单独资源完毕 " + bundle);
        ASSERT_NE(asked, std::string::npos) << log;
        EXPECT_LT(asked, saved);
        // The position of opened is known to be real, so this comparison also fails if the saved
        // line is missing.
        EXPECT_LT(saved, opened);
        EXPECT_EQ(Requests(bundle), 1);
        EXPECT_EQ(ReadFile(data / "android" / bundle), ReadFile(cdnRoot / "cdn/1.0.0" / bundle));
    }
    // The two downloads must overlap: if the dependency were asked for only once the template's
    // bundle had been read, its start would come after the other's saved line.
    EXPECT_LT(log.find("开始下载单独资源 codeconfig/ui/common.jpg"),
              log.find("保存单独资源完毕 codeconfig/ui/hero.jpg"))
        << "the dependency is asked for with the template's bundle, not after it";
    const std::size_t unpacked =
        log.find("[BackgroundDownloadManager] 分包资源" + subPackages[1] + "解压缩耗时");
    ASSERT_NE(unpacked, std::string::npos) << "the sub-package arrives within the run\n" << log;
    EXPECT_LT(opened, unpacked) << "the window did not wait for its sub-package";
    for (const std::string& name : subPackages) {
        EXPECT_TRUE(fs::exists(data / "android" / (name + ".exist"))) << name;
    }
    // The filler travels only in the sub-package, so equal bytes show that the archive was
    // unpacked whole.
    EXPECT_EQ(ReadFile(data / "android/codeconfig/ui/filler.bin"),
              ReadFile(versions.Resources(11) / "codeconfig/ui/filler.bin"));
    EXPECT_TRUE(keel::test::TemporaryFilesBelow(data).empty());

    // The reference log now sees the new run's text, so positions such as opened belong to the
    // first run and are not used from here on.
    result = Run(3);
    ASSERT_EQ(result.status, 0) << result.errors << result.log;
    EXPECT_NE(result.log.find(kWindowOpened), std::string::npos) << result.log;
    EXPECT_EQ(result.log.find("开始下载单独资源"), std::string::npos) << "opened from disk";
    for (const std::string& bundle : kUIBundles) {
        // The counts include the first run, so 1 means that this run sent no request for the
        // bundle.
        EXPECT_EQ(Requests(bundle), 1) << bundle;
    }
}

TEST_F(MinimalWindowTest, ABundleTheListLacksFailsOnceWithoutARequest) {
    ASSERT_TRUE(nginx.Running());
    // The setting makes the demo ask for a window whose bundle is not in the list. The run goes on
    // for 6 seconds so that a repeated attempt would show up in the count.
    const PlayerResult result = Run(6, {"demo.missing=1"});
    ASSERT_EQ(result.status, 0) << result.errors << result.log;
    std::size_t failures = 0;
    for (std::size_t at = result.log.find("[GameDll] 界面加载失败"); at != std::string::npos;
         at = result.log.find("[GameDll] 界面加载失败", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 1u) << result.log;
    EXPECT_NE(result.log.find("[GameDll] 界面加载失败 MissingWindow 1"), std::string::npos) << result.log;
    // The failure must be decided from the list alone, without asking the server.
    EXPECT_EQ(Requests("codeconfig/ui/missing.jpg"), 0);
    EXPECT_EQ(result.log.find("开始下载单独资源 codeconfig/ui/missing.jpg"), std::string::npos);
}

}  // namespace
