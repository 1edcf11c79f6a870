#pragma once

#include <cstdint>
#include <span>

namespace engine {

// Where the mixer sends what it mixed: interleaved stereo float frames at the output's frequency,
// written in the order they are to be heard. A device would play them; keel's outputs count and
// keep them. Main thread only.
class AudioOutput {
public:
    static constexpr std::int32_t kChannels = 2;

    virtual ~AudioOutput() = default;
    virtual std::int32_t Frequency() const = 0;
    // `samples` holds a whole number of frames (kChannels samples each).
    virtual void Write(std::span<const float> samples) = 0;
};

}  // namespace engine
