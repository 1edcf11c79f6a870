/*
 * Checks how the store gets bundles from disk and over HTTP, and what it does when a read goes
 * wrong. Gets by list name use the file in the writable folder and fall back to a download from
 * the CDN, while gets by full address read from a route of the loopback server. Routes and
 * injected faults decide how a read ends, and the server's request counts together with the log
 * lines show how often the store tried.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "platform/assets/TextAsset.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using keel::test::LoopbackCdn;
using keel::test::StoreFixture;

std::vector<std::uint8_t> ReadFile(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), {}};
}

class StoreFetchTest : public ::testing::Test, protected StoreFixture {
protected:
    std::shared_ptr<BundleStoreRequest> GetAndWait(const std::string& name, bool fullPath = false) {
        auto request = store().GetAsync(name, fullPath);
        EXPECT_TRUE(StepUntil([&] { return request->IsDone(); })) << name << DumpLog();
        return request;
    }
};

TEST_F(StoreFetchTest, ABundleOnDiskIsReadAndAMissingOneArrivesAsASingleBundle) {
    // Without Init the store treats the package as full and would fail the missing bundle at once
    // instead of downloading it.
    manager().Init({});
    WriteList({{"ondisk.jpg", {}}, {"ui/remote.jpg", {}}});
    WriteWritable("ondisk.jpg", MakeBundle("ondisk.jpg"));
    PublishOnCdn("ui/remote.jpg", MakeBundle("ui/remote.jpg"));
    ASSERT_TRUE(Initialise());

    const auto onDisk = GetAndWait("ondisk.jpg");
    const auto remote = GetAndWait("ui/remote.jpg");
    ASSERT_TRUE(onDisk->GetBundle());
    ASSERT_TRUE(remote->GetBundle());
    EXPECT_EQ(remote->GetBundle()->LoadAsset<engine::TextAsset>("id")->Text(), "ui/remote.jpg");
    EXPECT_EQ(cdn().RequestCount("/codeconfig/ondisk.jpg"), 0);
    EXPECT_EQ(cdn().RequestCount("/codeconfig/ui/remote.jpg"), 1);
    EXPECT_EQ(ReadFile(Writable("ui/remote.jpg")), MakeBundle("ui/remote.jpg"));
}

// A single bundle whose write failed stays unfinished; the fetch asks for it again every second.
TEST_F(StoreFetchTest, AFailedSingleBundleWriteIsAskedForAgain) {
    manager().Init({});
    WriteList({{"ui/remote.jpg", {}}});
    PublishOnCdn("ui/remote.jpg", MakeBundle("ui/remote.jpg"));
    ASSERT_TRUE(Initialise());
    // A file where the bundle's folder must go makes every write fail.
    WriteWritable("ui", {'x'});
    const auto request = store().GetAsync("ui/remote.jpg", false);
    // The second request shows that the failed write led to another download; the get stays open
    // meanwhile.
    ASSERT_TRUE(StepUntil([&] { return cdn().RequestCount("/codeconfig/ui/remote.jpg") == 2; })) << DumpLog();
    EXPECT_FALSE(request->IsDone());
    // With the blocking file gone, the next attempt can create the folder ui and finish.
    fs::remove(Writable("ui"));
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); })) << DumpLog();
    EXPECT_TRUE(request->GetBundle());
    EXPECT_EQ(ReadFile(Writable("ui/remote.jpg")), MakeBundle("ui/remote.jpg"));
}

// A broken file in the writable folder, and a download whose MD5 is not the list's, is removed and
// downloaded again, three times at most.
TEST_F(StoreFetchTest, ABrokenBundleIsFetchedAgainABoundedNumberOfTimes) {
    struct Case {
        const char* label;
        bool brokenOnDisk;
        std::vector<std::uint8_t> onCdn;
        int downloads;
        bool fails;
    };
    // A broken file costs one download to replace it. When the CDN itself serves bytes with the
    // wrong hash, the first download is followed by three more, 1 + 3 = 4, and then the get fails.
    const std::vector<Case> cases{
        {"broken on disk, good on the CDN", true, MakeBundle("a.jpg"), 1, false},
        {"the CDN serves other bytes", false, MakeBundle("other"), 4, true},
    };
    manager().Init({});
    WriteList({{"a.jpg", {}}});
    ASSERT_TRUE(Initialise());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "a.jpg";
        fs::remove(Writable(name));
        if (c.brokenOnDisk) {
            WriteWritable(name, {'n', 'o', 't', ' ', 'z', 'i', 'p'});
        }
        // Each case has a store of its own, because a bundle still active from the case before
        // would be handed out without a fetch.
        BundleStore fresh(world().world());
        fresh.SetBaseLocations({"unused", "file://" + Writable("").string(), Writable("").string()});
        fresh.SetSubFolder("codeconfig");
        std::optional<bool> ready;
        fresh.Initialise(kList, false, [&](bool success) { ready = success; });
        ASSERT_TRUE(StepUntil([&] { return ready.has_value(); }));
        PublishOnCdn(name, c.onCdn);
        // The server's count runs on across the cases, 1 after the first and 5 after the second,
        // so the check takes the difference.
        const int before = cdn().RequestCount("/codeconfig/a.jpg");
        const auto request = fresh.GetAsync(name, false);
        ASSERT_TRUE(StepUntil([&] { return request->IsDone(); })) << DumpLog();
        EXPECT_EQ(request->IsFailed(), c.fails);
        EXPECT_EQ(cdn().RequestCount("/codeconfig/a.jpg") - before, c.downloads);
        EXPECT_EQ(fs::exists(Writable(name)), !c.fails);
    }
}

TEST_F(StoreFetchTest, TenReadsRunAtOnceAndAFreedSlotStartsTheOldestWaitingOne) {
    WriteList({});
    ASSERT_TRUE(Initialise());
    std::vector<std::shared_ptr<BundleStoreRequest>> requests;
    for (int i = 1; i <= 12; ++i) {
        const std::string path = "/b" + std::to_string(i) + ".jpg";
        // Both temporary vectors live until the end of the statement, and MakeBundle gives the
        // same bytes for the same name, so pointer and size fit together.
        cdn().SetRoute(path, std::string(reinterpret_cast<const char*>(MakeBundle(path).data()),
                                         MakeBundle(path).size()));
        if (i <= 10) {
            // These fail for as long as the test runs, so only the slots they free let the others in.
            cdn().InjectFault(path, LoopbackCdn::Fault{.status = 500});
        }
        requests.push_back(store().GetAsync(cdn().Url(path), true));
    }
    // Of the 12 gets, 10 are running while b11 and b12 wait. No frame has run yet, so the slots
    // are taken inside GetAsync.
    EXPECT_EQ(store().Fetcher()->ActiveFetches(), 10);
    EXPECT_EQ(store().Fetcher()->WaitingFetches(), 2u);
    ASSERT_TRUE(StepUntil([&] { return requests[10]->IsDone() && requests[11]->IsDone(); })) << DumpLog();
    EXPECT_FALSE(requests[10]->IsFailed());
    EXPECT_FALSE(requests[11]->IsFailed());
    // b1 is still being retried: its slot is given up between tries without ending the request.
    EXPECT_FALSE(requests[0]->IsDone());
    EXPECT_LE(store().Fetcher()->ActiveFetches(), 10);
}

class StoreRetryTest : public StoreFetchTest, public ::testing::WithParamInterface<double> {};

// Failed reads are retried after 1.0 s of real time, also while the game is paused.
TEST_P(StoreRetryTest, AReadThatFailsThreeTimesSucceedsOnTheFourth) {
    WriteList({});
    ASSERT_TRUE(Initialise());
    world()->GetTime().SetTimeScale(GetParam());
    const std::vector<std::uint8_t> bundle = MakeBundle("r");
    cdn().SetRoute("/r.jpg", std::string(bundle.begin(), bundle.end()));
    cdn().InjectFault("/r.jpg", LoopbackCdn::Fault{.status = 503, .times = 3});
    const auto request = store().GetAsync(cdn().Url("/r.jpg"), true);
    // This log line marks the first failure. From there 9 frames of 0.1 s make 0.9 s, just short
    // of the 1.0 s wait, so the request count must still be 1.
    ASSERT_TRUE(StepUntil([&] { return Count("重试次数0") == 1; })) << DumpLog();
    world().Frames(9, 0.1);
    EXPECT_EQ(cdn().RequestCount("/r.jpg"), 1) << "no new read before 1.0 s";
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); })) << DumpLog();
    EXPECT_FALSE(request->IsFailed());
    EXPECT_EQ(cdn().RequestCount("/r.jpg"), 4);
    for (const char* retry : {"重试次数0", "重试次数1", "重试次数2"}) {
        EXPECT_EQ(Count(retry), 1) << retry;
    }
    // Retries are numbered from 0, so three failures log 0, 1 and 2, and a 3 would mean a fourth
    // failure.
    EXPECT_EQ(Count("重试次数3"), 0);
    EXPECT_EQ(Count("错误码:503"), 3);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, StoreRetryTest, ::testing::Values(1.0, 0.0));

TEST_F(StoreFetchTest, AnEmptyResponseTurnsTheCacheOffOnceThenFails) {
    WriteList({});
    ASSERT_TRUE(Initialise());
    // The body is not empty but cannot be opened as a bundle, which gives the empty result this
    // test needs.
    cdn().SetRoute("/empty.jpg", "not a bundle");
    const std::string url = cdn().Url("/empty.jpg");
    const auto request = GetAndWait(url, true);
    EXPECT_TRUE(request->IsFailed());
    EXPECT_TRUE(store().Fetcher()->IsCachingDisabled());
    EXPECT_EQ(Count("加载或者下载AB " + url +
                    "后, 得到的Bundle是空的，cachingDisabled = false, 重试次数0, 设置cachingDisabled = "
                    "true， 再次重试"),
              1);
    EXPECT_EQ(Count("加载或者下载AB " + url + "后, 得到的Bundle是空的，cachingDisabled = true, 重试次数1"),
              1);
    // One read with the cache on and one with it off make 2; the second failure ends the get.
    EXPECT_EQ(cdn().RequestCount("/empty.jpg"), 2);
}

}  // namespace
