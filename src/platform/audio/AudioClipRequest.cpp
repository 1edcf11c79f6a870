/*
 * Downloads audio and opens it as a clip, moved along by polling. Once the download has ended
 * without an error, IsDone calls StartOpen, which checks the body's format and runs
 * AudioClip::Load in a Task. Error and TakeClip go through IsDone, so any of the three can start
 * the opening, and none happens until one is called.
 */
#include "platform/audio/AudioClipRequest.h"

#include "platform/net/WebFetcher.h"
#include "platform/net/WebRequest.h"
#include "platform/scene/World.h"

namespace engine {

std::shared_ptr<AudioClipRequest> AudioClipRequest::Get(std::string url, AudioType type, bool stream) {
    TransferLimits limits;
    limits.maxBytes = kMaxBytes;
    std::shared_ptr<WebRequest> web = World::Instance().GetWebFetcher().Get(url, limits);
    return std::shared_ptr<AudioClipRequest>(
        new AudioClipRequest(std::move(url), type, stream, std::move(web)));
}

AudioClipRequest::AudioClipRequest(std::string url, AudioType type, bool stream,
                                   std::shared_ptr<WebRequest> web)
    : m_url(std::move(url)), m_type(type), m_stream(stream), m_web(std::move(web)) {}

AudioClipRequest::~AudioClipRequest() {
    Abort();
}

bool AudioClipRequest::IsDone() const {
    if (!m_web->IsDone()) {
        return false;
    }
    if (!m_web->Error().empty() || !m_refused.empty()) {
        return true;
    }
    if (!m_open) {
        StartOpen();
        // A task just started is reported as done by a later call at the earliest; a refused body
        // is final at once.
        return !m_refused.empty();
    }
    return m_open->IsDone();
}

void AudioClipRequest::StartOpen() const {
    std::vector<std::uint8_t> body = m_web->TakeData();
    const AudioType found = SniffAudioType(body);
    if (found == AudioType::Unknown) {
        m_refused =
            "the body of " + std::to_string(body.size()) + " bytes is not WAV, Ogg, MP3 or FLAC audio";
        return;
    }
    // A requested type of Unknown accepts whichever known format the body turns out to have.
    if (m_type != AudioType::Unknown && found != m_type) {
        m_refused = "the body is " + std::string(AudioTypeName(found)) + " audio, not " +
                    std::string(AudioTypeName(m_type));
        return;
    }
    const AudioClipLoadType loadType =
        m_stream ? AudioClipLoadType::Streaming : AudioClipLoadType::DecompressOnLoad;
    m_open = Task<Outcome<AudioClip::Data>>::Run(
        [body = std::move(body), loadType]() mutable -> Outcome<AudioClip::Data> {
            // An exception from loading becomes a Failure, so it reaches the caller through Error.
            try {
                return AudioClip::Load(std::move(body), loadType);
            } catch (const std::exception& error) {
                return Failure{std::string("cannot open the audio: ") + error.what()};
            }
        });
}

std::string AudioClipRequest::Error() const {
    // An empty string also means "not finished", so success needs IsDone as well.
    if (!IsDone()) {
        return "";
    }
    if (std::string web = m_web->Error(); !web.empty()) {
        return web;
    }
    if (!m_refused.empty()) {
        return m_refused;
    }
    // With no web error and no refusal, IsDone is true only when m_open exists and has finished.
    return m_open->Get().GetError();
}

std::unique_ptr<AudioClip> AudioClipRequest::TakeClip() {
    if (m_taken || !IsDone() || !Error().empty()) {
        return nullptr;
    }
    // The clip data is moved out of the task's result, so a second call must get null.
    m_taken = true;
    return std::make_unique<AudioClip>(std::move(m_open->Get().GetValue()));
}

void AudioClipRequest::Abort() {
    m_web->Abort();
    if (m_open && !m_open->IsDone()) {
        m_open->Cancel();
        // The refusal makes IsDone true at once, without waiting for the cancelled task to end. An
        // opening that has already finished is left as it is.
        m_refused = "aborted";
    }
}

}  // namespace engine
