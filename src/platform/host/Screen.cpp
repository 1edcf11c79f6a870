/*
 * Setters that check their arguments before storing anything, so a call that throws leaves the
 * screen as it was.
 */
#include "platform/host/Screen.h"

#include <stdexcept>
#include <string>

namespace engine {

void Screen::SetResolution(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("screen resolution must be positive, not " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
    m_width = width;
    m_height = height;
    // Overwrites any earlier safe area, so a custom one must be set after the resolution.
    m_safeArea = ScreenRect{0, 0, static_cast<float>(width), static_cast<float>(height)};
}

void Screen::SetSleepTimeout(int32_t timeout) {
    // The two negative constants, -2 and -1, pass, as does 0; -3 throws.
    if (timeout < SystemSetting) {
        throw std::invalid_argument("not a sleep time-out: " + std::to_string(timeout));
    }
    m_sleepTimeout = timeout;
}

}  // namespace engine
