#include "platform/assets/AudioClip.h"

#include <algorithm>
#include <string>

#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr std::int64_t kBlockFrames = 4096;
// No codec keel reads packs more samples than this into one byte (a pure tone in Vorbis packs
// about 25), so a header claiming more is not believed for the first allocation.
constexpr std::int64_t kMostSamplesPerByte = 64;

// Every frame of the decoder. The buffer is first sized from what the header declares, as far as
// the encoded size makes it believable, and grows block by block past that.
Outcome<std::vector<float>> DecodeAll(AudioDecoder& decoder, std::size_t encodedBytes) {
    const auto channels = static_cast<std::size_t>(decoder.Format().channels);
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(
        std::min({decoder.Format().frames * decoder.Format().channels, AudioClip::kMaxDecodedSamples,
                  static_cast<std::int64_t>(encodedBytes) * kMostSamplesPerByte})));
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
    while (true) {
        Outcome<std::int64_t> decoded = decoder.Read(block);
        if (!decoded.IsSuccess()) {
            return Failure{decoded.GetError()};
        }
        const auto count = static_cast<std::size_t>(decoded.GetValue()) * channels;
        if (count == 0) {
            return samples;
        }
        if (static_cast<std::int64_t>(samples.size() + count) > AudioClip::kMaxDecodedSamples) {
            return Failure{"the audio decodes to more than " + std::to_string(AudioClip::kMaxDecodedSamples) +
                           " samples; load it streamed"};
        }
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
    }
}

}  // namespace

AudioClip::Data AudioClip::Decode(std::vector<std::uint8_t> bytes) {
    Outcome<Data> data = Load(std::move(bytes), AudioClipLoadType::DecompressOnLoad);
    if (!data.IsSuccess()) {
        throw Exception(data.GetError());
    }
    return std::move(data).TakeValue();
}

Outcome<AudioClip::Data> AudioClip::Load(std::vector<std::uint8_t> bytes, AudioClipLoadType loadType) {
    auto encoded = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    Outcome<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::Open(encoded);
    if (!decoder.IsSuccess()) {
        return Failure{decoder.GetError()};
    }
    Data data{decoder.GetValue()->Format(), loadType, {}, {}};
    if (loadType == AudioClipLoadType::Streaming) {
        data.encoded = std::move(encoded);
        return data;
    }
    Outcome<std::vector<float>> samples = DecodeAll(*decoder.GetValue(), encoded->size());
    if (!samples.IsSuccess()) {
        return Failure{samples.GetError()};
    }
    data.samples = std::move(samples).TakeValue();
    data.format.frames = static_cast<std::int64_t>(data.samples.size()) / data.format.channels;
    return data;
}

Outcome<std::unique_ptr<AudioDecoder>> AudioClip::OpenDecoder() const {
    if (m_data.loadType != AudioClipLoadType::Streaming) {
        return Failure{"a decompressed clip has no decoder"};
    }
    return AudioDecoder::Open(m_data.encoded);
}

}  // namespace engine
