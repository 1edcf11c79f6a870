/*
 * Runs the SNTP client against a responder inside the test, so a query gets its answer from a
 * callback that the test supplies. One test lets the callback send a valid reply from a clock
 * running ahead and checks the measured offset. The parameterised test pairs each defective reply
 * with a piece of the error it must cause. A last loop passes malformed address strings, which
 * must fail with an error about the address itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/net/SntpClient.h"
#include "support/SntpResponder.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using keel::test::SntpResponder;
using Packet = SntpResponder::Packet;
using Reply = std::optional<std::vector<std::uint8_t>>;

// One hour, far beyond the tolerance of one second used below, so an offset of zero or one with
// the wrong sign cannot pass.
constexpr std::chrono::milliseconds kAhead = 3'600'000ms;

TEST(SntpClientTest, MeasuresHowFarTheServerClockIsAhead) {
    SntpResponder server([](const Packet& request) { return SntpResponder::Reply(request, kAhead); });

    const engine::Outcome<std::chrono::milliseconds> result =
        SntpClient::QueryOffset(server.Address(), 2'000ms);

    ASSERT_TRUE(result.IsSuccess()) << result.GetError();
    EXPECT_NEAR(static_cast<double>(result.GetValue().count()), static_cast<double>(kAhead.count()), 1'000.0);
}

struct RefusedReplyCase {
    std::string name;
    std::function<Reply(const Packet&)> answer;
    std::string error;
};

void PrintTo(const RefusedReplyCase& value, std::ostream* out) {
    *out << value.name;
}

// Starts from a reply that would be accepted and lets the callback spoil one thing, so the refusal
// can only come from that change.
Reply Altered(const Packet& request, const std::function<void(std::vector<std::uint8_t>&)>& change) {
    std::vector<std::uint8_t> reply = SntpResponder::Reply(request, kAhead);
    change(reply);
    return reply;
}

// The byte positions are those of the 48-byte SNTP header. Byte 0 packs leap indicator, version
// and mode: (4 << 3) | 3 is version 4 with the client's mode 3, and 0xC0 sets the leap indicator
// to 3, meaning unsynchronised. Byte 31 ends the originate timestamp that echoes the request.
const RefusedReplyCase kRefusedReplies[] = {
    {"Silent", [](const Packet&) -> Reply { return std::nullopt; }, "no answer within 200 ms"},
    {"ClientMode",
     [](const Packet& request) { return Altered(request, [](auto& reply) { reply[0] = (4 << 3) | 3; }); },
     "not a server reply"},
    {"KissOfDeath",
     [](const Packet& request) {
         return Altered(request, [](auto& reply) {
             // Stratum 0 marks a kiss-of-death reply, whose four-letter code stands in the
             // reference identifier, bytes 12 to 15.
             reply[1] = 0;
             std::copy_n("RATE", 4, reply.begin() + 12);
         });
     },
     "refused the request (kiss code RATE)"},
    {"Unsynchronised",
     [](const Packet& request) { return Altered(request, [](auto& reply) { reply[0] |= 0xC0; }); },
     "not synchronised"},
    {"AnswersAnotherRequest",
     [](const Packet& request) { return Altered(request, [](auto& reply) { reply[31] ^= 0xFF; }); },
     "does not answer our request"},
    {"NoTransmitTime",
     [](const Packet& request) {
         // The transmit timestamp fills the header's last eight bytes, from byte 40 on.
         return Altered(request, [](auto& reply) { std::fill(reply.begin() + 40, reply.end(), 0); });
     },
     "carries no time"},
    {"TooShort",
     [](const Packet& request) { return Altered(request, [](auto& reply) { reply.resize(40); }); },
     "too short"},
};

class SntpRefusedReplyTest : public ::testing::TestWithParam<RefusedReplyCase> {};

TEST_P(SntpRefusedReplyTest, GivesNoOffset) {
    SntpResponder server(GetParam().answer);

    const engine::Outcome<std::chrono::milliseconds> result =
        SntpClient::QueryOffset(server.Address(), 200ms);

    EXPECT_FALSE(result.IsSuccess());
    EXPECT_NE(result.GetError().find(GetParam().error), std::string::npos) << result.GetError();
    // Exactly one request means that neither silence nor a bad reply makes the client ask again.
    EXPECT_EQ(server.Requests(), 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, SntpRefusedReplyTest, ::testing::ValuesIn(kRefusedReplies),
                         [](const ::testing::TestParamInfo<RefusedReplyCase>& info) {
                             // GoogleTest builds the test's name from this, so case names must be
                             // unique and free of spaces and punctuation.
                             return info.param.name;
                         });

TEST(SntpClientTest, RefusesAddressesItCannotRead) {
    for (const char* server :
         {"", ":123", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:12x", "[::1", "[::1]x"}) {
        const engine::Outcome<std::chrono::milliseconds> result = SntpClient::QueryOffset(server, 100ms);
        EXPECT_FALSE(result.IsSuccess()) << server;
        EXPECT_NE(result.GetError().find("is not a time server address"), std::string::npos)
            << server << ": " << result.GetError();
    }
}

}  // namespace
}  // namespace engine
