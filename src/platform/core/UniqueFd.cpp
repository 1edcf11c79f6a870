/*
 * Owns a file descriptor, with -1 standing for none, and offers a write loop for descriptors in
 * general.
 */
#include "platform/core/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

#include <utility>

namespace engine {

UniqueFd::~UniqueFd() {
    Close();
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_Descriptor(std::exchange(other.m_Descriptor, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        m_Descriptor = std::exchange(other.m_Descriptor, -1);
    }
    return *this;
}

bool UniqueFd::Close() {
    if (m_Descriptor < 0) {
        return true;
    }
    // Linux releases the descriptor even when close fails, so it is never closed twice.
    return ::close(std::exchange(m_Descriptor, -1)) == 0;
}

bool UniqueFd::WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, as retrying without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        // A write may be partial: after 4 of 10 bytes, the next round sends the remaining 6.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace engine
