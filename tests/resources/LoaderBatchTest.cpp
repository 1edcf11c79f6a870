/*
 * Checks how the loader groups requests into batches, using a single bundle of 20 text assets that
 * is published and listed before each test. The tests queue requests, step the world until no
 * loader is busy, then compare the recorded events with the expected order. Reference counts are
 * read in two places: the store counts batches, while the loader counts served requests under a
 * bundle name and abRefId.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoaderFixture.h"
#include "platform/assets/TextAsset.h"

namespace {

using keel::test::LoaderFixture;
using ::testing::ElementsAre;

class LoaderBatchTest : public ::testing::Test, protected LoaderFixture {
protected:
    // The bundle and list must be written before the loader is initialized from them. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        Publish({{"ui/a.jpg", Texts(20), {}}});
        ASSERT_TRUE(InitLoader(loader()));
    }
};

// Requests of one frame share one batch and one store reference, a request queued from a callback
// joins the running batch and is served last, and the next request after the batch starts a new one.
TEST_F(LoaderBatchTest, RequestsOfOneFrameShareOneBatchAndAreServedInRequestOrder) {
    // Declared outside the callback because it is filled only while Settle steps the world.
    std::shared_ptr<ABRequest> joined;
    auto first = loader().LoadAssetAsync(
        engine::AssetType::Of<engine::TextAsset>(), "ui/a.jpg", "a",
        [&](const KSN::ResData& data, const std::any&) {
            events().push_back("ok a #" + std::to_string(data.m_Id));
            joined = Request("ui/a.jpg", "d");
        },
        nullptr);
    auto second = Request("ui/a.jpg", "b");
    auto third = Request("ui/a.jpg", "c");
    Settle();

    ASSERT_TRUE(joined);
    EXPECT_THAT(events(), ElementsAre("ok a #" + std::to_string(first->LoadIndex),
                                      "ok b #" + std::to_string(second->LoadIndex),
                                      "ok c #" + std::to_string(third->LoadIndex),
                                      "ok d #" + std::to_string(joined->LoadIndex)));
    EXPECT_LT(first->LoadIndex, second->LoadIndex);
    EXPECT_LT(third->LoadIndex, joined->LoadIndex);
    for (const auto& request : {second, third, joined}) {
        EXPECT_EQ(request->abRefId, first->abRefId);
    }
    EXPECT_EQ(loader().Store()->ReferenceCount("ui/a.jpg"), 1) << "one store reference per batch";
    // The loader counts a, b, c and the late d, so 4 releases are owed for the one store
    // reference.
    EXPECT_EQ(loader().AssetRefCount("ui/a.jpg", first->abRefId), 4);

    auto later = Request("ui/a.jpg", "e");
    Settle();
    EXPECT_GT(later->abRefId, first->abRefId);
    // The first batch is still held, so the new one makes 1 + 1 = 2 references.
    EXPECT_EQ(loader().Store()->ReferenceCount("ui/a.jpg"), 2);
    // Four releases empty the first batch and the fifth empties the second; only then does the
    // bundle stop being active.
    for (const auto& request : {first, second, third, joined, later}) {
        loader().UnloadPrefab(request);
    }
    EXPECT_FALSE(loader().Store()->IsActive("ui/a.jpg"));
}

// Serving does not cost a frame per request: a batch serves everything that loaded in one resume.
TEST_F(LoaderBatchTest, ManyRequestsOfOneBundleTakeAConstantNumberOfFrames) {
    // Holds the bundle active, so the frames counted below measure serving rather than a first
    // load.
    auto keeper = Request("ui/a.jpg", "a");
    Settle();
    std::vector<std::shared_ptr<ABRequest>> requests;
    for (int i = 0; i < 200; ++i) {
        // The remainder keeps names within the 20 published assets: i = 19 asks for "t", i = 20
        // for "a" again.
        requests.push_back(Request("ui/a.jpg", std::string(1, static_cast<char>('a' + i % 20))));
    }
    EXPECT_LE(Settle(), 3);
    // 200 requests plus the keeper.
    EXPECT_EQ(events().size(), 201u);
}

TEST_F(LoaderBatchTest, HooksAndTheDelayRunInOrderWithTheirLogLines) {
    AssetbundleLoader::OnLoadYieldReturnNullInsert = [&] { events().push_back("hook 1"); };
    AssetbundleLoader::OnABloadInsert = [&] { events().push_back("hook 2"); };
    AssetbundleLoader::OnAssetLoadInsert = [&] { events().push_back("hook 3"); };
    AssetbundleLoader::OnLoadFinishInsert = [&] { events().push_back("hook 4"); };
    // The hooks and the delay are static, so they outlast this loader; the fixture's destructor
    // resets them.
    AssetbundleLoader::GM_TestDelay = 0.5f;
    auto request = Request("ui/a.jpg", "a");
    // Four frames of 0.1 s make 0.4 s, still short of the delay.
    world().Frames(4, 0.1);
    EXPECT_TRUE(events().empty()) << "the batch waits 0.5 s of game time first";
    EXPECT_FALSE(loader().Store()->IsActive("ui/a.jpg"));
    Settle();

    EXPECT_THAT(events(), ElementsAre("hook 1", "hook 2", "ok a #" + std::to_string(request->LoadIndex),
                                      "hook 3", "hook 4"));
    std::vector<std::string> lines;
    for (const auto& entry : world().log().Entries()) {
        // No hook name contains another, so a substring search is enough to tell the lines apart.
        for (const char* name : {"OnLoadYieldReturnNull", "OnABload", "OnAssetLoad", "OnLoadFinish"}) {
            if (entry.line.find(name) != std::string::npos) {
                lines.push_back(name);
            }
        }
    }
    EXPECT_THAT(lines, ElementsAre("OnLoadYieldReturnNull", "OnABload", "OnAssetLoad", "OnLoadFinish"));
}

// Requests alternate between two loaders, so six strictly rising indices require one sequence
// across both. Each loader still takes its own reference in its own store.
TEST_F(LoaderBatchTest, LoadIndexIsUniqueAndIncreasingAcrossLoaders) {
    AssetbundleLoader& other = AddLoader();
    ASSERT_TRUE(InitLoader(other));
    std::vector<std::int64_t> indices;
    for (int i = 0; i < 3; ++i) {
        indices.push_back(Request("ui/a.jpg", "a")->LoadIndex);
        indices.push_back(Request("ui/a.jpg", "b", &other)->LoadIndex);
    }
    for (std::size_t i = 1; i < indices.size(); ++i) {
        EXPECT_LT(indices[i - 1], indices[i]);
    }
    Settle();
    EXPECT_EQ(loader().Store()->ReferenceCount("ui/a.jpg"), 1);
    EXPECT_EQ(other.Store()->ReferenceCount("ui/a.jpg"), 1);
}

}  // namespace
