/*
 * Derives the camera viewport, the canvas match and the safe-area anchors from a screen size in
 * pixels. SafeAreaAnchors first passes its area through ClampToScreen, then divides the left and
 * right edges by the screen width.
 */
#include "ui/ScreenFitting.h"

#include <cmath>

namespace {

// fmax and fmin take the number over a NaN, so a NaN edge lands on the low bound.
float ClampEdge(float value, float low, float high) {
    return std::fmin(std::fmax(value, low), high);
}

}  // namespace

engine::Rect ScreenFitting::CameraViewport(int32_t width, int32_t height) {
    const float ratio = Ratio(width, height);
    const auto screenWidth = static_cast<float>(width);
    const auto screenHeight = static_cast<float>(height);
    if (ratio < StandardRatio) {
        // The height that gives 16:9 at full width, as a fraction of the screen: 1024x768 needs
        // 576 pixels, so 0.75, which leaves bars of 0.125 below and above.
        const float viewHeight = (screenWidth / StandardRatio) / screenHeight;
        return {0.0f, (1.0f - viewHeight) * 0.5f, 1.0f, viewHeight};
    }
    if (ratio > MaxRatio) {
        // The same for the width: 3000x1080 may use 2400 pixels, so 0.8, with a bar of 0.1 at each
        // side.
        const float viewWidth = (screenHeight * MaxRatio) / screenWidth;
        return {(1.0f - viewWidth) * 0.5f, 0.0f, viewWidth, 1.0f};
    }
    return {0.0f, 0.0f, 1.0f, 1.0f};
}

float ScreenFitting::CanvasMatch(int32_t width, int32_t height) {
    return Ratio(width, height) > MaxRatio ? 1.0f : 0.0f;
}

engine::ScreenRect ScreenFitting::ClampToScreen(const engine::ScreenRect& area, int32_t width,
                                                int32_t height) {
    const auto screenWidth = static_cast<float>(width);
    const auto screenHeight = static_cast<float>(height);
    const float left = ClampEdge(area.x, 0.0f, screenWidth);
    const float bottom = ClampEdge(area.y, 0.0f, screenHeight);
    // Measured from the unclamped x, so an overhang on the left is cut off, not shifted: x -50 and
    // width 500 on a 1000-pixel screen give 0 to 450. With `left` as the low bound, a negative
    // width ends up as 0.
    const float right = ClampEdge(area.x + area.width, left, screenWidth);
    const float top = ClampEdge(area.y + area.height, bottom, screenHeight);
    return {left, bottom, right - left, top - bottom};
}

ScreenFitting::Anchors ScreenFitting::SafeAreaAnchors(const engine::ScreenRect& safeArea, int32_t width,
                                                      int32_t height) {
    const engine::ScreenRect onScreen = ClampToScreen(safeArea, width, height);
    const auto screenWidth = static_cast<float>(width);
    return {{onScreen.x / screenWidth, 0.0f}, {(onScreen.x + onScreen.width) / screenWidth, 1.0f}};
}
