#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/core/Sha256Digest.h"

namespace engine {

class WebResponse;

// A GET of one address, made by a WebFetcher (World::GetWebFetcher(); the network thread serves
// them), so that no call but WaitForCompletion() blocks. Addresses: http:// and https:// (TLS
// verified against the system's CA bundle; redirects followed, to http(s) only), file://PATH, a
// plain PATH, jar:file://PATH and jar:file://PATH!/ENTRY (the entry ENTRY of the zip archive PATH,
// as a game reads its package).
//
// Threads: the fetcher's thread writes the results; the owner reads them. IsDone() is an acquire
// load that pairs with the fetcher's release store when it finishes: once it returned true,
// Data(), Text(), Error() and ResponseCode() are final and safe to read from that thread. Before
// that, DownloadedBytes(), DownloadProgress() and ResponseCode() are snapshots, and Data(), Text()
// and Error() are empty. Releasing the last handle of an unfinished request aborts it.
class WebRequest {
public:
    // For fetchers: `response` is what the fetcher fills; `onAbort`, if set, is called when an abort
    // has finished the response, so that the fetcher lets the transfer go promptly.
    WebRequest(std::shared_ptr<WebResponse> response, std::function<void()> onAbort);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    bool IsDone() const;
    // Body bytes received so far; rises while the transfer runs.
    std::uint64_t DownloadedBytes() const;
    // 0..1 of the announced size; 0 while the size is unknown; 1 once finished successfully.
    float DownloadProgress() const;
    // Empty on success. Set for a network failure, a body shorter than its announced length, a
    // missing file or archive entry, an HTTP status of 400 or more (the status line, such as
    // "HTTP/1.1 404 Not Found"), a transfer past one of its TransferLimits and an abort ("aborted").
    std::string Error() const;
    // The HTTP status of the latest response; 0 for file reads and for failures without a response.
    long ResponseCode() const;
    const std::vector<std::uint8_t>& Data() const;
    std::string Text() const;
    // Once done: hands the body over without a copy (a large patch stays in memory once); Data()
    // is empty afterwards. Empty before the request is done.
    std::vector<std::uint8_t> TakeData();
    // Once done successfully, for a request made with WebRequestOptions::digestBody: the SHA-256 of
    // the body, computed while it arrived (also after TakeData()). Absent otherwise.
    std::optional<Sha256Digest::Value> BodySha256() const;
    // Once done successfully: Success when `expected` is absent or is the body's digest (the request
    // must then have been made with digestBody); otherwise a Failure naming both digests.
    Outcome<> MatchesSha256(const std::optional<Sha256Digest::Value>& expected) const;

    // Ends the request at once with the error "aborted"; IsDone() is true on return. Does nothing
    // to a finished request, so a second call changes nothing.
    void Abort();
    // Blocks until done or until the timeout passes; returns IsDone(). For tools and tests: the
    // frame loop polls IsDone() instead.
    bool WaitForCompletion(std::chrono::milliseconds timeout) const;

    // Stops the network thread, failing every unfinished request; later requests fail at once.
    // Also happens at process exit.
    static void ShutdownNetwork();

private:
    std::shared_ptr<WebResponse> m_response;
    std::function<void()> m_onAbort;
};

}  // namespace engine
