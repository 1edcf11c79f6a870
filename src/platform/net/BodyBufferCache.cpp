#include "platform/net/BodyBufferCache.h"

#include <utility>

namespace engine {

BodyBufferCache& BodyBufferCache::Instance() {
    static BodyBufferCache cache;
    return cache;
}

std::vector<std::uint8_t> BodyBufferCache::Take(std::size_t bytes) {
    std::vector<std::uint8_t> buffer;
    {
        std::lock_guard lock(m_mutex);
        if (bytes < kMinBytes || m_kept.capacity() == 0) {
            return {};  // a small body leaves the kept memory to a large one
        }
        buffer = std::exchange(m_kept, {});
    }
    if (buffer.capacity() < bytes || buffer.capacity() / 2 > bytes) {
        return {};  // freed outside the lock
    }
    buffer.clear();
    return buffer;
}

void BodyBufferCache::Give(std::vector<std::uint8_t>&& buffer) {
    if (buffer.capacity() < kMinBytes) {
        return;
    }
    // Declared before the lock, so the smaller buffer's memory is freed once the lock is released.
    std::vector<std::uint8_t> freed = std::move(buffer);
    std::lock_guard lock(m_mutex);
    if (freed.capacity() > m_kept.capacity()) {
        std::swap(freed, m_kept);
        m_keptSince = Clock::now();
    }
}

void BodyBufferCache::Trim(Clock::time_point now) {
    std::vector<std::uint8_t> freed;
    std::lock_guard lock(m_mutex);
    if (m_kept.capacity() > 0 && now - m_keptSince >= kKeepFor) {
        freed = std::exchange(m_kept, {});
    }
}

}  // namespace engine
