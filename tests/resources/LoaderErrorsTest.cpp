/*
 * Covers what requests get when something goes wrong: missing assets or bundles, a list not yet
 * read, throwing callbacks, a loader destroyed midway and refused names. Each test starts with a
 * published bundle holding a, b and c, but initializes the loader itself, because some cases need
 * the state before that. Outcomes are read from the event list, where a failure ends in the
 * numeric ABRequestResult, and from reference counts and log lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "LoaderFixture.h"
#include "platform/assets/ContentCache.h"
#include "platform/assets/TextAsset.h"
#include "platform/host/Settings.h"
#include "platform/scene/World.h"

namespace {

using keel::test::LoaderFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LoaderErrorsTest : public ::testing::Test, protected LoaderFixture {
protected:
    // Only publishes; Init is a separate step so that a test can send requests to a loader that
    // has no list yet.
    void SetUp() override { Publish({{"ui/a.jpg", Texts(3), {}}}); }
    void Init() { ASSERT_TRUE(InitLoader(loader())); }
};

// A failed asset gets one LoadError and holds nothing, so releasing the served ones frees the bundle.
TEST_F(LoaderErrorsTest, AMissingAssetFailsAloneAndHoldsNoCount) {
    Init();
    auto first = Request("ui/a.jpg", "a");
    auto missing = Request("ui/a.jpg", "zzz");
    auto last = Request("ui/a.jpg", "b");
    Settle();
    EXPECT_THAT(events(), ElementsAre("ok a #" + std::to_string(first->LoadIndex), "error zzz 1",
                                      "ok b #" + std::to_string(last->LoadIndex)));
    // Only a and b count; the failed request between them adds nothing.
    EXPECT_EQ(loader().AssetRefCount("ui/a.jpg", first->abRefId), 2);
    // Releasing the failed request must change neither the events nor the count, so the two
    // releases after it are what bring the count to zero.
    loader().UnloadPrefab(missing);
    loader().UnloadPrefab(first);
    loader().UnloadPrefab(last);
    EXPECT_FALSE(loader().Store()->IsActive("ui/a.jpg"));
    EXPECT_THAT(events(), ::testing::SizeIs(3)) << "no Cancel after LoadError";
}

TEST_F(LoaderErrorsTest, ABundleThatCannotBeHadGivesEachLiveRequestOneLoadError) {
    Init();
    Request("ui/none.jpg", "a");
    auto cancelled = Request("ui/none.jpg", "b");
    Request("ui/none.jpg", "c");
    // Cancelling while the batch is still waiting reports 2 for b, ahead of the load errors. The
    // batch then skips b and reports 1 for a and c in request order.
    loader().UnloadPrefab(cancelled);
    Settle();
    EXPECT_THAT(events(), ElementsAre("error b 2", "error a 1", "error c 1"));
    EXPECT_EQ(loader().Store()->ActiveCount(), 0u);
}

// Covers two moments: before Initialize is called, and after the call but before its list has been
// reported. In both, the request fails instead of waiting for the list.
TEST_F(LoaderErrorsTest, RequestsBeforeTheListIsReadGetLoadError) {
    Request("ui/a.jpg", "a");
    Settle();
    loader().Initialize("codeconfig", kList, nullptr);
    Request("ui/a.jpg", "b");
    Settle();
    EXPECT_THAT(events(), ElementsAre("error a 1", "error b 1"));
}

// The asset chooses which callback runs: "a" exists and reaches the success callback, "zzz" does
// not and reaches the error callback. callbackName is the name expected in the log line.
struct ThrowCase {
    const char* label;
    const char* asset;
    const char* callbackName;
};

// Inherits the published bundle and Init, and adds only the parameter.
class LoaderThrowTest : public LoaderErrorsTest, public ::testing::WithParamInterface<ThrowCase> {};

// What a callback raises is logged with the bundle and asset names, and the batch serves the next.
TEST_P(LoaderThrowTest, AThrowingCallbackIsLoggedAndTheBatchGoesOn) {
    Init();
    const ThrowCase& c = GetParam();
    // Both callbacks throw the same text, so one test body serves either path.
    loader().LoadAssetAsync(
        engine::AssetType::Of<engine::TextAsset>(), "ui/a.jpg", c.asset,
        [](const KSN::ResData&, const std::any&) { throw std::runtime_error("boom"); },
        [](ABRequestResult) { throw std::runtime_error("boom"); });
    auto next = Request("ui/a.jpg", "b");
    Settle();
    EXPECT_THAT(events(), ElementsAre("ok b #" + std::to_string(next->LoadIndex)));
    // The whole message must appear exactly once. For the "served" case it names asset a and
    // sharpFunc, and ends with the exception's text, boom.
    EXPECT_EQ(Count(std::string("AB：ui/a.jpg 资源名：") + c.asset + "加载后执行" + c.callbackName +
                    "函数错误，请检查是否回调函数存在逻辑错误，UI关闭了但是搞忘了释放AB等错误,错误信息：boom "
                    " 堆栈："),
              1)
        << DumpLog();
}

INSTANTIATE_TEST_SUITE_P(Callbacks, LoaderThrowTest,
                         ::testing::Values(ThrowCase{"served", "a", "sharpFunc"},
                                           ThrowCase{"failed", "zzz", "sharpErrorFunc"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A callback that destroys the loader ends the batch: nothing more is called, and the store is
// disposed with the loader, so the delivered asset is gone.
TEST_F(LoaderErrorsTest, ACallbackThatDestroysTheLoaderEndsItsCallbacks) {
    Init();
    // This reference turns false once its object is destroyed, which is how the test sees that the
    // asset went with the store.
    engine::Ref<engine::Object> delivered;
    loader().LoadAssetAsync(
        engine::AssetType::Of<engine::TextAsset>(), "ui/a.jpg", "a",
        [&](const KSN::ResData& data, const std::any&) {
            delivered = data.m_Obj;
            events().push_back("ok a");
            // Runs inside the loader's own callback while b is still queued in the same batch.
            world()->Destroy(loader());
        },
        nullptr);
    Request("ui/a.jpg", "b");
    ASSERT_TRUE(StepUntil([&] { return !events().empty(); }));
    // Extra frames in which b would be served if the batch were still running.
    world().Frames(2, 0.1);
    EXPECT_THAT(events(), ElementsAre("ok a"));
    EXPECT_FALSE(delivered);
    // Only the component is destroyed; GameMain itself must remain for this lookup to work.
    EXPECT_FALSE(world()->FindRoot("GameMain")->GetComponent<AssetbundleLoader>());
}

// Names that are empty, or not plain relative paths, never reach the store.
TEST_F(LoaderErrorsTest, EmptyAndUnsafeNamesAreRefusedBeforeTheStore) {
    Init();
    // In turn: empty, climbing to a parent, absolute, with a backslash, and with a drive-style
    // colon.
    for (const char* name : {"", "../x.jpg", "/etc/passwd", "a\\b.jpg", "C:x"}) {
        SCOPED_TRACE(name);
        // The log keeps growing across the loop, so each name is judged by the difference. The two
        // calls below log one matching line each, hence 2.
        const long errorsBefore = Count("assetbundle");
        EXPECT_EQ(Request(name, "a"), nullptr);
        auto filled = std::make_shared<ABRequest>();
        filled->assetType = engine::AssetType::Of<engine::TextAsset>();
        filled->abName = name;
        filled->mainAssetName = "a";
        filled->sharpErrorFunc = [&](ABRequestResult result) {
            events().push_back("error " + std::to_string(static_cast<int>(result)));
        };
        loader().LoadAssetAsync(filled);
        // Only the prefilled request reports an error. The first call returned null without
        // invoking its callback, which would have recorded "error a 1".
        EXPECT_THAT(events(), ElementsAre("error 1"));
        EXPECT_EQ(Count("assetbundle") - errorsBefore, 2);
        EXPECT_FALSE(loader().HasLoading());
        events().clear();
    }
    EXPECT_EQ(Request("ui/a.jpg", ""), nullptr);
    EXPECT_EQ(Count("assetbundle mainAssetName \"\" is empty or null"), 1);
    EXPECT_EQ(Count("[BundleStore]"), 0) << DumpLog();
}

// Initialize starts from an empty content cache, writes the list version 1 when there is none, and
// the store's fresh list then stores the next version.
TEST_F(LoaderErrorsTest, InitializeClearsTheCacheAndStartsTheListVersionAtOne) {
    const engine::ContentCache cache = engine::ContentCache::ForWorld();
    // Plants a stale entry under version 7 so that its removal can be seen.
    cache.Store("https://cdn.invalid/old.jpg", engine::ContentCache::Key::ForVersion(7),
                std::vector<std::uint8_t>{1});
    engine::Settings& settings = world()->GetSettings();
    ASSERT_FALSE(settings.HasKey(BundleStore::kManifestVersionKey));
    loader().Initialize("codeconfig", kList, nullptr);
    EXPECT_FALSE(cache.IsVersionCached("https://cdn.invalid/old.jpg", 7));
    // Checked before any frame is stepped: Initialize clears the cache and writes version 1 before
    // it returns.
    EXPECT_EQ(settings.GetInt(BundleStore::kManifestVersionKey, 0), 1);
    ASSERT_TRUE(StepUntil([&] { return loader().Store()->IsInitialised(); }));
    EXPECT_EQ(settings.GetInt(BundleStore::kManifestVersionKey, 0), 2);
}

}  // namespace
