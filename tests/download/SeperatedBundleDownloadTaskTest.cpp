#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DownloadFixture.h"
#include "platform/core/LogType.h"

namespace {

namespace fs = std::filesystem;
using keel::test::DownloadFixture;

class SeperatedBundleDownloadTaskTest : public ::testing::Test, protected DownloadFixture {
protected:
    SeperatedBundleDownloadTaskTest() { manager().Init({}); }

    long Count(std::string_view text) {
        long count = 0;
        for (const auto& entry : world().log().Entries()) {
            count += entry.line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

std::string Name(int index) {
    return "b" + std::to_string(index) + ".ab";
}

TEST_F(SeperatedBundleDownloadTaskTest, AtMostSixRunAndWaitingOnesStartAsPlacesFreeUp) {
    // b1, b7 and b8 come at once; b2 to b6 take twenty frames, so they hold five places throughout.
    for (int i = 1; i <= 8; ++i) {
        const bool slow = i >= 2 && i <= 6;
        net().Serve(Url(Name(i)), {.body = "bundle " + std::to_string(i), .frames = slow ? 20 : 0});
    }
    for (int i = 1; i <= 8; ++i) {
        manager().CreateSeperatedBundleDownloadTask(Name(i));
    }
    EXPECT_EQ(Count("开始下载单独资源"), 0);
    world().Frame(0.1);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(Logged("[BackgroundDownloadManager] 开始下载单独资源 " + Name(i))) << i;
    }
    EXPECT_EQ(Count("开始下载单独资源"), 6);

    ASSERT_TRUE(StepUntil([&] {
        EXPECT_LE(Count("开始下载单独资源") - Count("保存单独资源完毕"), 6);
        return Count("保存单独资源完毕") == 8;
    })) << DumpLog();
    EXPECT_LT(LogIndex("保存单独资源完毕 b1.ab"), LogIndex("开始下载单独资源 b7.ab"));
    EXPECT_LT(LogIndex("开始下载单独资源 b7.ab"), LogIndex("保存单独资源完毕 b7.ab"));
    EXPECT_LT(LogIndex("保存单独资源完毕 b7.ab"), LogIndex("开始下载单独资源 b8.ab"));
    EXPECT_LT(LogIndex("开始下载单独资源 b8.ab"), LogIndex("保存单独资源完毕 b2.ab"));
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(ReadPersistent(Name(i)), "bundle " + std::to_string(i));
        EXPECT_TRUE(manager().IsSeperatedBundleDownloadTaskCompleted(Name(i)));
    }
}

TEST_F(SeperatedBundleDownloadTaskTest, OneTaskPerNameAtATimeAndARepeatedRequestKeepsTheFileOnDisk) {
    Publish("ui/a.ab", "first");
    EXPECT_TRUE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    manager().CreateSeperatedBundleDownloadTask("ui/a.ab");
    EXPECT_FALSE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    world().Frame(0.1);
    manager().CreateSeperatedBundleDownloadTask("ui/a.ab");
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"); }));
    EXPECT_EQ(ReadPersistent("ui/a.ab"), "first");
    EXPECT_NE(LogIndex("[BackgroundDownloadManager] 下载单独资源完毕 ui/a.ab, 耗时"), -1);
    world().Frames(2, 0.1);  // the finished task is cleared
    EXPECT_TRUE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    EXPECT_EQ(Requests("ui/a.ab"), 1);

    Publish("ui/a.ab", "second");
    manager().CreateSeperatedBundleDownloadTask("ui/a.ab");
    EXPECT_FALSE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"); }));
    EXPECT_EQ(Requests("ui/a.ab"), 2);
    EXPECT_EQ(Count("[BackgroundDownloadManager] 保存单独资源完毕 ui/a.ab"), 2);
    EXPECT_EQ(ReadPersistent("ui/a.ab"), "first");
}

TEST_F(SeperatedBundleDownloadTaskTest, AFailedDownloadIsLoggedAndRetriedWithANewRequest) {
    Publish("a.ab", "a");
    net().Queue(Url("a.ab"), {.status = 404});
    manager().CreateSeperatedBundleDownloadTask("a.ab");
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("a.ab"); }))
        << DumpLog();
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 下载单独资源遇到错误 a.ab HTTP/1.1 404")) << DumpLog();
    EXPECT_TRUE(Logged(Url("a.ab")));
    EXPECT_EQ(Requests("a.ab"), 2);
    EXPECT_EQ(ReadPersistent("a.ab"), "a");
}

// A failed write is logged and still finishes the task: downloading again would not mend a full disk.
TEST_F(SeperatedBundleDownloadTaskTest, AFailedWriteIsLoggedAndFinishesTheTask) {
    Publish("blocked/a.ab", "a");
    std::ofstream(persistent() / "blocked") << "a file where the folder must go";
    manager().CreateSeperatedBundleDownloadTask("blocked/a.ab");
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("blocked/a.ab"); }));
    EXPECT_EQ(world().log().Count(engine::LogType::Exception), 1u) << DumpLog();
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 保存单独资源完毕 blocked/a.ab"));
    EXPECT_EQ(Requests("blocked/a.ab"), 1);
}

TEST_F(SeperatedBundleDownloadTaskTest, NamesThatLeaveThePersistentPathAreRefused) {
    for (const std::string name : {"../evil.ab", "/etc/evil.ab", "a/../../evil.ab", "a\\..\\evil.ab", ""}) {
        manager().CreateSeperatedBundleDownloadTask(name);
        EXPECT_TRUE(Logged("[BackgroundDownloadManager] 资源名不安全，不下载 " + name)) << name;
        EXPECT_TRUE(manager().IsSeperatedBundleDownloadTaskCompleted(name)) << name;
    }
    world().Frames(3, 0.1);
    EXPECT_FALSE(Logged("开始下载单独资源"));
}

}  // namespace
