/*
 * Checks how releasing requests lowers the store's count of one bundle, where a reference belongs
 * to a batch and not to a single request. Requests made before the same Settle share a batch; a
 * Settle between them starts a new one. The cases compare the callbacks noted in events and the
 * count given by Held, and must return all but the keeper, because TearDown releases that one and
 * expects the bundle to be gone.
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

// Each case starts with a keeper: a served request of an earlier batch that holds one store
// reference, so a batch that gave its reference back twice shows as a count below the keeper's.
class LoaderReleaseTest : public ::testing::Test, protected LoaderFixture {
protected:
    void SetUp() override {
        Publish({{"ui/a.jpg", Texts(3), {}}});
        ASSERT_TRUE(InitLoader(loader()));
        m_Keeper = Request("ui/a.jpg", "a");
        Settle();
        // Drops the keeper's own delivery, so each case compares events from an empty list.
        events().clear();
    }
    void TearDown() override {
        loader().UnloadPrefab(m_Keeper);
        EXPECT_FALSE(loader().Store()->IsActive("ui/a.jpg")) << "every reference came back";
    }
    int Held() { return loader().Store()->ReferenceCount("ui/a.jpg"); }

    std::shared_ptr<ABRequest> m_Keeper;
};

// The Cancel is already in events before Settle, since it is sent inside UnloadPrefab; the second
// call adds none. Held is then 2, one for the keeper and one for this batch.
TEST_F(LoaderReleaseTest, ReleaseBeforeItsTurnCancelsOnceAndServesNothing) {
    auto kept = Request("ui/a.jpg", "a");
    auto cancelled = Request("ui/a.jpg", "b");
    loader().UnloadPrefab(cancelled);
    loader().UnloadPrefab(cancelled);
    EXPECT_THAT(events(), ElementsAre("error b 2"));
    Settle();
    EXPECT_THAT(events(), ElementsAre("error b 2", "ok a #" + std::to_string(kept->LoadIndex)));
    EXPECT_EQ(Held(), 2);
    loader().UnloadPrefab(kept);
    EXPECT_EQ(Held(), 1);
}

// No request was served, so there is no later release to return the batch's reference; the batch
// has to do it as it ends.
TEST_F(LoaderReleaseTest, AllCancelledGivesTheBatchReferenceBackOnceAtItsEnd) {
    auto first = Request("ui/a.jpg", "a");
    auto second = Request("ui/a.jpg", "b");
    loader().UnloadPrefab(first);
    loader().UnloadPrefab(second);
    Settle();
    EXPECT_THAT(events(), ElementsAre("error a 2", "error b 2"));
    EXPECT_EQ(Held(), 1);
}

// A served request released while its batch still serves others gets no Cancel, and its batch's
// reference comes back once the batch has ended and nothing of it is held.
TEST_F(LoaderReleaseTest, ReleasingAServedRequestDuringItsBatchGivesNoSecondCallback) {
    // Declared apart and captured by reference, because the callback needs the handle that
    // LoadAssetAsync returns.
    std::shared_ptr<ABRequest> self;
    self = loader().LoadAssetAsync(
        engine::AssetType::Of<engine::TextAsset>(), "ui/a.jpg", "a",
        [&](const KSN::ResData&, const std::any&) {
            events().push_back("ok a");
            loader().UnloadPrefab(self);
        },
        [&](ABRequestResult result) {
            events().push_back("error a " + std::to_string(static_cast<int>(result)));
        });
    auto other = Request("ui/a.jpg", "b");
    Settle();
    EXPECT_THAT(events(), ElementsAre("ok a", "ok b #" + std::to_string(other->LoadIndex)));
    EXPECT_EQ(Held(), 2);
    loader().UnloadPrefab(other);
    EXPECT_EQ(Held(), 1);
}

TEST_F(LoaderReleaseTest, TheLastReleaseOfABatchGivesItsReferenceBackAndASecondReleaseNothing) {
    auto first = Request("ui/a.jpg", "a");
    auto second = Request("ui/a.jpg", "b");
    Settle();
    loader().UnloadPrefab(first);
    // Were the repeat counted, the batch would drop to 0 here and Held to 1 while second is still
    // served.
    loader().UnloadPrefab(first);
    EXPECT_EQ(Held(), 2);
    EXPECT_EQ(loader().AssetRefCount("ui/a.jpg", second->abRefId), 1);
    loader().UnloadPrefab(second);
    EXPECT_EQ(Held(), 1);
    EXPECT_EQ(loader().AssetRefCount("ui/a.jpg", second->abRefId), std::nullopt);
}

TEST_F(LoaderReleaseTest, AHandleOfAnOlderBatchLowersOnlyItsOwnBatch) {
    auto older = Request("ui/a.jpg", "a");
    Settle();
    // The Settle before this ended the first batch, so this request opens another: keeper, older
    // and newer make 3.
    auto newer = Request("ui/a.jpg", "b");
    Settle();
    ASSERT_NE(older->abRefId, newer->abRefId);
    EXPECT_EQ(Held(), 3);
    loader().UnloadPrefab(older);
    EXPECT_EQ(Held(), 2);
    EXPECT_EQ(loader().AssetRefCount("ui/a.jpg", older->abRefId), std::nullopt);
    EXPECT_EQ(loader().AssetRefCount("ui/a.jpg", newer->abRefId), 1);
    loader().UnloadPrefab(newer);
}

TEST_F(LoaderReleaseTest, AHandleQueuedAgainOrAbsentIsRefused) {
    auto served = Request("ui/a.jpg", "a");
    Settle();
    // The same handle comes back, yet nothing is queued: events stays at the one delivery and Held
    // at 2.
    EXPECT_EQ(loader().LoadAssetAsync(served), served);
    Settle();
    EXPECT_EQ(events().size(), 1u) << "no second delivery";
    EXPECT_EQ(Count("was queued before"), 1);
    EXPECT_EQ(Held(), 2);

    loader().UnloadPrefab(nullptr);
    EXPECT_EQ(Count("id == nullTrue"), 1);
    loader().UnloadPrefab(served);
}

}  // namespace
