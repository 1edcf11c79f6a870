#pragma once

#include <cstdint>
#include <span>

#include "platform/core/Outcome.h"

namespace engine {

// Where a response's body goes instead of memory (WebRequestOptions::bodySink): a file that a
// download fills, for instance. The fetcher's thread calls it, one call at a time: Start once, before
// the first byte, then Write for every chunk in order. A failure ends the transfer with its message.
class BodySink {
public:
    virtual ~BodySink() = default;

    // The body about to arrive is the file from byte `offset` on: 0 for a whole file, the first byte
    // of the range the server answered for a range request.
    virtual Outcome<> Start(std::uint64_t offset) = 0;
    virtual Outcome<> Write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace engine
