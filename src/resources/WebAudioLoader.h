#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Routine.h"

namespace KSN {

// Plays a piece of music fetched from m_AudioURL on m_AudioSource. The first StartPlay downloads
// it (the container recognised from the body, the clip streamed from the kept bytes); the clip is
// kept in m_WebAudio for later plays. A download that fails, also one whose body is no audio that
// decodes, is logged at info as "ERROR url:URL" and changes nothing, so a later StartPlay tries
// again. Each StartPlay before a clip arrived starts a download of its own; each sets the clip it
// got, the later one replacing the earlier. When a clip arrives it plays only if m_Play is still
// set. The default address is a placeholder on a reserved host that never resolves; an empty
// address logs an error and sends nothing. Destroying the object (or the logic restart) aborts
// the downloads in flight. Main thread only.
class WebAudioLoader final : public engine::Component {
public:
    static constexpr std::string_view kPlaceholderUrl = "https://music.example.invalid/music.ogg";

    engine::Ref<engine::AudioSource> m_AudioSource;
    std::string m_AudioURL{kPlaceholderUrl};
    bool m_Play = false;

    void StartPlay();
    void StopPlay();
    // m_WebAudio: the downloaded clip, absent until the first download succeeded.
    engine::AudioClip* WebAudio() const { return m_WebAudio.get(); }
    // Stops every download in flight (their requests are aborted; no clip arrives from them).
    void AbortDownloads();

private:
    engine::Routine Download(std::string url);
    // Sets the clip on the audio player and plays or stops it as m_Play says.
    void Apply();

    std::unique_ptr<engine::AudioClip> m_WebAudio;
};

}  // namespace KSN
