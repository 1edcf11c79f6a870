/*
 * Turns elapsed time into audio: LateUpdate works out how many output frames are due, and MixBlock
 * sums the sources into one reused buffer and writes it out block by block. Sources enter the list
 * through Add, called by AudioSource::Play after Obtain. A source that stops keeps its entry until
 * DropStopped runs, before and after the mixing, so the list does not change while MixBlock walks
 * it.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(engine::AudioMixer);

namespace engine {

AudioMixer& AudioMixer::Obtain(World& world) {
    AudioMixer* live = m_Instance.Get();
    // A mixer already marked for destruction can still be reached through the reference; a source
    // added to it would go silent once it is gone.
    if (live != nullptr && !live->IsDestroyRequested() && !live->GetSceneObject().IsDestroyRequested()) {
        return *live;
    }
    SceneObject& object = world.CreateObject(std::string(kObjectName));
    object.DontDestroyOnLoad();
    AudioMixer& mixer = object.AddComponent<AudioMixer>();
    m_Instance = &mixer;
    return mixer;
}

void AudioMixer::SetOutput(std::unique_ptr<AudioOutput> output) {
    m_output = output ? std::move(output) : std::make_unique<NullAudioOutput>();
    // The remainder counts frames at the old output's frequency, so it is not carried over to the
    // new one.
    m_carry = 0.0;
}

void AudioMixer::Add(AudioSource& source) {
    const Ref<AudioSource> added(source);
    if (std::find(m_sources.begin(), m_sources.end(), added) == m_sources.end()) {
        m_sources.push_back(added);
    }
}

std::size_t AudioMixer::PlayingCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_sources.begin(), m_sources.end(),
                      [](const Ref<AudioSource>& source) { return source && source->IsPlaying(); }));
}

void AudioMixer::LateUpdate() {
    DropStopped();
    if (m_sources.empty()) {
        m_carry = 0.0;
        return;
    }
    // At 48000 Hz a frame of 0.0167 s makes 801.6 frames due: 801 are mixed and 0.6 is carried, so
    // the next such frame has 802.2 due and mixes 802.
    const double due = GetWorld().GetTime().unscaledDeltaTime() * m_output->Frequency() + m_carry;
    std::int64_t frames = static_cast<std::int64_t>(std::floor(due));
    m_carry = due - static_cast<double>(frames);
    while (frames > 0) {
        const std::int64_t block = std::min(frames, kBlockFrames);
        // A short block means that no source lasted to its end, so further blocks would hold only
        // silence.
        if (MixBlock(block) < block) {
            break;
        }
        frames -= block;
    }
    DropStopped();
}

std::int64_t AudioMixer::MixBlock(std::int64_t frames) {
    // Sources add to what is in the buffer, so it must start at zero for every block.
    m_block.assign(static_cast<std::size_t>(frames * AudioOutput::kChannels), 0.0f);
    std::int64_t written = 0;
    for (const Ref<AudioSource>& source : m_sources) {
        if (source) {
            written = std::max(written, source->MixInto(m_block, m_output->Frequency()));
        }
    }
    m_output->Write(
        std::span<const float>(m_block).first(static_cast<std::size_t>(written * AudioOutput::kChannels)));
    return written;
}

void AudioMixer::DropStopped() {
    std::erase_if(m_sources, [](const Ref<AudioSource>& source) { return !source || !source->IsPlaying(); });
}

}  // namespace engine
