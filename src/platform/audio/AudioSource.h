#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioClipReader.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace engine {

// Plays one clip through the world's AudioMixer: Play starts it from the beginning, Stop ends it
// and goes back there; a looping source starts again at its end. A clip of another frequency than
// the output is resampled (linear). Changing `clip` while playing stops the source, as does
// disabling it or the clip being freed. A streamed clip is decoded block by block as it plays.
// Main thread only.
class AudioSource final : public Component {
public:
    // Set by code: scene documents do not name assets yet.
    Ref<AudioClip> clip;
    bool loop = false;
    float volume = 1.0f;

    // With no clip, or on a source that is disabled or inactive, logs a warning and plays nothing.
    void Play();
    void Stop();
    // False also once the clip being played was freed or `clip` was changed.
    bool IsPlaying() const { return m_reader != nullptr && m_playing && clip == m_playing; }
    // Seconds into the clip; 0 when stopped.
    double Time() const;

    // For the mixer: adds the next frames at `frequency` into `mix` (interleaved stereo), scaled by
    // `volume`; returns how many it added, fewer than asked when the clip ended (the source is then
    // stopped).
    std::int64_t MixInto(std::span<float> mix, std::int32_t frequency);

protected:
    void OnDisable() override { Stop(); }

private:
    // Reads the frame after m_next into m_next (wrapping round for a looping source); false at the
    // end or on a decoding failure, which stops the source.
    bool Fetch(StereoFrame& frame, std::int64_t& index);
    // Moves on by one frame of the clip; false once the last one was heard.
    bool Advance();

    std::unique_ptr<AudioClipReader> m_reader;
    Ref<AudioClip> m_playing;  // the clip m_reader reads
    // Linear resampling between the frame heard (m_current) and the one after it (m_next).
    StereoFrame m_current;
    StereoFrame m_next;
    std::int64_t m_currentIndex = 0;
    std::int64_t m_nextIndex = 0;
    bool m_hasNext = false;
    double m_fraction = 0.0;
};

}  // namespace engine
