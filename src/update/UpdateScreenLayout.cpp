#include "update/UpdateScreenLayout.h"

#include <algorithm>

#include "platform/host/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/World.h"
#include "ui/ScreenFitting.h"

KEEL_COMPONENT(UpdateScreenLayout, frame, safeArea);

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

float Within(float value, float start, float length) {
    return length > 0.0f ? std::clamp((value - start) / length, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

engine::Rect UpdateScreenLayout::AnchorsWithin(const engine::Rect& frame, const engine::Rect& area) {
    const float left = Within(area.x, frame.x, frame.width);
    const float right = Within(area.x + area.width, frame.x, frame.width);
    const float bottom = Within(area.y, frame.y, frame.height);
    const float top = Within(area.y + area.height, frame.y, frame.height);
    return {left, bottom, right - left, top - bottom};
}

void UpdateScreenLayout::Fit() {
    const engine::Screen& screen = GetWorld().GetScreen();
    const int32_t width = screen.Width();
    const int32_t height = screen.Height();
    const engine::Rect viewport = ScreenFitting::CameraViewport(width, height);
    if (frame) {
        SetAnchors(*frame, viewport);
    }
    if (safeArea) {
        const ScreenFitting::Anchors safe = ScreenFitting::SafeAreaAnchors(screen.SafeArea(), width, height);
        SetAnchors(*safeArea, AnchorsWithin(viewport, {safe.min.x, safe.min.y, safe.max.x - safe.min.x,
                                                       safe.max.y - safe.min.y}));
    }
}
