#pragma once

#include <cstdint>

#include "platform/host/ScreenRect.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector.h"

// The arithmetic that keeps the game's picture and UI usable across phone shapes, shared by the
// camera fitter, the canvas fitter and the safe-area helper. Ratios are single-precision floats:
// 1920x1080 and 2400x1080 then equal StandardRatio and MaxRatio exactly and use the whole screen
// (in double, 1920x1080 would test as narrower than 16:9). Sizes must be positive. Any thread.
class ScreenFitting {
public:
    static constexpr float StandardRatio = 16.0f / 9.0f;
    static constexpr float MaxRatio = 20.0f / 9.0f;

    // The lower and upper anchors of a UI rectangle, each 0..1 of the screen.
    struct Anchors {
        engine::Vector2 min;
        engine::Vector2 max;
    };

    static float Ratio(int32_t width, int32_t height) {
        return static_cast<float>(width) / static_cast<float>(height);
    }

    // The camera's normalised viewport: bars above and below a screen narrower than 16:9, bars at
    // the sides of one wider than 20:9, the whole screen in between (both ends included).
    static engine::Rect CameraViewport(int32_t width, int32_t height);
    // The canvas scaler's match: 1 (by height) wider than 20:9, 0 (by width) otherwise.
    static float CanvasMatch(int32_t width, int32_t height);

    // The part of `area` on the screen; a coordinate that is not a number counts as 0. A platform
    // can report a safe area reaching past the screen's edges.
    static engine::ScreenRect ClampToScreen(const engine::ScreenRect& area, int32_t width, int32_t height);
    // Spans the full height and the horizontal part of the safe area, clamped to the screen first
    // so the anchors stay within 0..1; the vertical insets are not applied.
    static Anchors SafeAreaAnchors(const engine::ScreenRect& safeArea, int32_t width, int32_t height);
};
