/*
 * Reads a clip frame by frame and resamples it into the mixer's buffer. Play opens a reader and
 * fills a window of two frames, m_current and m_next, before it registers with the mixer; MixInto
 * then interpolates inside the window, Advance slides it and Fetch refills its far end. A failed
 * read stops the source from within Fetch, which is why callers test the result or IsPlaying
 * afterwards.
 */
#include "platform/audio/AudioSource.h"

#include "platform/audio/AudioMixer.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(engine::AudioSource, loop, volume);

namespace engine {

void AudioSource::Play() {
    // Stopping first means that a Play which fails below leaves the source silent, not playing its
    // earlier clip.
    Stop();
    AudioClip* target = clip.Get();
    if (target == nullptr) {
        Log::Warning("[AudioSource] " + GetName() + ": Play without a clip");
        return;
    }
    if (!IsActiveAndEnabled()) {
        Log::Warning("[AudioSource] " + GetName() + ": Play on a source that is disabled or inactive");
        return;
    }
    Outcome<std::unique_ptr<AudioClipReader>> reader = AudioClipReader::Open(*target);
    if (!reader.IsSuccess()) {
        Log::Error("[AudioSource] " + GetName() + ": " + reader.GetError());
        return;
    }
    m_reader = std::move(reader).TakeValue();
    m_playing = target;
    m_fraction = 0.0;
    // No first frame means an empty clip or a failed read; either way there is nothing to play.
    if (!Fetch(m_current, m_currentIndex)) {
        Stop();
        return;
    }
    m_hasNext = Fetch(m_next, m_nextIndex);
    // A clip of one frame still plays without a next frame, but a failed second read has stopped
    // the source, which must then not be added.
    if (IsPlaying()) {
        AudioMixer::Obtain(GetWorld()).Add(*this);
    }
}

void AudioSource::Stop() {
    m_reader.reset();
    m_playing = nullptr;
    m_hasNext = false;
}

double AudioSource::Time() const {
    if (!IsPlaying()) {
        return 0.0;
    }
    return (static_cast<double>(m_currentIndex) + m_fraction) / m_playing->Frequency();
}

std::int64_t AudioSource::MixInto(std::span<float> mix, std::int32_t frequency) {
    if (!IsPlaying()) {
        // IsPlaying can turn false without a Stop, for example when `clip` was changed, so the
        // reader is released here.
        Stop();
        return 0;
    }
    // Clip frames per output frame: a 24000 Hz clip at 48000 Hz steps by 0.5, so every second
    // output frame lies halfway between two clip frames.
    const double step = static_cast<double>(m_playing->Frequency()) / frequency;
    const auto frames = static_cast<std::int64_t>(mix.size()) / 2;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        // The last frame has no successor and is blended with itself, which holds its value.
        const StereoFrame& after = m_hasNext ? m_next : m_current;
        const auto weight = static_cast<float>(m_fraction);
        mix[2 * frame] += volume * (m_current.left + (after.left - m_current.left) * weight);
        mix[2 * frame + 1] += volume * (m_current.right + (after.right - m_current.right) * weight);
        m_fraction += step;
        // A step above 1 can pass several clip frames at once: 96000 Hz into 48000 Hz advances
        // twice per output frame.
        while (m_fraction >= 1.0) {
            m_fraction -= 1.0;
            if (!Advance()) {
                Stop();
                return frame + 1;
            }
        }
    }
    return frames;
}

bool AudioSource::Advance() {
    if (!m_hasNext) {
        return false;
    }
    m_current = m_next;
    m_currentIndex = m_nextIndex;
    m_hasNext = Fetch(m_next, m_nextIndex);
    return IsPlaying();
}

bool AudioSource::Fetch(StereoFrame& frame, std::int64_t& index) {
    Outcome<bool> read = m_reader->Next(frame);
    // Only a reader that has moved past the start is rewound, and only once per call, so an empty
    // looping clip ends instead of repeating forever.
    if (read.IsSuccess() && !read.GetValue() && loop && m_reader->Position() > 0) {
        if (Outcome<> rewound = m_reader->Rewind(); !rewound.IsSuccess()) {
            read = Failure{rewound.GetError()};
        } else {
            read = m_reader->Next(frame);
        }
    }
    if (!read.IsSuccess()) {
        Log::Error("[AudioSource] " + GetName() + ": " + read.GetError());
        Stop();
        return false;
    }
    // The position is already past the frame just read, so its index is one less; after a rewind
    // it starts again at 0.
    index = m_reader->Position() - 1;
    return read.GetValue();
}

}  // namespace engine
