#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace engine {

// An output that records what was played, for tests and measurements: the frames written, a
// checksum of them (FNV-1a over each sample rounded to 16 bits, so equal mixes give equal sums on
// every build), and, when asked for, the samples themselves.
class CaptureAudioOutput final : public AudioOutput {
public:
    explicit CaptureAudioOutput(std::int32_t frequency, bool keepSamples = false)
        : m_frequency(frequency), m_keepSamples(keepSamples) {}

    std::int32_t Frequency() const override { return m_frequency; }
    void Write(std::span<const float> samples) override;

    std::int64_t FramesWritten() const { return m_frames; }
    std::uint64_t Checksum() const { return m_checksum; }
    // Empty unless made with keepSamples.
    const std::vector<float>& Samples() const { return m_samples; }

    // The checksum Write keeps, of `samples` alone.
    static std::uint64_t ChecksumOf(std::span<const float> samples, std::uint64_t start = kChecksumStart);
    static constexpr std::uint64_t kChecksumStart = 14695981039346656037ull;

private:
    std::int32_t m_frequency;
    bool m_keepSamples;
    std::int64_t m_frames = 0;
    std::uint64_t m_checksum = kChecksumStart;
    std::vector<float> m_samples;
};

}  // namespace engine
