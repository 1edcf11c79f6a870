#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/core/Sha256Digest.h"

namespace engine {

// The SHA-256 of a body that grows in one buffer, digested on a thread of its own so that
// receiving and digesting overlap: a fast link is not slowed down to the digest's pace, and once
// the last byte has arrived only the bytes not digested yet remain to be done.
//
// One writer thread calls every member. The bytes reported by Published() must stay where they
// are until the next Published(); a writer about to move them (a buffer that grows) calls CatchUp()
// first. Destroying the digester stops and joins its thread; the bytes may go after that.
class BodyDigester {
public:
    // Throws engine::Exception when libcrypto cannot set up the digest.
    BodyDigester();
    ~BodyDigester();
    BodyDigester(const BodyDigester&) = delete;
    BodyDigester& operator=(const BodyDigester&) = delete;

    // The body is now the first `size` bytes at `data`, the bytes reported before among them.
    void Published(const std::uint8_t* data, std::size_t size);
    // Returns once every published byte is digested: the bytes may move afterwards.
    void CatchUp();
    // The digest of every published byte; the digester is spent afterwards.
    Sha256Digest::Value Finish();

private:
    void Run();
    void Stop();

    Sha256Digest m_digest;  // the thread's own while it runs
    std::mutex m_mutex;     // guards the members below
    std::condition_variable m_changed;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_published = 0;
    std::size_t m_digested = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace engine
