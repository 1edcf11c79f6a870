#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/net/TransferLimits.h"
#include "platform/net/WebRequestOptions.h"

namespace engine {

class WebRequest;

// Where web requests come from: the engine's network thread (NetworkThread), or a stand-in of a
// test. Code reaches the world's one through World::GetWebFetcher().
//
// Contract of every fetcher:
// - Get() starts a GET of `address` (the address forms of WebRequest) and never blocks. It does not
//   throw for a request that cannot be served: that request is returned failed instead.
// - Every request completes exactly once, with success or an error, and nothing about it changes
//   afterwards (WebResponse publishes the result once).
// - The owner may drop its handle at any moment, also while the request is in flight: releasing
//   the last handle aborts the request, and the fetcher lets its transfer go without completing it
//   a second time.
// - A transfer past one of its `limits` fails, like a dropped connection.
// - With `options.digestBody` the response digests the body as it arrives, and with
//   `options.bodySink` it hands the body to the sink (WebResponse does both, so a fetcher only hands
//   the options to the response it makes). A fetcher that does not ask for `options.firstByte`'s
//   range answers the whole body, as a server that ignores ranges does.
// Get() and FrameStarted() are called on the main thread.
class WebFetcher {
public:
    virtual ~WebFetcher() = default;

    virtual std::shared_ptr<WebRequest> Get(std::string address, const TransferLimits& limits,
                                            const WebRequestOptions& options) = 0;
    std::shared_ptr<WebRequest> Get(std::string address, const TransferLimits& limits) {
        return Get(std::move(address), limits, WebRequestOptions{});
    }
    // Called by the world at the start of every frame. A fetcher that completes requests on a thread
    // of its own has nothing to do here; one that answers on the frame clock answers here.
    virtual void FrameStarted() {}
};

}  // namespace engine
