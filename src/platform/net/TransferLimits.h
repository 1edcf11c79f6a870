#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace engine {

// What one web transfer may take. A transfer past any of these fails like a dropped connection,
// with an error that names the limit. The defaults bound nothing but a dead connection; callers
// that know what they fetch derive tighter ones (TransferPolicy).
struct TransferLimits {
    static constexpr std::uint64_t kUnlimitedBytes = std::numeric_limits<std::uint64_t>::max();

    // The largest body accepted, announced or received; a body past it fails at once.
    std::uint64_t maxBytes = kUnlimitedBytes;
    // From the start of the request to its last byte; zero: none.
    std::chrono::milliseconds deadline{0};
    // The transfer fails once it has received less than this rate for the whole rate window.
    std::uint64_t minBytesPerSecond = 1;
    std::chrono::seconds rateWindow{30};
};

}  // namespace engine
