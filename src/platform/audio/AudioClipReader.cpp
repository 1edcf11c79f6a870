/*
 * Hands out a clip's samples as stereo frames through one cursor, m_at, over the vector m_decoded
 * points to. That is the clip's own samples, or m_block, which Refill loads from the decoder each
 * time the cursor reaches its end.
 */
#include "platform/audio/AudioClipReader.h"

namespace engine {

Outcome<std::unique_ptr<AudioClipReader>> AudioClipReader::Open(const AudioClip& clip) {
    std::unique_ptr<AudioDecoder> decoder;
    if (clip.LoadType() == AudioClipLoadType::Streaming) {
        Outcome<std::unique_ptr<AudioDecoder>> opened = clip.OpenDecoder();
        if (!opened.IsSuccess()) {
            return Failure{opened.GetError()};
        }
        decoder = std::move(opened).TakeValue();
    }
    return std::unique_ptr<AudioClipReader>(new AudioClipReader(clip, std::move(decoder)));
}

AudioClipReader::AudioClipReader(const AudioClip& clip, std::unique_ptr<AudioDecoder> decoder)
    : m_channels(clip.Channels()),
      m_decoded(decoder ? &m_block : &clip.PcmSamples()),
      m_decoder(std::move(decoder)) {}

Outcome<bool> AudioClipReader::Next(StereoFrame& frame) {
    if (m_at >= m_decoded->size()) {
        if (!m_decoder) {
            return false;
        }
        if (Outcome<> refilled = Refill(); !refilled.IsSuccess()) {
            return Failure{refilled.GetError()};
        }
        // A successful read of no frames marks the end of a streamed clip.
        if (m_block.empty()) {
            return false;
        }
    }
    const float* samples = m_decoded->data() + m_at;
    frame.left = samples[0];
    frame.right = m_channels > 1 ? samples[1] : samples[0];
    // Steps over all channels: with six, samples 0 and 1 are heard and the cursor moves by 6.
    m_at += static_cast<std::size_t>(m_channels);
    ++m_position;
    return true;
}

Outcome<> AudioClipReader::Refill() {
    m_block.resize(static_cast<std::size_t>(kBlockFrames * m_channels));
    Outcome<std::int64_t> decoded = m_decoder->Read(m_block);
    if (!decoded.IsSuccess()) {
        m_block.clear();
        return Failure{decoded.GetError()};
    }
    // Read counts frames, so 300 stereo frames leave 600 samples.
    m_block.resize(static_cast<std::size_t>(decoded.GetValue() * m_channels));
    m_at = 0;
    return Success();
}

Outcome<> AudioClipReader::Rewind() {
    m_at = 0;
    m_position = 0;
    if (!m_decoder) {
        return Success();
    }
    // An empty block makes the next call to Next refill from the start.
    m_block.clear();
    return m_decoder->Rewind();
}

}  // namespace engine
