/*
 * Converts the screen's safe area into anchor fractions for one child object. Each fit reads the
 * current screen and camera rectangles afresh, expresses one within the other, and compares the
 * result with the anchors already on the child, so no state is kept between fits.
 */
#include "update/UpdateScreenLayout.h"

#include <algorithm>

#include "platform/host/Screen.h"
#include "platform/math/RectInt.h"
#include "platform/scene/Camera.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "ui/ScreenFitting.h"

KEEL_COMPONENT(UpdateScreenLayout, safeArea);

namespace {

void SetAnchors(engine::SceneObject& object, const engine::Rect& anchors) {
    engine::RectTransform& rect = object.AddRectTransform();
    const engine::Vector2 min(anchors.x, anchors.y);
    const engine::Vector2 max(anchors.x + anchors.width, anchors.y + anchors.height);
    // Set only on a change: every set marks the subtree for new world matrices and meshes.
    if (rect.AnchorMin() != min || rect.AnchorMax() != max) {
        rect.SetAnchorMin(min);
        rect.SetAnchorMax(max);
    }
}

// A frame of zero or negative length yields 0, which avoids the division and collapses the anchors
// to a point.
float Within(float value, float start, float length) {
    return length > 0.0f ? std::clamp((value - start) / length, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

// Both edges are clamped before the size is taken, so an overhanging area is cut, not shifted:
// frame x 100, width 800 with area x 50, width 600 gives left 0, right 0.6875.
engine::Rect UpdateScreenLayout::AnchorsWithin(const engine::Rect& frame, const engine::Rect& area) {
    const float left = Within(area.x, frame.x, frame.width);
    const float right = Within(area.x + area.width, frame.x, frame.width);
    const float bottom = Within(area.y, frame.y, frame.height);
    const float top = Within(area.y + area.height, frame.y, frame.height);
    return {left, bottom, right - left, top - bottom};
}

engine::Rect UpdateScreenLayout::CanvasPixels() const {
    const engine::Screen& screen = GetWorld().GetScreen();
    const engine::Canvas* canvas = GetSceneObject().GetComponent<engine::Canvas>();
    const engine::Camera* camera = canvas != nullptr ? canvas->EventCamera() : nullptr;
    return engine::Rect::Of(camera != nullptr ? camera->PixelRect()
                                              : engine::RectInt{0, 0, screen.Width(), screen.Height()});
}

void UpdateScreenLayout::Fit() {
    if (!safeArea) {
        return;
    }
    const engine::Screen& screen = GetWorld().GetScreen();
    const engine::ScreenRect safe =
        ScreenFitting::ClampToScreen(screen.SafeArea(), screen.Width(), screen.Height());
    // Full height: the vertical insets are not applied.
    const engine::Rect canvas = CanvasPixels();
    // Reusing the canvas's own y and height makes the vertical anchors 0 and 1 whenever that
    // height is positive.
    const engine::Rect anchors = AnchorsWithin(canvas, {safe.x, canvas.y, safe.width, canvas.height});
    SetAnchors(*safeArea, anchors);
}
