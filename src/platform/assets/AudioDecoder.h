#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Outcome.h"

struct sf_private_tag;

namespace engine {

// What a decoder reports about its stream. `frames` is what the container declares, which a
// damaged or hostile file may overstate: readers stop where the decoded data ends.
struct AudioFormat {
    std::int32_t channels = 0;
    std::int32_t frequency = 0;  // sample frames per second
    std::int64_t frames = 0;     // sample frames, each holding one sample per channel
};

// One open decoding of encoded audio held in memory (WAV, FLAC, Ogg Vorbis, Ogg Opus, MP3, through
// libsndfile's virtual I/O), decoded block by block into interleaved float samples in [-1, 1].
// Shares the encoded bytes, so a streamed clip and any number of its decoders keep one copy.
//
// Bounded: the container is refused unless it declares 1 to kMaxChannels channels and 1 to
// kMaxFrequency frames per second; nothing is allocated from a size a header declares, so a caller
// decodes into buffers of its own size. Open is safe on any thread; each decoder is used by one
// thread at a time.
class AudioDecoder {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    static constexpr std::int32_t kMaxChannels = 8;
    static constexpr std::int32_t kMaxFrequency = 384000;

    // Recognises the container from the bytes and reads its header; a failure names the reason.
    static Outcome<std::unique_ptr<AudioDecoder>> Open(Bytes encoded);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    const AudioFormat& Format() const { return m_format; }
    // Decodes up to samples.size() / channels frames into `samples`; returns how many, 0 at the end.
    Outcome<std::int64_t> Read(std::span<float> samples);
    // Goes back to the first frame (a looping source plays the stream again).
    Outcome<> Rewind();

private:
    struct Source;
    AudioDecoder(std::unique_ptr<Source> source, sf_private_tag* file, AudioFormat format);

    std::unique_ptr<Source> m_source;
    sf_private_tag* m_file;
    AudioFormat m_format;
};

}  // namespace engine
