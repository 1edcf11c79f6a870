/*
 * Gives the owner of a transfer a handle that keeps no progress or result itself: the queries read
 * a response object held through a shared pointer, which can therefore outlive the handle. Control
 * goes the other way only through Abort, which the destructor also calls.
 */
#include "platform/net/WebRequest.h"

#include <algorithm>

#include "platform/net/NetworkThread.h"
#include "platform/net/WebResponse.h"

namespace engine {

WebRequest::WebRequest(std::shared_ptr<WebResponse> response, std::function<void()> onAbort)
    : m_response(std::move(response)), m_onAbort(std::move(onAbort)) {}

WebRequest::~WebRequest() {
    Abort();
}

bool WebRequest::IsDone() const {
    return m_response->IsDone();
}

std::uint64_t WebRequest::DownloadedBytes() const {
    return m_response->ReceivedBytes();
}

// 300 of 1200 bytes give 0.25. An unknown size gives 0 until the request succeeds, and a failed
// request keeps the ratio it reached; the cap covers a body longer than expected.
float WebRequest::DownloadProgress() const {
    if (m_response->IsDone() && m_response->Error().empty()) {
        return 1.0F;
    }
    const std::uint64_t expected = m_response->ExpectedBytes();
    if (expected == 0) {
        return 0.0F;
    }
    const auto ratio = static_cast<double>(m_response->ReceivedBytes()) / static_cast<double>(expected);
    return static_cast<float>(std::min(ratio, 1.0));
}

std::string WebRequest::Error() const {
    return m_response->Error();
}

long WebRequest::ResponseCode() const {
    return m_response->ResponseCode();
}

const std::vector<std::uint8_t>& WebRequest::Data() const {
    return m_response->Data();
}

std::vector<std::uint8_t> WebRequest::TakeData() { return m_response->TakeData(); }

std::optional<Sha256Digest::Value> WebRequest::BodySha256() const {
    return m_response->BodySha256();
}

// Without an expected digest everything passes. With one, a request that has no digest of its body
// fails.
Outcome<> WebRequest::MatchesSha256(const std::optional<Sha256Digest::Value>& expected) const {
    if (!expected) {
        return Success();
    }
    const std::optional<Sha256Digest::Value> received = BodySha256();
    if (received == expected) {
        return Success();
    }
    return Failure{"SHA-256 mismatch: expected " + Sha256Digest::ToHex(*expected) + ", received " +
                   (received ? Sha256Digest::ToHex(*received) : std::string("no digest"))};
}

std::string WebRequest::Text() const {
    const auto& data = Data();
    return {data.begin(), data.end()};
}

// Fail decides whether the abort still takes effect; the callback, which may be empty, runs only
// then.
void WebRequest::Abort() {
    if (m_response->Fail("aborted") && m_onAbort) {
        m_onAbort();
    }
}

bool WebRequest::WaitForCompletion(std::chrono::milliseconds timeout) const {
    return m_response->WaitUntilDone(timeout);
}

void WebRequest::ShutdownNetwork() {
    NetworkThread::Instance().Shutdown();
}

}  // namespace engine
