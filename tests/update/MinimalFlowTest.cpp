#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "boot/GameMain.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/host/Application.h"
#include "support/UpdateFlowFixture.h"

namespace {

namespace fs = std::filesystem;
using keel::test::UpdateFlowFixture;

// A minimal package of application 1.0.0: three sub-packages on CDN 0, the first holding what the
// game needs to start; the remote configuration says resource version 10.
class MinimalFlowTest : public ::testing::Test, protected UpdateFlowFixture {
protected:
    MinimalFlowTest() {
        ShipPackage(10, {});
        ShipMinimalPackage({{"first", {{"codeconfig/start.txt", "start"}}},
                            {"second", {{"art/two.txt", "two"}}},
                            {"third", {{"art/three.txt", "three"}}}});
        PublishRemoteConfig(0, 10);
    }

    bool Logged(const std::string& line) { return world().log().Contains(line); }
    int Requests(const std::string& name) { return cdn().RequestCount(PatchPath(0, name)); }

    // The manager is there in every run; it fetches in the background only once it got the list.
    bool BackgroundDownloadIdle() {
        BackgroundDownloadManager* manager = BackgroundDownloadManager::GetInstance();
        std::int32_t count = 0;
        std::int64_t downloaded = 0;
        std::int64_t total = 0;
        float progress = 0.0f;
        if (manager) {
            manager->GetBatchBundleDownloadStatus(count, downloaded, total, progress);
        }
        return manager && count == 0 && !Logged("[BackgroundDownloadManager] 创建资源分包下载任务");
    }

    // Runs frames (real time for the downloads) until every sub-package's marker is there.
    bool RunUntilAllMarked() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadPersistent("second.exist") && ReadPersistent("third.exist")) {
                return true;
            }
            world().Frame(0.1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(MinimalFlowTest, FirstStartFetchesTheFirstSubPackageBeforeTheGameAndTheRestInTheBackground) {
    Start();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_TRUE(GameMain::GetInstance().m_IsMinimalBundlesPackage);
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对不通过 APK:1.0.0 Persistent:"));
    EXPECT_EQ(ReadPersistent("app.version"), "1.0.0");
    EXPECT_EQ(ReadPersistent("codeconfig/start.txt"), "start");
    EXPECT_TRUE(ReadPersistent("first.exist"));
    EXPECT_TRUE(Logged("[UpdateManager] 首包资源已解压缩，写入标记到" + (PersistentPath() / "first.exist").string()));
    ASSERT_NE(BackgroundDownloadManager::GetInstance(), nullptr);
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 创建资源分包下载任务 second"))
        << "the manager got the whole list";

    ASSERT_TRUE(RunUntilAllMarked()) << "the other sub-packages arrive while frames run";
    EXPECT_EQ(ReadPersistent("art/three.txt"), "three");
    EXPECT_EQ(Requests("first.7z"), 1) << "the manager skips the marked first sub-package";

    Start();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对已通过"));
    EXPECT_TRUE(Logged("[UpdateManager] 首资源包已下载过"));
    for (int frame = 0; frame < 20; ++frame) {
        world().Frame(0.1);
    }
    EXPECT_EQ(Requests("first.7z") + Requests("second.7z") + Requests("third.7z"), 3) << "nothing is fetched again";
}

TEST_F(MinimalFlowTest, AFailedFirstDownloadKeepsThePersistentPathForTheNextRun) {
    cdn().InjectFault(PatchPath(0, "first.7z"), {.status = 503, .times = 1});
    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_EQ(ReadPersistent("app.version"), "1.0.0") << "the stamp is written before any download";
    EXPECT_TRUE(BackgroundDownloadIdle());
    world().log().Clear();
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对已通过"));
    EXPECT_FALSE(Logged("[UpdateManager] 开始删除PersistentData")) << "the stamp matched: nothing was deleted";
    EXPECT_TRUE(ReadPersistent("first.exist"));
}

TEST_F(MinimalFlowTest, ASubPackageThatFailsTwiceIsFetchedAgainUntilItArrives) {
    cdn().InjectFault(PatchPath(0, "third.7z"), {.status = 500, .times = 2});
    Start();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted());
    ASSERT_TRUE(RunUntilAllMarked());
    EXPECT_EQ(Requests("third.7z"), 3);
    EXPECT_EQ(ReadPersistent("art/three.txt"), "three");
}

TEST_F(MinimalFlowTest, AFirstSubPackageThatDoesNotUnpackGetsNoMarker) {
    PublishRawPatch(0, "first.7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4, 1, 2, 3});
    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_FALSE(ReadPersistent("first.exist")) << "an incomplete first sub-package is fetched again next time";
    EXPECT_FALSE(GameStarted());
    EXPECT_TRUE(BackgroundDownloadIdle());
}

}  // namespace
