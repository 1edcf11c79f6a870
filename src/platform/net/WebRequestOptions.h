#pragma once

#include <cstdint>
#include <memory>

namespace engine {

class BodySink;

// What a web request does with its body besides holding it.
struct WebRequestOptions {
    // The body's SHA-256 is computed as its chunks arrive, on the fetcher's thread, so a download is
    // verified without a second pass over it (WebRequest::BodySha256). Only for a body held in memory.
    bool digestBody = false;
    // Set: the body goes to this sink instead of memory (Data() stays empty), and the size cap of
    // TransferLimits holds for the sink's file: the range's first byte plus the bytes received.
    std::shared_ptr<BodySink> bodySink{};
    // Above zero: an HTTP(S) request asks for the body from this byte on ("Range: bytes=N-"). The
    // server may answer the range or the whole body; the sink's Start says which it got. File reads
    // and servers that ignore ranges answer the whole body. Only with a bodySink.
    std::uint64_t firstByte = 0;
};

}  // namespace engine
