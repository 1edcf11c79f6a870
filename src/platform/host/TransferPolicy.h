#pragma once

#include <cstdint>

#include "platform/net/TransferLimits.h"

namespace engine {

class Application;

// The limits of the update's and the background download's transfers, in one place. Read from
// app.json "settings" (integers; the defaults in brackets):
//   transferBaseSeconds [30] and transferSecondsPerMegabyte [20]: the deadline of a transfer is the
//     base plus this much per megabyte of the size it is expected to have;
//   transferMinBytesPerSecond [1024] over transferRateWindowSeconds [30]: a transfer that stays
//     slower than this for the whole window has failed.
// The size caps are fixed: a file whose size is listed (a patch, a sub-package) may be at most that
// size plus kSizeAllowanceBytes, a version record kRecordMaxBytes, a record's detached signature
// kSignatureMaxBytes (it is 64 bytes; a larger answer is not one), and a file whose size nobody
// lists (a single bundle, a patch the record gives no size for) kUnlistedMaxBytes. A listed or
// capped size also sets the expected size the deadline is reckoned from.
class TransferPolicy {
public:
    static constexpr std::uint64_t kSizeAllowanceBytes = std::uint64_t{64} << 10;
    static constexpr std::uint64_t kRecordMaxBytes = std::uint64_t{16} << 20;
    static constexpr std::uint64_t kSignatureMaxBytes = std::uint64_t{1} << 10;
    static constexpr std::uint64_t kUnlistedMaxBytes = std::uint64_t{1} << 30;

    explicit TransferPolicy(const Application& application);

    // A file listed with `bytes`; zero or less means the list gives no size.
    TransferLimits ForListedSize(std::int64_t bytes) const;
    TransferLimits ForRecord() const;
    TransferLimits ForSignature() const;
    TransferLimits ForUnlistedSize() const;

private:
    TransferLimits Limits(std::uint64_t maxBytes) const;

    std::int64_t m_baseSeconds;
    std::int64_t m_secondsPerMegabyte;
    std::int64_t m_minBytesPerSecond;
    std::int64_t m_rateWindowSeconds;
};

}  // namespace engine
