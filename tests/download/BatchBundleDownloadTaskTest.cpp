#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DownloadFixture.h"
#include "platform/core/Task.h"
#include "platform/core/TaskPool.h"
#include "platform/files/FreeSpace.h"
#include "support/SevenZipBuilder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::DownloadFixture;
using keel::test::SevenZipBuilder;
using keel::test::TableWebFetcher;
using PatchCommon::MinimalBundleInfo;
using PatchCommon::MinimalBundles;

struct Status {
    std::int32_t count = -1;
    std::int64_t downloaded = -1;
    std::int64_t total = -1;
    float progress = -1.0f;
    bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Status& status) {
    return out << "{" << status.count << ", " << status.downloaded << ", " << status.total << ", "
               << status.progress << "}";
}

class BatchBundleDownloadTaskTest : public ::testing::Test, protected DownloadFixture {
protected:
    Status QueryStatus() {
        Status status;
        manager().GetBatchBundleDownloadStatus(status.count, status.downloaded, status.total,
                                               status.progress);
        return status;
    }

    bool Marked(const std::string& name) const { return fs::exists(persistent() / (name + ".exist")); }

    // base is shipped with its marker; pkg2 and pkg3 are on the CDN.
    MinimalBundles ThreeSubPackages() {
        WriteMarker("base");
        Publish("pkg2.7z",
                SevenZipBuilder().Add("res/two.txt", "two").Add("res/shared.txt", "from pkg2").Build());
        Publish("pkg3.7z",
                SevenZipBuilder().Add("res/three.txt", "three").Add("res/shared.txt", "from pkg3").Build());
        return MinimalBundles{{{"base", 100}, {"pkg2", 2000}, {"pkg3", 3000}}};
    }
};

TEST_F(BatchBundleDownloadTaskTest, BeforeInitNothingIsQueuedAndTheStatusIsZero) {
    EXPECT_EQ(BackgroundDownloadManager::GetInstance(), &manager());
    EXPECT_EQ(&BackgroundDownloadManager::CreateInstance(world().world()), &manager());
    EXPECT_EQ(QueryStatus(), (Status{0, 0, 0, 0.0f}));
    manager().CreateSeperatedBundleDownloadTask("a.ab");
    EXPECT_TRUE(manager().IsSeperatedBundleDownloadTaskCompleted("a.ab"));
    world().Frames(5, 0.1);
    EXPECT_EQ(Requests("a.ab"), 0);
}

TEST_F(BatchBundleDownloadTaskTest, EverySubPackageMarkedQueuesNothing) {
    WriteMarker("base");
    WriteMarker("pkg2");
    manager().Init(MinimalBundles{{{"base", 100}, {"pkg2", 2000}}});
    EXPECT_EQ(QueryStatus(), (Status{0, 0, 0, 0.0f}));
    world().Frames(5, 0.1);
    EXPECT_EQ(Requests("base.7z") + Requests("pkg2.7z"), 0);
    EXPECT_FALSE(Logged("创建资源分包下载任务"));
}

TEST_F(BatchBundleDownloadTaskTest, SubPackagesAreFetchedOneAtATimeInListOrder) {
    manager().Init(ThreeSubPackages());
    // The first unmarked sub-package starts inside Init; the one behind it waits.
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 开始下载资源分包 pkg2"));
    EXPECT_FALSE(Logged("开始下载资源分包 pkg3"));
    EXPECT_EQ(QueryStatus().count, 2);
    EXPECT_EQ(QueryStatus().total, 2000);

    ASSERT_TRUE(StepUntil([&] { return Marked("pkg3"); })) << DumpLog();
    EXPECT_TRUE(Marked("pkg2"));
    EXPECT_EQ(ReadPersistent("res/two.txt"), "two");
    EXPECT_EQ(ReadPersistent("res/three.txt"), "three");
    // An existing file is never overwritten by a later sub-package.
    EXPECT_EQ(ReadPersistent("res/shared.txt"), "from pkg2");
    EXPECT_EQ(Requests("base.7z"), 0);
    EXPECT_EQ(Requests("pkg2.7z"), 1);
    EXPECT_EQ(Requests("pkg3.7z"), 1);
    EXPECT_LT(LogIndex("创建资源分包下载任务 pkg2"), LogIndex("创建资源分包下载任务 pkg3"));
    EXPECT_LT(LogIndex("分包资源pkg2解压缩耗时"), LogIndex("开始下载资源分包 pkg3"));
    EXPECT_NE(LogIndex("[BackgroundDownloadManager] 下载资源分包完毕 pkg2, 耗时"), -1);

    ASSERT_TRUE(StepUntil([&] { return QueryStatus().count == 0; }));
    EXPECT_EQ(QueryStatus(), (Status{0, 0, 0, 0.0f}));
}

struct DownloadFault {
    std::string name;
    TableWebFetcher::Answer fault;
    std::string logged;
    friend void PrintTo(const DownloadFault& fault, std::ostream* out) { *out << fault.name; }
};

class BatchBundleDownloadFaultTest : public BatchBundleDownloadTaskTest,
                                     public ::testing::WithParamInterface<DownloadFault> {};

TEST_P(BatchBundleDownloadFaultTest, AFailedDownloadIsLoggedStoppedAndRetriedAtTheNextCheck) {
    const MinimalBundles bundles = ThreeSubPackages();
    net().Queue(Url("pkg2.7z"), GetParam().fault, 2);
    manager().Init(bundles);

    // The frame in which the failure is seen leaves the task waiting: zero sizes until the next
    // check starts it again.
    ASSERT_TRUE(StepUntil([&] { return Logged("下载资源分包遇到错误"); }, 0.05)) << DumpLog();
    EXPECT_EQ(QueryStatus(), (Status{2, 0, 0, 0.0f}));
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 下载资源分包遇到错误 pkg2 " + GetParam().logged))
        << DumpLog();

    ASSERT_TRUE(StepUntil([&] { return Marked("pkg3"); })) << DumpLog();
    EXPECT_EQ(Requests("pkg2.7z"), 3);
    EXPECT_EQ(ReadPersistent("res/two.txt"), "two");
}

INSTANTIATE_TEST_SUITE_P(Faults, BatchBundleDownloadFaultTest,
                         ::testing::Values(DownloadFault{"HttpStatus", {.status = 500}, "HTTP/1.1 500"},
                                           DownloadFault{
                                               "DroppedConnection",
                                               {.failure = "Recv failure: Connection reset by peer"},
                                               "Recv failure"}),
                         [](const auto& info) { return info.param.name; });

struct BrokenArchive {
    std::string name;
    std::vector<std::uint8_t> bytes;
    friend void PrintTo(const BrokenArchive& archive, std::ostream* out) { *out << archive.name; }
};

class BatchBundleUnpackFailureTest : public BatchBundleDownloadTaskTest,
                                     public ::testing::WithParamInterface<BrokenArchive> {};

// A sub-package whose unpacking failed gets no marker and is not finished, so it is fetched again
// instead of staying incomplete for good; nothing of it is written, outside the persistent path
// least of all.
TEST_P(BatchBundleUnpackFailureTest, AFailedUnpackingLeavesNoMarkerAndIsFetchedAgain) {
    WriteMarker("base");
    Publish("pkg2.7z", GetParam().bytes);
    manager().Init(MinimalBundles{{{"base", 100}, {"pkg2", 2000}}});

    ASSERT_TRUE(StepUntil([&] { return Requests("pkg2.7z") >= 2; })) << DumpLog();
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 分包资源解压失败 pkg2 ")) << DumpLog();
    EXPECT_FALSE(Marked("pkg2"));
    EXPECT_EQ(QueryStatus().count, 1);
    EXPECT_FALSE(fs::exists(persistent() / "res/good.txt"));
    EXPECT_FALSE(fs::exists(persistent().parent_path().parent_path() / "evil.txt"));

    Publish("pkg2.7z", SevenZipBuilder().Add("res/good.txt", "good").Build());
    ASSERT_TRUE(StepUntil([&] { return Marked("pkg2"); })) << DumpLog();
    EXPECT_EQ(ReadPersistent("res/good.txt"), "good");
    EXPECT_EQ(QueryStatus().count, 1);  // finished, cleared at the next check
    ASSERT_TRUE(StepUntil([&] { return QueryStatus().count == 0; }));
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes) {
    bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Archives, BatchBundleUnpackFailureTest,
    ::testing::Values(
        BrokenArchive{"NotAnArchive", {'n', 'o', 't', ' ', '7', 'z'}},
        BrokenArchive{"Truncated",
                      Truncated(SevenZipBuilder().Add("res/good.txt", std::string(100000, 'g')).Build())},
        BrokenArchive{"EntryOutsideThePersistentPath",
                      SevenZipBuilder().Add("res/good.txt", "good").Add("../../evil.txt", "evil").Build()}),
    [](const auto& info) { return info.param.name; });

// An archive that cannot unpack is not downloaded for ever: after a few attempts it is given up
// for this run, without its marker, and the sub-packages behind it go on. The status keeps
// counting it, so the game never takes a given-up sub-package for a downloaded one.
TEST_F(BatchBundleDownloadTaskTest, AnArchiveThatNeverUnpacksIsGivenUpForTheRunAndTheRestGoOn) {
    const MinimalBundles bundles = ThreeSubPackages();
    Publish("pkg2.7z", {'n', 'o', 't', ' ', '7', 'z'});
    manager().Init(bundles);

    ASSERT_TRUE(StepUntil([&] { return Marked("pkg3"); })) << DumpLog();
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 分包资源解压失败3次，本次运行不再下载 pkg2"))
        << DumpLog();
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 资源分包本次运行已放弃，仍计为未完成 pkg2")) << DumpLog();
    EXPECT_FALSE(Marked("pkg2"));
    world().Frames(10, 0.1);
    EXPECT_EQ(Requests("pkg2.7z"), BatchBundleDownloadTask::kUnpackAttemptsPerRun);
    EXPECT_EQ(QueryStatus(), (Status{1, 0, 0, 0.0f}));
}

// A write that fails in the middle of an archive: a file stands where a folder must go.
TEST_F(BatchBundleDownloadTaskTest, AFailedWriteLeavesNoMarkerAndNoFileOfTheArchive) {
    WriteMarker("base");
    std::ofstream(persistent() / "sub") << "in the way";
    Publish("pkg2.7z", SevenZipBuilder().Add("a.txt", "a").Add("sub/b.txt", "b").Add("c.txt", "c").Build());
    manager().Init(MinimalBundles{{{"base", 100}, {"pkg2", 2000}}});

    ASSERT_TRUE(StepUntil([&] { return Logged("分包资源解压失败 pkg2"); })) << DumpLog();
    EXPECT_FALSE(Marked("pkg2"));
    EXPECT_FALSE(fs::exists(persistent() / "a.txt"));
    EXPECT_FALSE(fs::exists(persistent() / "c.txt"));

    fs::remove(persistent() / "sub");
    ASSERT_TRUE(StepUntil([&] { return Marked("pkg2"); })) << DumpLog();
    EXPECT_EQ(ReadPersistent("a.txt") + ReadPersistent("sub/b.txt") + ReadPersistent("c.txt"), "abc");
}

// A name that would leave the persistent path is never downloaded, so it stays counted as not
// downloaded: the game never takes it for there.
TEST_F(BatchBundleDownloadTaskTest, AnUnsafeSubPackageNameIsRefusedAndCountedAsNotDownloaded) {
    manager().Init(MinimalBundles{{{"../outside", 10}, {"", 10}}});
    EXPECT_EQ(QueryStatus().count, 2);
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 资源名不安全，不下载 ../outside"));
    world().Frames(3, 0.1);
    EXPECT_EQ(Requests("outside.7z") + Requests(".7z"), 0);
}

// While the unpacking waits for a worker, the status shows the sub-package with the bytes last
// sampled during its download and no progress; once unpacked, all of it.
TEST_F(BatchBundleDownloadTaskTest, StatusDuringUnpackingReportsTheSampledBytesUntilTheEntriesAreDone) {
    WriteMarker("base");
    const std::vector<std::uint8_t> archive = SevenZipBuilder()
                                                  .Add("res/a.txt", "a")
                                                  .Add("res/b.txt", "b")
                                                  .Add("res/c.txt", "c")
                                                  .Add("res/d.txt", "d")
                                                  .Build();
    Publish("pkg2.7z", archive);

    // Every worker of the pool is held, so the unpacking cannot begin until the latch opens.
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency()) * 2;
    std::latch release(1);
    std::vector<engine::Task<void>> blockers;
    for (unsigned i = 0; i < workers; ++i) {
        blockers.push_back(engine::Task<void>::Run([&release] { release.wait(); }));
    }
    manager().Init(MinimalBundles{{{"base", 100}, {"pkg2", 1048576}}});
    ASSERT_TRUE(StepFramesUntil([&] { return Logged("下载资源分包完毕 pkg2"); })) << DumpLog();
    world().Frames(5, 0.1);
    const Status unpacking = QueryStatus();
    EXPECT_EQ(unpacking.count, 1);
    EXPECT_EQ(unpacking.total, 1048576);
    EXPECT_LE(unpacking.downloaded, static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(unpacking.progress, 0.0f);
    EXPECT_FALSE(Marked("pkg2"));

    release.count_down();
    for (const auto& blocker : blockers) {
        blocker.Wait();
    }
    ASSERT_TRUE(StepUntil([&] { return Marked("pkg2"); })) << DumpLog();
    EXPECT_EQ(QueryStatus().progress, 1.0f);
}

// The manager goes away (its object destroyed, the world torn down) while a sub-package unpacks on
// a worker: the unpacking is stopped, nothing of it is placed, and a later manager fetches it whole.
TEST_F(BatchBundleDownloadTaskTest, DestroyingTheManagerMidUnpackStopsTheUnpackingAndTheNextRunFinishesIt) {
    WriteMarker("base");
    SevenZipBuilder builder;
    for (int index = 0; index < 400; ++index) {
        builder.Add("big/" + std::to_string(index) + ".bin",
                    std::string(1 << 16, static_cast<char>('a' + index % 26)));
    }
    Publish("pkg2.7z", builder.Build());
    const MinimalBundles bundles{{{"base", 100}, {"pkg2", 2000}}};
    manager().Init(bundles);
    ASSERT_TRUE(StepFramesUntil([&] { return Logged("下载资源分包完毕 pkg2"); })) << DumpLog();

    world().world().Destroy(manager().GetSceneObject());
    world().Frames(1, 0.1);
    engine::TaskPool::Instance().WaitAll();
    EXPECT_EQ(BackgroundDownloadManager::GetInstance(), nullptr);
    EXPECT_FALSE(Marked("pkg2"));
    EXPECT_FALSE(fs::exists(persistent() / "big")) << "a stopped unpacking places no file";

    BackgroundDownloadManager::CreateInstance(world().world()).Init(bundles);
    ASSERT_TRUE(StepUntil([&] { return Marked("pkg2"); })) << DumpLog();
    EXPECT_EQ(ReadPersistent("big/399.bin"), std::string(1 << 16, static_cast<char>('a' + 399 % 26)));
}

TEST_F(BatchBundleDownloadTaskTest, ASubPackageListedLargerThanTheFreeSpaceIsNotDownloadedAndGivenUp) {
    const MinimalBundles bundles = ThreeSubPackages();
    const engine::FreeSpace::ScopedQuery tight([](const fs::path&) -> engine::Outcome<std::uint64_t> {
        return engine::FreeSpace::kMarginBytes + 2500;
    });
    manager().Init(bundles);

    ASSERT_TRUE(StepUntil([&] { return Marked("pkg2"); })) << DumpLog();
    world().Frames(10, 0.1);
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 存储空间不足，不下载资源分包 pkg3：还需500字节"))
        << DumpLog();
    EXPECT_EQ(Requests("pkg3.7z"), 0);
    EXPECT_FALSE(Marked("pkg3"));
    EXPECT_EQ(QueryStatus(), (Status{1, 0, 0, 0.0f})) << "given up for the run, still counted as not downloaded";
}

// A sub-package may be no larger than the list says (and a small allowance): one served larger
// fails like a broken download, nothing of it is written, and it is fetched again at the next check.
TEST_F(BatchBundleDownloadTaskTest, ASubPackageLargerThanListedFailsAtItsCap) {
    WriteMarker("base");
    Publish("pkg2.7z",
            SevenZipBuilder().Add("res/big.bin", keel::test::IncompressibleBytes(100 * 1024)).Build());
    manager().Init(MinimalBundles{{{"base", 100}, {"pkg2", 2000}}});

    ASSERT_TRUE(StepUntil([&] { return Requests("pkg2.7z") >= 2; })) << DumpLog();
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 下载资源分包遇到错误 pkg2 announced")) << DumpLog();
    EXPECT_FALSE(Marked("pkg2"));
    EXPECT_FALSE(fs::exists(persistent() / "res/big.bin"));
}

TEST_F(BatchBundleDownloadTaskTest, ASecondInitIsIgnored) {
    const MinimalBundles bundles = ThreeSubPackages();
    manager().Init(bundles);
    manager().Init(bundles);
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] Init called again; ignored"));
    ASSERT_TRUE(StepUntil([&] { return Marked("pkg3"); })) << DumpLog();
    EXPECT_EQ(Requests("pkg2.7z"), 1);
    EXPECT_EQ(Requests("pkg3.7z"), 1);
}

// A sub-package name reaches the CDN as that name: each path segment percent-encoded.
TEST_F(BatchBundleDownloadTaskTest, ASubPackageNameThatAUrlMustEscapeIsFetched) {
    WriteMarker("base");
    Publish("my%20pkg%2B1.7z", SevenZipBuilder().Add("res/spaced.txt", "spaced").Build());
    manager().Init(MinimalBundles{{{"base", 100}, {"my pkg+1", 2000}}});

    ASSERT_TRUE(StepUntil([&] { return Marked("my pkg+1") && QueryStatus().count == 0; })) << DumpLog();
    EXPECT_EQ(ReadPersistent("res/spaced.txt"), "spaced");
    EXPECT_EQ(Requests("my%20pkg%2B1.7z"), 1);
}

}  // namespace
