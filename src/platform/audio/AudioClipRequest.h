#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/AudioClip.h"
#include "platform/assets/AudioType.h"
#include "platform/core/Outcome.h"
#include "platform/core/Task.h"

namespace engine {

class WebRequest;

// A web request for an audio clip: a GET through the world's fetcher whose body is recognised
// (SniffAudioType) and opened on the pool, decompressed or, with `stream`, kept encoded for a
// streaming clip. Pollable, so a routine `co_await`s it; done once the body failed or was opened.
//
// Errors: the request's own (network, "HTTP/1.1 404 Not Found", a body past kMaxBytes), a body
// that is no audio or not of the asked type, or one that does not decode; then TakeClip() gives
// nothing. Releasing the last handle of an unfinished request aborts its transfer, and its open
// never starts. Main thread only (the open runs on the pool and touches no engine object).
class AudioClipRequest {
public:
    // A larger body fails like a dropped connection.
    static constexpr std::uint64_t kMaxBytes = std::uint64_t{64} << 20;

    // `type` Unknown takes whatever container the body is.
    static std::shared_ptr<AudioClipRequest> Get(std::string url, AudioType type, bool stream);
    ~AudioClipRequest();
    AudioClipRequest(const AudioClipRequest&) = delete;
    AudioClipRequest& operator=(const AudioClipRequest&) = delete;

    // Also starts the open once the body is in (the frame loop polls this on the main thread).
    bool IsDone() const;
    // Empty while running and on success.
    std::string Error() const;
    const std::string& Url() const { return m_url; }
    // Once done successfully: the clip, made on the first call (later calls give nothing).
    std::unique_ptr<AudioClip> TakeClip();
    // Ends the request: the transfer is aborted and an open that has not started never runs.
    void Abort();

private:
    AudioClipRequest(std::string url, AudioType type, bool stream, std::shared_ptr<WebRequest> web);
    // The body's container checked against the asked type, then opened on the pool.
    void StartOpen() const;

    std::string m_url;
    AudioType m_type;
    bool m_stream;
    std::shared_ptr<WebRequest> m_web;
    mutable std::optional<Task<Outcome<AudioClip::Data>>> m_open;
    // Why the body was not opened (refused by its container, or aborted before its open ran).
    mutable std::string m_refused;
    bool m_taken = false;
};

}  // namespace engine
