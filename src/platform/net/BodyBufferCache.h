#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace engine {

// The memory of one large response body, kept for a moment after its response is gone, so that a
// large body that follows soon is written into pages that are already there: faulting in fresh
// memory (the kernel clears every page first) costs more than receiving the bytes on a fast link.
// Only bodies of kMinBytes or more are kept, one at a time (a larger one replaces a smaller one),
// and a kept buffer is freed once it has waited kKeepFor unused (Trim, which the network thread
// calls at least once a second), so an idle process holds nothing for long. Safe from any thread.
class BodyBufferCache {
public:
    static constexpr std::size_t kMinBytes = std::size_t{8} << 20;
    static constexpr std::chrono::seconds kKeepFor{2};
    using Clock = std::chrono::steady_clock;

    static BodyBufferCache& Instance();

    // An empty buffer with room for `bytes`: the kept one when it is large enough and at most twice
    // that, else none. A kept buffer that does not fit is freed: two never add up, and a body never
    // carries far more memory than it needs to whoever takes it.
    std::vector<std::uint8_t> Take(std::size_t bytes);
    // Keeps the memory of `buffer` when it is large enough and larger than the one kept.
    void Give(std::vector<std::uint8_t>&& buffer);
    // Frees a buffer kept since before `now` - kKeepFor.
    void Trim(Clock::time_point now);

private:
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_kept;
    Clock::time_point m_keptSince{};
};

}  // namespace engine
