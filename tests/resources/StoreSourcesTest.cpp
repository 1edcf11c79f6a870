/*
 * Checks the edges of a fetch: names that no source can deliver, a bundle called __manifest__,
 * disposal in the middle of a download, and the loss of the scene object that hosts the fetches.
 * The tests look at a request right after the call or after some frames, and compare it with the
 * CDN's request counts, the log and the number of running routines. The host is looked up by its
 * name among the root objects, both to destroy it and to watch the teardown take it away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "boot/BootServices.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "resources/BundleFetchHost.h"

namespace {

using namespace std::chrono_literals;
using keel::test::LoopbackCdn;
using keel::test::StoreFixture;

class StoreSourcesTest : public ::testing::Test, protected StoreFixture {};

// What nothing can deliver is answered at once, without asking the background download: a name the
// list lacks, any name in a full package (no manager was initialised), and names that are not plain
// relative paths, which are logged once each.
TEST_F(StoreSourcesTest, WhatNothingCanDeliverFailsAtOnceWithoutADownload) {
    struct Case {
        const char* label;
        std::string name;
        bool initManager;
        // A lower bound on the new error entries, since both attempts may log.
        long errorLines;
    };
    // The full package row must come first: once Init was called, the manager stays initialised
    // for the rows after it.
    const std::vector<Case> cases{
        {"full package", "listed.jpg", false, 1}, {"not in the list", "unlisted.jpg", true, 1},
        {"parent folder", "../x.jpg", true, 1},   {"absolute", "/etc/passwd", true, 1},
        {"backslash", "a\\b.jpg", true, 1},
    };
    WriteList({{"listed.jpg", {}}});
    // Both files are on the CDN, so a download started by mistake would find its file and show in
    // the request count.
    PublishOnCdn("listed.jpg", MakeBundle("listed.jpg"));
    PublishOnCdn("unlisted.jpg", MakeBundle("unlisted.jpg"));
    ASSERT_TRUE(Initialise());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.initManager && !manager().IsInitialized()) {
            manager().Init({});
        }
        const long errorsBefore = static_cast<long>(world().log().Count(engine::LogType::Error));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto request = store().GetAsync(c.name, false);
            world().Frames(2, 0.1);
            EXPECT_TRUE(request->IsDone());
            EXPECT_TRUE(request->IsFailed());
        }
        world().Frames(5, 0.1);
        EXPECT_EQ(cdn().RequestCount("/codeconfig/" + c.name), 0);
        EXPECT_GE(static_cast<long>(world().log().Count(engine::LogType::Error)) - errorsBefore,
                  c.errorLines);
        // Picks the last three rows, the parent folder, the absolute path and the backslash; the
        // first two are plain relative names.
        if (c.name.find('/') == 0 || c.name.find("..") != std::string::npos ||
            c.name.find('\\') != std::string::npos) {
            EXPECT_EQ(Count("资源名不安全, 不加载 \"" + c.name + "\""), 1) << "logged once per name";
        }
    }
}

TEST_F(StoreSourcesTest, ABundleNamedLikeTheListsFetchIsABundleOfItsOwn) {
    WriteList({{"__manifest__", {}}});
    WriteWritable("__manifest__", MakeBundle("__manifest__"));
    std::optional<bool> ready;
    store().Initialise(kList, true, [&](bool success) { ready = success; });
    // No frame has run since Initialise, so the list is not read yet and the get fails at once.
    const auto early = store().GetAsync("__manifest__", false);
    EXPECT_TRUE(early->IsFailed()) << "not initialised yet";
    ASSERT_TRUE(StepUntil([&] { return ready.has_value(); }));
    const auto request = store().GetAsync("__manifest__", false);
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); })) << DumpLog();
    EXPECT_FALSE(request->IsFailed());
    // The failed early get left no reference behind, so the count is 1 and not 2.
    EXPECT_EQ(store().ReferenceCount("__manifest__"), 1);
}

// Disposing stops the store's fetches: its pending gets fail, nothing arrives later, and the
// bundles it held are unloaded.
TEST_F(StoreSourcesTest, DisposeDuringAFetchStopsItAndUnloadsEverything) {
    WriteList({{"held.jpg", {}}});
    WriteWritable("held.jpg", MakeBundle("held.jpg"));
    ASSERT_TRUE(Initialise());
    const auto held = store().GetAsync("held.jpg", false);
    ASSERT_TRUE(StepUntil([&] { return held->IsDone(); }));
    const std::vector<std::uint8_t> slow = MakeBundle("slow");
    cdn().SetRoute("/slow.jpg", std::string(slow.begin(), slow.end()));
    // The two second delay keeps the download open long enough to dispose the store in the middle
    // of it.
    cdn().InjectFault("/slow.jpg", LoopbackCdn::Fault{.delay = 2000ms});
    const std::size_t routinesBefore = world()->Routines().RunningCount();
    const auto pending = store().GetAsync(cdn().Url("/slow.jpg"), true);
    ASSERT_TRUE(StepUntil([&] { return cdn().RequestCount("/slow.jpg") == 1; }));
    // The running fetch is one routine, so the count goes up by 1 and must fall back after the
    // disposal.
    EXPECT_EQ(world()->Routines().RunningCount(), routinesBefore + 1);
    store().Dispose();
    // Both effects must show before another frame runs; the routine count is checked after three
    // frames.
    EXPECT_TRUE(pending->IsFailed());
    EXPECT_FALSE(held->GetBundle());
    world().Frames(3, 0.1);
    EXPECT_EQ(world()->Routines().RunningCount(), routinesBefore) << "the fetch routine is stopped";
    EXPECT_EQ(store().ActiveCount(), 0u);
    EXPECT_EQ(store().PendingGets(), 0u);
}

// The fetch host is shared, made again once destroyed, and one being destroyed is not reused.
TEST_F(StoreSourcesTest, TheFetchHostIsRecreatedAfterItWasDestroyed) {
    WriteList({{"a.jpg", {}}, {"b.jpg", {}}});
    WriteWritable("a.jpg", MakeBundle("a.jpg"));
    WriteWritable("b.jpg", MakeBundle("b.jpg"));
    ASSERT_TRUE(Initialise());
    engine::SceneObject* first = world()->FindRoot(BundleFetchHost::kObjectName);
    ASSERT_NE(first, nullptr);
    // Destroy marks the object and a later frame removes it, so the next get still meets the old
    // host.
    world()->Destroy(*first);
    // The get has to create the new host before it returns, as no frame runs before the lookup
    // below.
    const auto a = store().GetAsync("a.jpg", false);
    engine::SceneObject* second = world()->FindRoot(BundleFetchHost::kObjectName);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "a host being destroyed is not reused";
    ASSERT_TRUE(StepUntil([&] { return a->IsDone(); })) << DumpLog();
    EXPECT_FALSE(a->IsFailed());
    const auto b = store().GetAsync("b.jpg", false);
    ASSERT_TRUE(StepUntil([&] { return b->IsDone(); }));
    EXPECT_FALSE(b->IsFailed());
}

// A logic restart takes the host away by its name, after the loaders disposed their stores.
TEST_F(StoreSourcesTest, TheRestartTeardownDestroysTheFetchHost) {
    WriteList({{"a.jpg", {}}});
    WriteWritable("a.jpg", MakeBundle("a.jpg"));
    ASSERT_TRUE(Initialise());
    engine::SceneObject* host = world()->FindRoot(BundleFetchHost::kObjectName);
    ASSERT_NE(host, nullptr);
    BootServices::Instance().RunRestartTeardown();
    // The teardown just requests the destruction. The next frame carries it out, and the host
    // pointer must not be used after that.
    EXPECT_TRUE(host->IsDestroyRequested());
    world().Frame();
    EXPECT_EQ(world()->FindRoot(BundleFetchHost::kObjectName), nullptr);
}

}  // namespace
