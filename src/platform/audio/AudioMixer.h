#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace engine {

class World;

// The world's mixer: one root object under a fixed name, kept across scene changes, made when the
// first source plays. Every frame (LateUpdate) it mixes as many frames as that frame's unscaled
// time lasted at the output's frequency (a remainder carried to the next frame), adding the
// playing sources, and writes them to its output. Nothing is written while no source plays; in a
// frame in which every source ends, only up to the last one's end. The output is a NullAudioOutput
// until SetOutput replaces it. Main thread only.
class AudioMixer final : public Component {
public:
    static constexpr std::string_view kObjectName = "AudioMixer";
    static constexpr std::int64_t kBlockFrames = 1024;

    // The live mixer, or a new one in `world` when there is none or the one there is being destroyed.
    static AudioMixer& Obtain(World& world);

    // An absent output is a NullAudioOutput.
    void SetOutput(std::unique_ptr<AudioOutput> output);
    AudioOutput& Output() const { return *m_output; }

    // A source that started playing; it is mixed until it stops or is freed. Adding it again
    // changes nothing.
    void Add(AudioSource& source);
    std::size_t PlayingCount() const;

protected:
    void LateUpdate() override;

private:
    // Mixes one block of at most `frames`; returns the frames written.
    std::int64_t MixBlock(std::int64_t frames);
    void DropStopped();

    static inline Ref<AudioMixer> m_Instance;

    std::unique_ptr<AudioOutput> m_output = std::make_unique<NullAudioOutput>();
    std::vector<Ref<AudioSource>> m_sources;
    std::vector<float> m_block;
    double m_carry = 0.0;
};

}  // namespace engine
