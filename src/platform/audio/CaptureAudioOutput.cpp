/*
 * Counts and hashes the samples it is given, carrying the hash from one Write to the next, so the
 * checksum does not depend on how a mix was split into blocks.
 */
#include "platform/audio/CaptureAudioOutput.h"

#include <algorithm>
#include <cmath>

namespace engine {

void CaptureAudioOutput::Write(std::span<const float> samples) {
    m_frames += static_cast<std::int64_t>(samples.size()) / kChannels;
    m_checksum = ChecksumOf(samples, m_checksum);
    if (m_keepSamples) {
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
    }
}

std::uint64_t CaptureAudioOutput::ChecksumOf(std::span<const float> samples, std::uint64_t start) {
    constexpr std::uint64_t kPrime = 1099511628211ull;
    std::uint64_t hash = start;
    for (const float sample : samples) {
        // Clamping keeps loud samples within 16 bits: 1.5 becomes 32767. Hashing the low byte
        // first by arithmetic makes the sum independent of the machine's byte order.
        const auto quantized = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)));
        hash = (hash ^ (quantized & 0xFF)) * kPrime;
        hash = (hash ^ (quantized >> 8)) * kPrime;
    }
    return hash;
}

}  // namespace engine
