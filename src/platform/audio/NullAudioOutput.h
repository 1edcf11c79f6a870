#pragma once

#include <cstdint>

#include "platform/audio/AudioOutput.h"

namespace engine {

// The output of a player without an audio device: frames are mixed as on a device and dropped,
// so playback advances and ends on time. Counts what it was given.
class NullAudioOutput final : public AudioOutput {
public:
    static constexpr std::int32_t kDefaultFrequency = 48000;

    explicit NullAudioOutput(std::int32_t frequency = kDefaultFrequency) : m_frequency(frequency) {}

    std::int32_t Frequency() const override { return m_frequency; }
    void Write(std::span<const float> samples) override {
        m_frames += static_cast<std::int64_t>(samples.size()) / kChannels;
    }
    std::int64_t FramesWritten() const { return m_frames; }

private:
    std::int32_t m_frequency;
    std::int64_t m_frames = 0;
};

}  // namespace engine
