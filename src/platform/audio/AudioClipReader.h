#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/assets/AudioClip.h"
#include "platform/assets/AudioDecoder.h"
#include "platform/core/Outcome.h"

namespace engine {

// A stereo frame: a mono clip is heard on both sides; of more channels, the first two are kept.
struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
};

// Reads a clip's frames one after another as stereo: from its samples when it was decompressed
// on load, from a decoder of its own, block by block, when it streams. A decompressed clip is read
// in place, so the reader must not be read once the clip is freed (AudioSource checks its clip
// before every mix); a streaming reader shares the encoded bytes. Main thread only.
class AudioClipReader {
public:
    static constexpr std::int64_t kBlockFrames = 1024;

    static Outcome<std::unique_ptr<AudioClipReader>> Open(const AudioClip& clip);

    // The next frame, false at the end of the clip; a failure when a streamed block cannot be
    // decoded.
    Outcome<bool> Next(StereoFrame& frame);
    // Back to the first frame.
    Outcome<> Rewind();
    // Frames read since the start (or the last rewind).
    std::int64_t Position() const { return m_position; }

private:
    AudioClipReader(const AudioClip& clip, std::unique_ptr<AudioDecoder> decoder);
    Outcome<> Refill();

    std::int32_t m_channels;
    const std::vector<float>* m_decoded;      // the clip's samples, or the decoded block
    std::unique_ptr<AudioDecoder> m_decoder;  // streaming only
    std::vector<float> m_block;
    std::size_t m_at = 0;  // next sample in *m_decoded
    std::int64_t m_position = 0;
};

}  // namespace engine
