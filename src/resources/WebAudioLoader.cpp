#include "resources/WebAudioLoader.h"

#include "boot/UDebug.h"
#include "platform/assets/AudioType.h"
#include "platform/audio/AudioClipRequest.h"
#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(KSN::WebAudioLoader, m_AudioSource, m_AudioURL, m_Play);

namespace KSN {

void WebAudioLoader::StartPlay() {
    m_Play = true;
    if (m_WebAudio) {
        Apply();
        return;
    }
    if (m_AudioURL.empty()) {
        UDebug::LogError("[WebAudioLoader] " + GetName() +
                         ": no music address is set, nothing is downloaded");
        return;
    }
    StartRoutine(Download(m_AudioURL));
}

void WebAudioLoader::StopPlay() {
    m_Play = false;
    if (m_WebAudio) {
        Apply();
    }
}

void WebAudioLoader::AbortDownloads() {
    StopAllRoutines();
}

engine::Routine WebAudioLoader::Download(std::string url) {
    // Held by this routine's frame alone: stopping the routine releases it, which aborts it.
    const std::shared_ptr<engine::AudioClipRequest> request =
        engine::AudioClipRequest::Get(url, engine::AudioType::Unknown, true);
    co_await request;
    if (const std::string error = request->Error(); !error.empty()) {
        UDebug::Log(error + " url:" + url);
        co_return;
    }
    m_WebAudio = request->TakeClip();
    Apply();
}

void WebAudioLoader::Apply() {
    engine::AudioSource* source = m_AudioSource.Get();
    if (source == nullptr) {
        return;
    }
    source->clip = m_WebAudio.get();
    if (m_Play) {
        source->Play();
    } else {
        source->Stop();
    }
}

}  // namespace KSN
