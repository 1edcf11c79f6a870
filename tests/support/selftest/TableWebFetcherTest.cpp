#include "support/TableWebFetcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/net/WebRequest.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TableWebFetcher;
using keel::test::TestWorld;

// The double runs on the frames of a world, as the flow tests use it.
class TableWebFetcherTest : public ::testing::Test {
protected:
    // Must be declared before m_world, whose initialiser takes this pointer; members are built in
    // declaration order.
    std::shared_ptr<TableWebFetcher> m_net = std::make_shared<TableWebFetcher>();
    TestWorld m_world{engine::RuntimePlatform::Android, nullptr, std::nullopt, m_net};

    std::shared_ptr<engine::WebRequest> Get(const std::string& address, engine::TransferLimits limits = {}) {
        return m_world->GetWebFetcher().Get(address, limits);
    }
};

TEST_F(TableWebFetcherTest, AnAnswerArrivesInPartsOverItsFramesAndCompletesOnce) {
    // Six bytes with frames = 2 arrive in three equal steps: 2, then 4, then all 6 on the third
    // frame, which also completes the request.
    m_net->Serve("http://cdn.test/a", {.body = "abcdef", .frames = 2});
    const auto request = Get("http://cdn.test/a");
    EXPECT_FALSE(request->IsDone());
    m_world.Frame();
    EXPECT_EQ(request->DownloadedBytes(), 2u);
    EXPECT_EQ(request->ResponseCode(), 200);
    m_world.Frame();
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->DownloadedBytes(), 4u);
    m_world.Frame();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Text(), "abcdef");
    EXPECT_EQ(m_net->InFlight(), 0u);
    m_world.Frames(2);
    EXPECT_EQ(request->Text(), "abcdef");
}

TEST_F(TableWebFetcherTest, QueuedFaultsComeFirstThenTheServedAnswerAndAnUnknownAddressIs404) {
    m_net->Serve("http://cdn.test/a", "body");
    // Queued answers are used up in order, one per request, ahead of the served one.
    m_net->Queue("http://cdn.test/a", {.status = 503});
    m_net->Queue("http://cdn.test/a", {.failure = "connection reset"});
    const auto first = Get("http://cdn.test/a");
    const auto second = Get("http://cdn.test/a");
    const auto third = Get("http://cdn.test/a");
    const auto unknown = Get("http://cdn.test/b");
    m_world.Frame();
    EXPECT_EQ(first->Error(), "HTTP/1.1 503");
    EXPECT_EQ(first->ResponseCode(), 503);
    EXPECT_EQ(second->Error(), "connection reset");
    EXPECT_EQ(third->Text(), "body");
    EXPECT_EQ(unknown->ResponseCode(), 404);
    EXPECT_NE(unknown->Error(), "");
    EXPECT_EQ(m_net->RequestCount("http://cdn.test/a"), 3);
}

TEST_F(TableWebFetcherTest, ADroppedRequestIsLetGoAndABodyPastItsCapFails) {
    m_net->Serve("http://cdn.test/slow", {.body = "slow", .frames = 5});
    // The returned pointer is dropped at once, yet the request still counts as in flight until the
    // next frame.
    Get("http://cdn.test/slow");
    EXPECT_EQ(m_net->InFlight(), 1u);
    m_world.Frame();
    EXPECT_EQ(m_net->InFlight(), 0u);

    m_net->Serve("http://cdn.test/big", std::string(100, 'x'));
    // One byte too small for the 100-byte body, so this pins the limit's edge.
    const auto capped = Get("http://cdn.test/big", {.maxBytes = 99});
    m_world.Frame();
    EXPECT_NE(capped->Error().find("more than the limit of 99 bytes"), std::string::npos) << capped->Error();
    EXPECT_EQ(m_net->LatestLimits("http://cdn.test/big")->maxBytes, 99u);
}

}  // namespace
