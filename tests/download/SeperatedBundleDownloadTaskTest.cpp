/*
 * Drives the manager's downloads of single bundles through whole frames and judges them by the
 * log, the files on disk and the number of requests that reached the CDN. A request creates a
 * task, a later frame starts it, and the task reads as completed once its file has been saved. The
 * tests cover the limit of six running tasks, repeated requests, failed downloads and writes,
 * refused names and escaped addresses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DownloadFixture.h"
#include "platform/core/LogType.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using keel::test::DownloadFixture;
using keel::test::LoopbackCdn;

// gtest builds a new fixture object for each test, so the world and its log are set up afresh
// every time.
class SeperatedBundleDownloadTaskTest : public ::testing::Test, protected DownloadFixture {
protected:
    SeperatedBundleDownloadTaskTest() { manager().Init({}); }

    // Counts log entries, not occurrences: an entry that holds the text twice adds one.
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
    for (int i = 1; i <= 8; ++i) {
        Publish(Name(i), "bundle " + std::to_string(i));
    }
    // b1, b7 and b8 come at once; b2 to b6 take two seconds, so they hold five places throughout.
    for (int i = 2; i <= 6; ++i) {
        cdn().InjectFault("/" + Name(i), LoopbackCdn::Fault{.delay = 2000ms});
    }
    for (int i = 1; i <= 8; ++i) {
        manager().CreateSeperatedBundleDownloadTask(Name(i));
    }
    // Creating tasks starts nothing by itself; the starts are logged during the next frame, and
    // only six of the eight fit.
    EXPECT_EQ(Count("开始下载单独资源"), 0);
    world().Frame(0.1);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(Logged("[BackgroundDownloadManager] 开始下载单独资源 " + Name(i))) << i;
    }
    EXPECT_EQ(Count("开始下载单独资源"), 6);

    ASSERT_TRUE(StepUntil([&] {
        // Started minus saved is the number of tasks holding a place. The condition runs before
        // every frame, so the limit is checked throughout the run and not just at its end.
        EXPECT_LE(Count("开始下载单独资源") - Count("保存单独资源完毕"), 6);
        return Count("保存单独资源完毕") == 8;
    })) << DumpLog();
    // Follows the one free place: b1 is saved, b7 starts in its place and is saved, then b8
    // starts, all before the slow b2 is done. A place is therefore given back after the save, and
    // a waiting task needs just one free place, not the end of the first six.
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
    // A name that was never requested has no task and reads as completed, so completion alone does
    // not prove that a file is on disk.
    EXPECT_TRUE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    manager().CreateSeperatedBundleDownloadTask("ui/a.ab");
    EXPECT_FALSE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    world().Frame(0.1);
    // This request comes while the first task is still under way. It adds no second download,
    // which the request count of 1 below confirms.
    manager().CreateSeperatedBundleDownloadTask("ui/a.ab");
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"); }));
    EXPECT_EQ(ReadPersistent("ui/a.ab"), "first");
    EXPECT_NE(LogIndex("[BackgroundDownloadManager] 下载单独资源完毕 ui/a.ab, 耗时"), -1);
    world().Frames(2, 0.1);  // the finished task is cleared
    EXPECT_TRUE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    EXPECT_EQ(cdn().RequestCount("ui/a.ab"), 1);

    Publish("ui/a.ab", "second");
    // With the finished task cleared, the same name gets a new task and a second request. The file
    // from the first download stays, so the disk still holds "first" although the save is logged
    // twice.
    manager().CreateSeperatedBundleDownloadTask("ui/a.ab");
    EXPECT_FALSE(manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"));
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("ui/a.ab"); }));
    EXPECT_EQ(cdn().RequestCount("ui/a.ab"), 2);
    EXPECT_EQ(Count("[BackgroundDownloadManager] 保存单独资源完毕 ui/a.ab"), 2);
    EXPECT_EQ(ReadPersistent("ui/a.ab"), "first");
}

TEST_F(SeperatedBundleDownloadTaskTest, AFailedDownloadIsLoggedAndRetriedWithANewRequest) {
    Publish("a.ab", "a");
    // The fault answers one request, so the first try gets a 404 and the second gets the file. The
    // test asks the manager just once; the retry is the manager's own, hence two requests.
    cdn().InjectFault("/a.ab", LoopbackCdn::Fault{.status = 404, .times = 1});
    manager().CreateSeperatedBundleDownloadTask("a.ab");
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("a.ab"); }))
        << DumpLog();
    EXPECT_TRUE(Logged("[BackgroundDownloadManager] 下载单独资源遇到错误 a.ab HTTP/1.1 404")) << DumpLog();
    EXPECT_TRUE(Logged(cdn().Url("/a.ab")));
    EXPECT_EQ(cdn().RequestCount("a.ab"), 2);
    EXPECT_EQ(ReadPersistent("a.ab"), "a");
}

// A failed write is logged and leaves its task unfinished, so nobody waiting for the bundle goes on
// to a file that is not there. The manager does not start it again by itself (downloading again
// would not mend a full disk), nor does the task hold one of the six places; the next request for
// the name downloads and writes afresh.
TEST_F(SeperatedBundleDownloadTaskTest, AFailedWriteLeavesTheTaskUnfinishedUntilTheNextRequestTriesAgain) {
    // A regular file named "blocked" keeps a folder of that name from being created, so every
    // write below it fails while the downloads themselves succeed.
    std::ofstream(persistent() / "blocked") << "a file where the folder must go";
    for (int i = 1; i <= 6; ++i) {
        Publish("blocked/" + Name(i), "bundle " + std::to_string(i));
        manager().CreateSeperatedBundleDownloadTask("blocked/" + Name(i));
    }
    // One logged exception per bundle: at six, all the writes have failed.
    ASSERT_TRUE(StepUntil([&] { return world().log().Count(engine::LogType::Exception) == 6; })) << DumpLog();
    Publish("free.ab", "free");
    // Six failed tasks are as many as there are places. If they still held them, free.ab could
    // never start and the wait would run out of frames.
    manager().CreateSeperatedBundleDownloadTask("free.ab");
    ASSERT_TRUE(StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("free.ab"); }));
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(manager().IsSeperatedBundleDownloadTaskCompleted("blocked/" + Name(i))) << i;
        EXPECT_EQ(cdn().RequestCount("blocked/" + Name(i)), 1) << i;
    }
    EXPECT_FALSE(Logged("[BackgroundDownloadManager] 保存单独资源完毕 blocked/"));

    fs::remove(persistent() / "blocked");
    manager().CreateSeperatedBundleDownloadTask("blocked/" + Name(1));
    ASSERT_TRUE(
        StepUntil([&] { return manager().IsSeperatedBundleDownloadTaskCompleted("blocked/" + Name(1)); }));
    EXPECT_EQ(ReadPersistent("blocked/" + Name(1)), "bundle 1");
    EXPECT_EQ(cdn().RequestCount("blocked/" + Name(1)), 2);
    // The folder can be created now, but only b1 was asked for again, so b2 stays unfinished.
    EXPECT_FALSE(manager().IsSeperatedBundleDownloadTaskCompleted("blocked/" + Name(2)));
}

// A refused name never arrives, so it never reads as completed; asking again is not refused again.
TEST_F(SeperatedBundleDownloadTaskTest, NamesThatLeaveThePersistentPathAreRefusedOnceAndNeverComplete) {
    // Covers a climb out of the folder, an absolute path, a climb hidden behind a subfolder (one
    // level down, two up) and backslashes as separators.
    const std::vector<std::string> names = {"../evil.ab", "/etc/evil.ab", "a/../../evil.ab", "a\\..\\evil.ab",
                                            ""};
    for (const std::string& name : names) {
        manager().CreateSeperatedBundleDownloadTask(name);
        EXPECT_TRUE(Logged("[BackgroundDownloadManager] 资源名不安全，不下载 " + name)) << name;
        manager().CreateSeperatedBundleDownloadTask(name);
    }
    world().Frames(3, 0.1);
    // Five names asked for twice make ten requests but five log lines, one for each name.
    EXPECT_EQ(Count("资源名不安全，不下载"), static_cast<long>(names.size())) << DumpLog();
    for (const std::string& name : names) {
        EXPECT_FALSE(manager().IsSeperatedBundleDownloadTaskCompleted(name)) << name;
    }
    EXPECT_FALSE(Logged("开始下载单独资源"));
}

// The address escapes every character of a name that a URL path may not carry as it is; the slashes
// between the folders stay.
TEST_F(SeperatedBundleDownloadTaskTest, NamesWithCharactersAUrlMustEscapeAreFetched) {
    const std::vector<std::string> names = {"my bundles/a b.ab", "ui/a+b&c=d.ab", "100%.ab",
                                            "a#b?c.ab",          "资源/界面.ab",  "x_y-z.~1.ab"};
    for (const std::string& name : names) {
        Publish(name, "bundle " + name);
        manager().CreateSeperatedBundleDownloadTask(name);
    }
    const auto allCompleted = [&] {
        return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return manager().IsSeperatedBundleDownloadTaskCompleted(name);
        });
    };
    // Failed downloads are retried, so a wrongly escaped address could go on failing until the
    // frames run out. Stopping at the first logged error ends the wait early, and the next check
    // reports it.
    ASSERT_TRUE(StepUntil([&] { return allCompleted() || Logged("下载单独资源遇到错误"); })) << DumpLog();
    EXPECT_FALSE(Logged("下载单独资源遇到错误")) << DumpLog();
    for (const std::string& name : names) {
        // Escaping applies to the address alone; the file on disk keeps the name as it was
        // requested.
        EXPECT_EQ(ReadPersistent(name), "bundle " + name) << name;
        EXPECT_EQ(cdn().RequestCount(name), 1) << name;
    }
    // The space becomes %20, # becomes %23 and ? becomes %3F, while the slash, hyphen, underscore,
    // dot and tilde stay as they are.
    EXPECT_TRUE(Logged(cdn().Url("/my%20bundles/a%20b.ab"))) << DumpLog();
    EXPECT_TRUE(Logged(cdn().Url("/a%23b%3Fc.ab"))) << DumpLog();
    EXPECT_TRUE(Logged(cdn().Url("/x_y-z.~1.ab"))) << DumpLog();
}

}  // namespace
