/*
 * Runs the start of a game whose package leaves its resources to be downloaded as three
 * sub-packages. The first is fetched and unpacked before the game starts, and the others follow in
 * the background while frames run. A marker file such as "first.exist" records an unpacked
 * sub-package, and "app.version" records which application the persistent files belong to; a later
 * start reads both to avoid repeating work. The tests queue bad answers for single archives, let
 * the flow settle into a started game or a dialog, and then check files, log lines and request
 * counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    // The shipped package and the remote configuration both say version 10, so the sub-packages
    // are what is left to fetch.
    MinimalFlowTest() {
        ShipPackage(10, {});
        ShipMinimalPackage({{"first", {{"codeconfig/start.txt", "start"}}},
                            {"second", {{"art/two.txt", "two"}}},
                            {"third", {{"art/three.txt", "three"}}}});
        PublishRemoteConfig(0, 10);
    }

    bool Logged(const std::string& line) { return world().log().Contains(line); }
    // Counts refused and failed answers as well as good ones, over all runs of a test.
    int Requests(const std::string& name) { return RequestCount(PatchPath(0, name)); }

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
        // A count of 0 alone could also mean that the downloads have finished, so the log must
        // also show that no task was created. Call this before clearing the log.
        return manager && count == 0 && !Logged("[BackgroundDownloadManager] 创建资源分包下载任务");
    }

    // Runs frames, at most a minute of game time, until every sub-package's marker is there.
    bool RunUntilAllMarked() {
        // 600 frames in a minute make 0.1 s a frame. The first marker is not waited for, since it
        // is written before the game starts.
        for (int frame = 0; frame < 600; ++frame) {
            if (ReadPersistent("second.exist") && ReadPersistent("third.exist")) {
                return true;
            }
            Step();
        }
        return false;
    }
};

// The first run finds no version stamp, so nothing follows "Persistent:" in the log line. It
// writes the stamp, fetches the first sub-package and starts the game.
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

    // The second run finds the files of the first, so the stamp matches and the marker stands in
    // for the download.
    Start();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted());
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对已通过"));
    EXPECT_TRUE(Logged("[UpdateManager] 首资源包已下载过"));
    // Gives the background manager frames in which it could ask for something. The total of 3 is
    // one request for each archive over both runs.
    RunFrames(20);
    EXPECT_EQ(Requests("first.7z") + Requests("second.7z") + Requests("third.7z"), 3) << "nothing is fetched again";
}

// The stamp is written before the download, so a failure leaves it in place. The retry then takes
// the files for its own instead of deleting them.
TEST_F(MinimalFlowTest, AFailedFirstDownloadKeepsThePersistentPathForTheNextRun) {
    net().Queue(Url(PatchPath(0, "first.7z")), {.status = 503});
    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_EQ(ReadPersistent("app.version"), "1.0.0") << "the stamp is written before any download";
    EXPECT_TRUE(BackgroundDownloadIdle());
    // The checks below are about the retry alone; lines of the first attempt, where the stamp did
    // not match yet, must not count.
    world().log().Clear();
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_TRUE(Logged("[UpdateManager] AppVersion比对已通过"));
    EXPECT_FALSE(Logged("[UpdateManager] 开始删除PersistentData")) << "the stamp matched: nothing was deleted";
    EXPECT_TRUE(ReadPersistent("first.exist"));
}

// The game starts although the third archive fails, since only the first is needed for that. Two
// answers of 500 and one good one make the 3 requests.
TEST_F(MinimalFlowTest, ASubPackageThatFailsTwiceIsFetchedAgainUntilItArrives) {
    net().Queue(Url(PatchPath(0, "third.7z")), {.status = 500}, 2);
    Start();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted());
    ASSERT_TRUE(RunUntilAllMarked());
    EXPECT_EQ(Requests("third.7z"), 3);
    EXPECT_EQ(ReadPersistent("art/three.txt"), "three");
}

// The archive arrives, and the list in this package has no digests, so the failure shows only on
// unpacking. The marker must come after a successful unpack, or the next start would skip the
// missing files.
TEST_F(MinimalFlowTest, AFirstSubPackageThatDoesNotUnpackGetsNoMarker) {
    PublishRawPatch(0, "first.7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4, 1, 2, 3});
    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_FALSE(ReadPersistent("first.exist")) << "an incomplete first sub-package is fetched again next time";
    EXPECT_FALSE(GameStarted());
    EXPECT_TRUE(BackgroundDownloadIdle());
}

// The same package with the archives' digests in its list.
class MinimalFlowDigestTest : public MinimalFlowTest {
protected:
    // The base constructor has already shipped the list without digests. Shipping the same
    // sub-packages again with true puts the digests in, and the remote configuration stays as the
    // base published it.
    MinimalFlowDigestTest() {
        ShipMinimalPackage({{"first", {{"codeconfig/start.txt", "start"}}},
                            {"second", {{"art/two.txt", "two"}}},
                            {"third", {{"art/three.txt", "three"}}}},
                           true);
    }
};

// The answer differs from the archive only in its body, so the digest has to catch it before any
// file is written.
TEST_F(MinimalFlowDigestTest, AFirstSubPackageNotMatchingItsDigestIsNotUnpackedNorMarked) {
    net().Queue(Url(PatchPath(0, "first.7z")), {.body = "not the archive"});
    Start();
    RunUntilSettled();
    ASSERT_TRUE(DialogText());
    EXPECT_TRUE(Logged("SHA-256 mismatch"));
    EXPECT_FALSE(ReadPersistent("first.exist"));
    EXPECT_FALSE(ReadPersistent("codeconfig/start.txt"));
    EXPECT_TRUE(BackgroundDownloadIdle());

    // The one queued answer is used up, so the retry gets the published archive, which matches its
    // digest.
    ConfirmDialog();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted()) << DialogText().value_or("");
    EXPECT_EQ(ReadPersistent("codeconfig/start.txt"), "start");
}

// Both wrong bodies are refused in the background without stopping the game, and the third request
// brings the real archive: 2 + 1 = 3.
TEST_F(MinimalFlowDigestTest, ABackgroundSubPackageNotMatchingItsDigestIsFetchedAgain) {
    net().Queue(Url(PatchPath(0, "third.7z")), {.body = "not the archive"}, 2);
    Start();
    RunUntilSettled();
    ASSERT_TRUE(GameStarted());
    ASSERT_TRUE(RunUntilAllMarked());
    EXPECT_EQ(Requests("third.7z"), 3);
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 资源分包校验失败，不解压 third"));
    EXPECT_FALSE(Logged("[BackgroundDownloadManager] 分包资源解压失败"))
        << "a refused download is not unpacked";
    EXPECT_EQ(ReadPersistent("art/three.txt"), "three");
}

}  // namespace
