/*
 * Turns four integer settings, read once in the constructor, into the limits handed to a transfer.
 * The public methods differ only in the size cap they choose. Limits derives the deadline from
 * that cap, so a larger cap also allows more time, while the slow-rate limits are the same for
 * every transfer.
 */
#include "platform/host/TransferPolicy.h"

#include <algorithm>
#include <chrono>

#include "platform/host/Application.h"

namespace engine {

namespace {

constexpr std::int64_t kDefaultBaseSeconds = 30;
constexpr std::int64_t kDefaultSecondsPerMegabyte = 20;
constexpr std::int64_t kDefaultMinBytesPerSecond = 1024;
constexpr std::int64_t kDefaultRateWindowSeconds = 30;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// A setting below `least` would switch its limit off or make it meaningless.
std::int64_t AtLeast(std::int64_t least, std::int64_t value) {
    return std::max(least, value);
}

}  // namespace

// Zero seconds per megabyte is accepted and leaves the base alone as the deadline; the other three
// settings are raised to at least 1.
TransferPolicy::TransferPolicy(const Application& application)
    : m_baseSeconds(AtLeast(1, application.SettingInt("transferBaseSeconds", kDefaultBaseSeconds))),
      m_secondsPerMegabyte(
          AtLeast(0, application.SettingInt("transferSecondsPerMegabyte", kDefaultSecondsPerMegabyte))),
      m_minBytesPerSecond(
          AtLeast(1, application.SettingInt("transferMinBytesPerSecond", kDefaultMinBytesPerSecond))),
      m_rateWindowSeconds(
          AtLeast(1, application.SettingInt("transferRateWindowSeconds", kDefaultRateWindowSeconds))) {}

TransferLimits TransferPolicy::ForListedSize(std::int64_t bytes) const {
    if (bytes <= 0) {
        return ForUnlistedSize();
    }
    // Only positive sizes get here, so the cast to unsigned keeps the number.
    return Limits(static_cast<std::uint64_t>(bytes) + kSizeAllowanceBytes);
}

TransferLimits TransferPolicy::ForRecord() const {
    return Limits(kRecordMaxBytes);
}

TransferLimits TransferPolicy::ForSignature() const {
    return Limits(kSignatureMaxBytes);
}

TransferLimits TransferPolicy::ForUnlistedSize() const {
    return Limits(kUnlistedMaxBytes);
}

TransferLimits TransferPolicy::Limits(std::uint64_t maxBytes) const {
    // Divided as doubles, so a size below one megabyte still adds its share. With the defaults a
    // record's 16 MiB cap gives 30 + 20 * 16 = 350 seconds.
    const double megabytes = static_cast<double>(maxBytes) / kBytesPerMegabyte;
    const double seconds =
        static_cast<double>(m_baseSeconds) + static_cast<double>(m_secondsPerMegabyte) * megabytes;
    return TransferLimits{
        .maxBytes = maxBytes,
        .deadline = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0)),
        .minBytesPerSecond = static_cast<std::uint64_t>(m_minBytesPerSecond),
        .rateWindow = std::chrono::seconds(m_rateWindowSeconds),
    };
}

}  // namespace engine
