#pragma once

namespace engine {

// What a web request does with its body besides holding it.
struct WebRequestOptions {
    // The body's SHA-256 is computed as its chunks arrive, on the fetcher's thread, so a download is
    // verified without a second pass over it (WebRequest::BodySha256).
    bool digestBody = false;
};

}  // namespace engine
