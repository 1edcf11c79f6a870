#pragma once

#include <cstdint>

#include "platform/host/ScreenRect.h"

namespace engine {

enum class ScreenOrientation : int32_t {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5,
};

// The screen the application draws on: size, density, safe area, orientation and sleep time-out.
// Plain values that the player and tests set; 1920x1080 landscape with the safe area covering the
// whole screen until told otherwise. Main thread only.
class Screen {
public:
    static constexpr int32_t NeverSleep = -1;
    static constexpr int32_t SystemSetting = -2;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    float Dpi() const { return m_dpi; }
    const ScreenRect& SafeArea() const { return m_safeArea; }
    ScreenOrientation Orientation() const { return m_orientation; }
    // Seconds without input before the device may dim, or NeverSleep, or SystemSetting.
    int32_t SleepTimeout() const { return m_sleepTimeout; }

    // A new resolution makes the whole screen the safe area again. Throws std::invalid_argument
    // for a size that is not positive.
    void SetResolution(int32_t width, int32_t height);
    void SetDpi(float dpi) { m_dpi = dpi; }
    void SetSafeArea(const ScreenRect& area) { m_safeArea = area; }
    void SetOrientation(ScreenOrientation orientation) { m_orientation = orientation; }
    // Throws std::invalid_argument below SystemSetting.
    void SetSleepTimeout(int32_t timeout);

private:
    int32_t m_width = 1920;
    int32_t m_height = 1080;
    float m_dpi = 96;
    ScreenRect m_safeArea{0, 0, 1920, 1080};
    ScreenOrientation m_orientation = ScreenOrientation::LandscapeLeft;
    int32_t m_sleepTimeout = SystemSetting;
};

}  // namespace engine
