#include "support/TableWebFetcher.h"

#include <algorithm>
#include <span>

#include "platform/net/WebRequest.h"
#include "platform/net/WebResponse.h"

namespace keel::test {

void TableWebFetcher::Serve(std::string address, Answer answer) {
    m_served[std::move(address)] = std::move(answer);
}

void TableWebFetcher::Serve(std::string address, std::string_view body) {
    Serve(std::move(address), Answer{.body = std::string(body)});
}

void TableWebFetcher::Queue(std::string address, Answer answer, int times) {
    auto& queue = m_queued[std::move(address)];
    queue.insert(queue.end(), static_cast<std::size_t>(times), answer);
}

void TableWebFetcher::Remove(const std::string& address) {
    m_served.erase(address);
    m_queued.erase(address);
}

int TableWebFetcher::RequestCount(std::string_view address) const {
    const auto count = m_requestCounts.find(address);
    return count == m_requestCounts.end() ? 0 : count->second;
}

const engine::TransferLimits* TableWebFetcher::LatestLimits(std::string_view address) const {
    const auto limits = m_latestLimits.find(address);
    return limits == m_latestLimits.end() ? nullptr : &limits->second;
}

std::shared_ptr<engine::WebRequest> TableWebFetcher::Get(std::string address,
                                                         const engine::TransferLimits& limits,
                                                         const engine::WebRequestOptions& options) {
    ++m_requestCounts[address];
    m_latestLimits[address] = limits;
    auto response =
        std::make_shared<engine::WebResponse>(limits.maxBytes, options.digestBody, options.bodySink);
    m_transfers.push_back({response, AnswerFor(address)});
    return std::make_shared<engine::WebRequest>(std::move(response), nullptr);
}

TableWebFetcher::Answer TableWebFetcher::AnswerFor(const std::string& address) {
    if (const auto queued = m_queued.find(address); queued != m_queued.end() && !queued->second.empty()) {
        Answer answer = std::move(queued->second.front());
        queued->second.pop_front();
        return answer;
    }
    if (const auto served = m_served.find(address); served != m_served.end()) {
        return served->second;
    }
    return Answer{.status = 404, .body = "not found"};
}

void TableWebFetcher::FrameStarted() {
    std::erase_if(m_transfers, [](Transfer& transfer) { return !Step(transfer); });
}

bool TableWebFetcher::Step(Transfer& transfer) {
    engine::WebResponse& response = *transfer.response;
    const Answer& answer = transfer.answer;
    if (response.IsDone()) {
        return false;
    }
    if (!answer.failure.empty()) {
        if (transfer.framesDone++ < answer.frames) {
            return true;
        }
        response.Fail(answer.failure);
        return false;
    }
    if (transfer.framesDone == 0) {
        response.SetResponseCode(answer.status);
        if (answer.status < 400 && !response.ExpectSize(answer.announcedBytes.value_or(answer.body.size()))) {
            return false;
        }
    }
    const std::size_t parts = static_cast<std::size_t>(answer.frames) + 1;
    const std::size_t done = static_cast<std::size_t>(transfer.framesDone++);
    const std::size_t from = answer.body.size() * done / parts;
    const std::size_t to = answer.body.size() * (done + 1) / parts;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.body.data());
    if (answer.status < 400 && !response.Append(std::span(bytes + from, to - from))) {
        return false;
    }
    if (done + 1 < parts) {
        return true;
    }
    if (answer.status >= 400) {
        response.Fail("HTTP/1.1 " + std::to_string(answer.status));
    } else {
        response.Succeed();
    }
    return false;
}

}  // namespace keel::test
