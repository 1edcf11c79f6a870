/*
 * Checks how the store counts references when one bundle depends on others. A test writes a list
 * of bundles with their dependencies, writes the bundles and initialises the store, then compares
 * the reference counts after gets and unloads. The requests complete over frames, so the tests
 * step the world until they are done. Other cases cover forced unloads, a dependency that cannot
 * be delivered, a second store over the same folder and the lookup of dependencies by list name.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StoreFixture.h"
#include "platform/assets/TextAsset.h"

namespace {

using keel::test::StoreFixture;
using Deps = std::vector<std::pair<std::string, std::vector<std::string>>>;

class StoreDepsTest : public ::testing::Test, protected StoreFixture {
protected:
    // The list has to be on disk before Initialise reads it. ASSERT_TRUE needs a function
    // returning void, and when it fails it leaves just this helper, not the test that called it.
    void Publish(const Deps& deps) {
        WriteList(deps);
        for (const auto& [name, unused] : deps) {
            WriteWritable(name, MakeBundle(name));
        }
        ASSERT_TRUE(Initialise());
    }

    // The reference belongs to the store, not to the request returned, so a caller may drop the
    // result and the bundle stays held until Unload.
    std::shared_ptr<BundleStoreRequest> Get(const std::string& name) {
        auto request = store().GetAsync(name, false);
        EXPECT_TRUE(StepUntil([&] { return request->IsDone(); })) << DumpLog();
        return request;
    }

    // Asks for each published name, so a bundle without holders shows up as 0 instead of being
    // left out of the map.
    std::map<std::string, int> Counts(const Deps& deps) {
        std::map<std::string, int> counts;
        for (const auto& [name, unused] : deps) {
            counts[name] = store().ReferenceCount(name);
        }
        return counts;
    }
};

struct ClosureCase {
    const char* label;
    Deps deps;
    std::string root;
    std::map<std::string, int> held;
};

class StoreClosureTest : public StoreDepsTest, public ::testing::WithParamInterface<ClosureCase> {};

// Each get holds its bundle and every bundle of its closure once; releasing it gives all of them
// back, cycles included.
TEST_P(StoreClosureTest, AGetHoldsItsWholeClosureOnceAndAnUnloadGivesItBack) {
    const ClosureCase& c = GetParam();
    Publish(c.deps);
    const auto request = Get(c.root);
    ASSERT_FALSE(request->IsFailed());
    // The text asset of a bundle is its own name, which shows that the root itself was handed out
    // and not one of its dependencies.
    EXPECT_EQ(request->GetBundle()->LoadAsset<engine::TextAsset>("id")->Text(), c.root);
    EXPECT_EQ(Counts(c.deps), c.held);
    store().Unload(c.root, true, false);
    EXPECT_EQ(store().ActiveCount(), 0u);
    EXPECT_FALSE(request->GetBundle());
}

// In the diamond, d is reached through both b and c and still counts 1, not 2. In the cycle, a and
// b need each other, so walking the dependencies must stop at a name it has already met.
INSTANTIATE_TEST_SUITE_P(
    Shapes, StoreClosureTest,
    ::testing::Values(ClosureCase{"chain",
                                  {{"e", {}}, {"d", {"e"}}, {"c", {"d"}}, {"b", {"c"}}, {"a", {"b"}}},
                                  "a",
                                  {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}}},
                      ClosureCase{"diamond",
                                  {{"d", {}}, {"b", {"d"}}, {"c", {"d"}}, {"a", {"b", "c"}}},
                                  "a",
                                  {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}},
                      ClosureCase{"cycle", {{"a", {"b"}}, {"b", {"a"}}}, "a", {{"a", 1}, {"b", 1}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreDepsTest, ASecondGetOfAnActiveBundleOnlyAddsAReference) {
    const Deps deps{{"c", {}}, {"a", {"c"}}, {"b", {"c"}}};
    Publish(deps);
    const auto first = Get("a");
    const auto second = store().GetAsync("a", false);
    EXPECT_TRUE(second->IsDone()) << "an active bundle is handed out at once";
    EXPECT_EQ(second->GetBundle(), first->GetBundle());
    Get("b");
    // Both gets of a count on c as well, so c has 2 from a and 1 from b. The two unloads of a take
    // 2 away again and leave c with 1.
    EXPECT_EQ(Counts(deps), (std::map<std::string, int>{{"a", 2}, {"b", 1}, {"c", 3}}));
    store().Unload("a", true, false);
    store().Unload("a", true, false);
    EXPECT_EQ(Counts(deps), (std::map<std::string, int>{{"a", 0}, {"b", 1}, {"c", 1}}));
    EXPECT_FALSE(store().IsActive("a"));
    EXPECT_TRUE(store().IsActive("c"));
}

// A forced unload takes the bundle itself away at once; what it depends on loses one reference
// only, so a dependency another live bundle needs stays.
TEST_F(StoreDepsTest, AForcedUnloadLeavesASharedDependencyToItsOtherHolder) {
    const Deps deps{{"shared", {}}, {"scene", {"shared"}}, {"ui", {"shared"}}};
    Publish(deps);
    const auto scene = Get("scene");
    Get("scene");
    Get("ui");
    // shared stands at 3 here, 2 from the gets of scene and 1 from ui. The forced unload drops
    // scene despite its 2 references but takes just 1 from shared, which leaves 2.
    store().Unload("scene", true, true);
    EXPECT_FALSE(store().IsActive("scene"));
    EXPECT_FALSE(scene->GetBundle());
    EXPECT_EQ(store().ReferenceCount("shared"), 2);
    EXPECT_EQ(store().ReferenceCount("ui"), 1);
}

// A dependency that cannot be had fails the get; nothing stays held and the bundles fetched for
// it are unloaded again.
TEST_F(StoreDepsTest, AFailedDependencyFailsTheGetAndHoldsNothing) {
    // missing is in the list but has no file, and the test does not initialise the download
    // manager, so nothing can deliver it.
    WriteList({{"missing", {}}, {"ok", {}}, {"a", {"ok", "missing"}}});
    WriteWritable("a", MakeBundle("a"));
    WriteWritable("ok", MakeBundle("ok"));
    ASSERT_TRUE(Initialise());
    const auto request = Get("a");
    EXPECT_TRUE(request->IsFailed());
    world().Frames(3, 0.1);
    EXPECT_EQ(store().ActiveCount(), 0u) << DumpLog();
    EXPECT_EQ(store().PendingGets(), 0u);
}

TEST_F(StoreDepsTest, TwoStoresHoldTheirOwnReferences) {
    Publish({{"a", {}}});
    BundleStore other(world().world());
    other.SetBaseLocations({"unused", "file://" + Writable("").string(), Writable("").string()});
    other.SetSubFolder("codeconfig");
    std::optional<bool> ready;
    other.Initialise(kList, false, [&](bool success) { ready = success; });
    ASSERT_TRUE(StepUntil([&] { return ready.has_value(); }));
    const auto mine = Get("a");
    const auto theirs = other.GetAsync("a", false);
    ASSERT_TRUE(StepUntil([&] { return theirs->IsDone(); }));
    EXPECT_NE(mine->GetBundle(), theirs->GetBundle());
    store().Unload("a", true, false);
    EXPECT_TRUE(other.IsActive("a"));
    EXPECT_EQ(other.ReferenceCount("a"), 1);
}

// A bundle handed out knows its list name and reaches every bundle of its closure by theirs, so
// the asset references of its templates resolve; so does each bundle of the closure.
TEST_F(StoreDepsTest, AHandedOutBundleReachesItsClosureByListName) {
    Publish({{"c", {}}, {"b", {"c"}}, {"a", {"b"}}});
    const auto request = Get("a");
    ASSERT_FALSE(request->IsFailed());
    const engine::AssetBundle& a = *request->GetBundle();
    EXPECT_EQ(a.ListName(), "a");
    ASSERT_NE(a.FindDependency("b"), nullptr);
    ASSERT_NE(a.FindDependency("c"), nullptr);
    EXPECT_EQ(a.FindDependency("b")->ListName(), "b");
    // Both ways to c must end at the same loaded bundle. Dependencies point one way, so c finds no
    // b.
    EXPECT_EQ(a.FindDependency("b")->FindDependency("c"), a.FindDependency("c"));
    EXPECT_EQ(a.FindDependency("c")->FindDependency("b"), nullptr);
}

}  // namespace
