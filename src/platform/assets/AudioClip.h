#pragma once

#include <cstdint>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/assets/Asset.h"

namespace engine {

// An audio clip of a bundle: the PCM samples of a WAV file (integer PCM of 8, 16, 24 or 32 bits,
// or 32/64-bit float), interleaved as stored. Owned by the bundle it was loaded from (see
// AssetBundle); main thread only.
class AudioClip final : public Asset {
public:
    struct Data {
        std::int32_t channels = 0;
        std::int32_t frequency = 0;  // sample frames per second
        std::int32_t bitsPerSample = 0;
        bool isFloat = false;
        std::int64_t samples = 0;  // sample frames, each holding one sample per channel
        std::vector<std::uint8_t> pcm;
    };
    static constexpr AssetKind kKind = AssetKind::Audio;
    // Reads the RIFF/WAVE structure; throws engine::Exception naming the fault (not a WAV file, no
    // format or data chunk, an unsupported format, a data chunk that runs past the end of the file or
    // ends inside a sample frame).
    static Data Decode(std::vector<std::uint8_t> bytes);

    explicit AudioClip(Data data) : m_data(std::move(data)) {}

    std::int32_t Channels() const { return m_data.channels; }
    std::int32_t Frequency() const { return m_data.frequency; }
    std::int32_t BitsPerSample() const { return m_data.bitsPerSample; }
    bool IsFloat() const { return m_data.isFloat; }
    std::int64_t Samples() const { return m_data.samples; }
    double Length() const { return static_cast<double>(m_data.samples) / m_data.frequency; }
    const std::vector<std::uint8_t>& PcmData() const { return m_data.pcm; }

private:
    Data m_data;
};

}  // namespace engine
