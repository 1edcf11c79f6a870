#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/WebFetcher.h"

namespace engine {
class WebResponse;
}

namespace keel::test {

// A WebFetcher that answers from a table instead of the network, on the world's frames: a request
// made in frame N is answered at the start of frame N + 1 + `frames` (its body arriving in even
// parts over those frames), so a routine awaiting it resumes in that frame. No thread and no
// socket: a test drives it with World::Frame(seconds) alone, and what happens depends on frames,
// never on how fast a machine is.
//
// Keeps the WebFetcher contract: one completion per request, and a request dropped in flight is
// let go at the next frame without being answered. The size cap of TransferLimits holds as on the
// network (the response enforces it); deadlines and rates are real-time matters of the network
// thread and are not modelled. A range request is answered with the whole body, as by a server
// that ignores ranges. An address missing from the table is answered 404. Main thread only.
class TableWebFetcher : public engine::WebFetcher {
public:
    struct Answer {
        long status = 200;
        std::string body{};
        std::optional<std::uint64_t> announcedBytes{};  // the announced length; the body's size if absent
        std::string failure{};                          // set: no response, the request fails with this
        int frames = 0;                                 // frames the transfer takes beyond the first
    };

    // The answer for `address` from now on.
    void Serve(std::string address, Answer answer);
    void Serve(std::string address, std::string_view body);
    // The next `times` requests of `address` get `answer`; the later ones the served answer again.
    void Queue(std::string address, Answer answer, int times = 1);
    // `address` is answered 404 again.
    void Remove(const std::string& address);

    int RequestCount(std::string_view address) const;
    // The limits the latest request of `address` was made with; nullptr if there was none.
    const engine::TransferLimits* LatestLimits(std::string_view address) const;
    // Requests not answered yet; a dropped one counts until the next frame lets it go.
    std::size_t InFlight() const { return m_transfers.size(); }

    using engine::WebFetcher::Get;
    std::shared_ptr<engine::WebRequest> Get(std::string address, const engine::TransferLimits& limits,
                                            const engine::WebRequestOptions& options) override;
    void FrameStarted() override;

private:
    struct Transfer {
        std::shared_ptr<engine::WebResponse> response;
        Answer answer;
        int framesDone = 0;
    };

    Answer AnswerFor(const std::string& address);
    // False once the transfer is over (answered, failed or dropped).
    static bool Step(Transfer& transfer);

    std::map<std::string, Answer, std::less<>> m_served;
    std::map<std::string, std::deque<Answer>, std::less<>> m_queued;
    std::map<std::string, int, std::less<>> m_requestCounts;
    std::map<std::string, engine::TransferLimits, std::less<>> m_latestLimits;
    std::vector<Transfer> m_transfers;
};

}  // namespace keel::test
