#include "platform/UniqueFd.h"

#include <unistd.h>

#include <utility>

namespace engine {

UniqueFd::~UniqueFd() {
    Close();
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_Descriptor(std::exchange(other.m_Descriptor, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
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

}  // namespace engine
