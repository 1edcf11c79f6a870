/*
 * Hands growing body bytes from the writer to a hashing thread through two counters, published and
 * digested, with one condition variable signalling changes both ways.
 */
#include "platform/net/BodyDigester.h"

#include <span>

namespace engine {

BodyDigester::BodyDigester() : m_thread([this] { Run(); }) {}

BodyDigester::~BodyDigester() {
    Stop();
}

void BodyDigester::Published(const std::uint8_t* data, std::size_t size) {
    {
        std::lock_guard lock(m_mutex);
        m_data = data;
        m_published = size;
    }
    m_changed.notify_all();
}

void BodyDigester::CatchUp() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_digested == m_published; });
}

Sha256Digest::Value BodyDigester::Finish() {
    CatchUp();
    Stop();
    return m_digest.Final();
}

// Bytes still pending are abandoned, so Finish() catches up first. A second call finds the thread
// already joined.
void BodyDigester::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void BodyDigester::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_published > m_digested; });
        if (m_stopping) {
            return;
        }
        const std::span<const std::uint8_t> pending(m_data + m_digested, m_published - m_digested);
        // Hashing runs unlocked so the writer can publish meanwhile; only the range taken above is
        // counted afterwards.
        lock.unlock();
        m_digest.Update(pending);
        lock.lock();
        m_digested += pending.size();
        m_changed.notify_all();
    }
}

}  // namespace engine
