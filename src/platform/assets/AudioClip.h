#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetKind.h"
#include "platform/assets/AudioDecoder.h"
#include "platform/core/Outcome.h"

namespace engine {

// How a clip holds its audio.
enum class AudioClipLoadType : std::int32_t {
    DecompressOnLoad = 0,  // decoded once into float samples; playing costs no decoding
    Streaming = 1,         // keeps the encoded bytes; each player decodes blocks as it plays
};

// An audio clip: WAV, FLAC, Ogg Vorbis/Opus or MP3 (AudioDecoder), of a bundle or a download.
// A decompressed clip holds interleaved float samples; a streamed one shares its encoded bytes
// with every decoder opened on it (OpenDecoder), so its size stays that of the file. A bundle's
// clip is decompressed and owned by its bundle (see AssetBundle); main thread only.
class AudioClip final : public Asset {
public:
    // At most this many samples (all channels) are decoded on load, 256 MiB of floats: a longer
    // piece is loaded streamed.
    static constexpr std::int64_t kMaxDecodedSamples = std::int64_t{1} << 26;

    struct Data {
        AudioFormat format;
        AudioClipLoadType loadType = AudioClipLoadType::DecompressOnLoad;
        std::vector<float> samples;   // decompressed: format.frames * format.channels of them
        AudioDecoder::Bytes encoded;  // streamed: the file
    };
    static constexpr AssetKind kKind = AssetKind::Audio;

    // A decompressed clip of a bundle entry; throws engine::Exception with Load's reason. Safe on
    // any thread.
    static Data Decode(std::vector<std::uint8_t> bytes);
    // Opens the bytes as `loadType` says. Decompressed: every frame decoded, `format.frames` the
    // frames actually present (not what the header claims), a failure past kMaxDecodedSamples; the
    // header's size is believed for the first allocation only up to 64 samples per encoded byte.
    // Streamed: the header read and checked. A failure names the reason. Safe on any thread.
    static Outcome<Data> Load(std::vector<std::uint8_t> bytes, AudioClipLoadType loadType);

    explicit AudioClip(Data data) : m_data(std::move(data)) {}

    std::int32_t Channels() const { return m_data.format.channels; }
    std::int32_t Frequency() const { return m_data.format.frequency; }
    // Sample frames; for a streamed clip as its container declares them.
    std::int64_t Samples() const { return m_data.format.frames; }
    double Length() const { return static_cast<double>(Samples()) / Frequency(); }
    AudioClipLoadType LoadType() const { return m_data.loadType; }
    // The decoded samples, interleaved; empty for a streamed clip.
    const std::vector<float>& PcmSamples() const { return m_data.samples; }
    // A new decoder at the first frame of a streamed clip (shares its bytes, so it may outlive the
    // clip); for a decompressed clip, a failure.
    Outcome<std::unique_ptr<AudioDecoder>> OpenDecoder() const;

private:
    Data m_data;
};

}  // namespace engine
