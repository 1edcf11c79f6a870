/*
 * Checks how the store reads its list and reports the outcome. The tests call Initialise with a
 * list name, a flag for a fresh list and a callback, then compare what was reported with the
 * version kept in the settings, the content cache and the log. A failed list has to leave the
 * store uninitialised and the stored version alone. Some tests build a further store to see how it
 * behaves without base locations, after an earlier list or when it is destroyed early.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "platform/assets/ContentCache.h"
#include "platform/host/Settings.h"
#include "publisher/AssetBundleWriter.h"

namespace {

using keel::test::StoreFixture;

class StoreInitTest : public ::testing::Test, protected StoreFixture {
protected:
    // -1 stands for no version stored yet.
    int StoredVersion() { return world()->GetSettings().GetInt(BundleStore::kManifestVersionKey, -1); }
};

TEST_F(StoreInitTest, WithoutBaseLocationsItLogsAndNeverCallsBack) {
    BundleStore bare(world().world());
    bool called = false;
    bare.Initialise(kList, true, [&](bool) { called = true; });
    world().Frames(3, 0.1);
    EXPECT_FALSE(called);
    EXPECT_EQ(Count("You need to set the base uri before you can initialize."), 1);
}

TEST_F(StoreInitTest, AListNameOutsideTheFolderIsReportedFalseAtOnce) {
    std::optional<bool> reported;
    store().Initialise("../codeconfig.jpg", true, [&](bool success) { reported = success; });
    // No frame has run, so the callback came from inside Initialise itself.
    EXPECT_EQ(reported, std::optional<bool>(false));
    EXPECT_EQ(Count("资源名不安全, 不加载 \"../codeconfig.jpg\""), 1);
    EXPECT_EQ(store().Fetcher(), nullptr) << "nothing is fetched";
}

// A list bundle that is missing, holds no list or holds a malformed one leaves the store
// uninitialised and reports false; every request then fails at once.
TEST_F(StoreInitTest, OnlyAListThatWasReadAndParsedInitialises) {
    struct Case {
        const char* label;
        std::optional<std::vector<std::uint8_t>> listBundle;
    };
    // The second bundle has no asset with the list's name; the third has one, but with a number
    // for bundles.
    const std::vector<Case> cases{
        {"missing", std::nullopt},
        {"no list object", engine::AssetBundleWriter().AddText("Other", "{}").ToBytes()},
        {"malformed list",
         engine::AssetBundleWriter().AddText("AssetBundleManifest", "{\"bundles\": 3}").ToBytes()},
    };
    // The same store is initialised again in each case, so a failed try must leave it able to
    // start over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(Writable(kList));
        if (c.listBundle) {
            WriteWritable(kList, *c.listBundle);
        }
        // The bundle itself is on disk, so the failed list alone makes the get fail.
        WriteWritable("a.jpg", MakeBundle("a.jpg"));
        EXPECT_FALSE(Initialise());
        EXPECT_FALSE(store().IsInitialised());
        const auto request = store().GetAsync("a.jpg", false);
        EXPECT_TRUE(request->IsDone());
        EXPECT_TRUE(request->IsFailed());
        EXPECT_EQ(StoredVersion(), -1) << "a failed list leaves the stored version alone";
    }
}

TEST_F(StoreInitTest, TwoInitialisationsShareOneFetchAndBothAreCalledBack) {
    WriteList({{"a.jpg", {}}});
    std::vector<bool> reports;
    store().Initialise(kList, true, [&](bool success) { reports.push_back(success); });
    // The second call comes while the first is still loading, so its callback joins the one
    // already waiting.
    store().Initialise(kList, true, [&](bool success) { reports.push_back(success); });
    ASSERT_TRUE(StepUntil([&] { return reports.size() == 2; })) << DumpLog();
    EXPECT_EQ(reports, (std::vector<bool>{true, true}));
    EXPECT_EQ(Count("[BundleStore] fetch"), 0) << "the list is not a bundle fetch of its own";
}

// The list version goes up by one per fresh list, skips versions already cached, and only a read
// list stores it; the older cached copies go.
TEST_F(StoreInitTest, AFreshListTakesTheNextVersionAndKeepsOnlyThatOneCached) {
    WriteList({{"a.jpg", {}}});
    ASSERT_TRUE(Initialise());
    EXPECT_EQ(StoredVersion(), 1);
    const engine::ContentCache cache = engine::ContentCache::ForWorld();
    const std::string address = "file://" + Writable(kList).string();
    EXPECT_FALSE(cache.IsVersionCached(address, 1)) << "a local list is opened in place, never copied into the cache";

    BundleStore second(world().world());
    second.SetBaseLocations({"unused", "file://" + Writable("").string(), Writable("").string()});
    second.SetSubFolder("codeconfig");
    // A stale copy under version 2 forces the skip: 1 is stored, 2 is taken in the cache, so the
    // second store gets 3. The stale copy must be gone afterwards.
    cache.Store(address, engine::ContentCache::Key::ForVersion(2), MakeBundle("stale"));
    std::optional<bool> reported;
    second.Initialise(kList, true, [&](bool success) { reported = success; });
    ASSERT_TRUE(StepUntil([&] { return reported.has_value(); }));
    EXPECT_TRUE(*reported);
    EXPECT_EQ(StoredVersion(), 3);
    EXPECT_FALSE(cache.IsVersionCached(address, 3));
    EXPECT_FALSE(cache.IsVersionCached(address, 1));
    EXPECT_FALSE(cache.IsVersionCached(address, 2));
}

TEST_F(StoreInitTest, ACallbackThatDisposesTheStoreEndsTheCallbacks) {
    WriteList({{"a.jpg", {}}});
    int calls = 0;
    auto owned = std::make_unique<BundleStore>(world().world());
    owned->SetBaseLocations({"unused", "file://" + Writable("").string(), Writable("").string()});
    owned->Initialise(kList, true, [&](bool) {
        ++calls;
        // Destroys the store from inside its own callback, so the code that runs the callbacks may
        // not go on to use the store's members afterwards.
        owned.reset();
    });
    // This callback waits on the same list and would raise calls to 2 if the callbacks went on.
    owned->Initialise(kList, true, [&](bool) { ++calls; });
    ASSERT_TRUE(StepUntil([&] { return owned == nullptr; }));
    // Two more frames give a late second callback the chance to show itself.
    world().Frames(2, 0.1);
    EXPECT_EQ(calls, 1);
}

}  // namespace
