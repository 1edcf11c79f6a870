#pragma once

#include <optional>

#include "platform/math/Vector.h"

namespace engine {

class RectTransform;

// Screen points and rect transforms. A screen point of a screen-space canvas is the line through
// (x, y) along +Z in world units (a root canvas's world units are screen pixels, Canvas.h); the
// point is where that line meets the plane of the rect. A rect turned edge-on to the screen has no
// such point. Main thread only.
class RectTransformUtility {
public:
    // In the rect's local units; nothing when the line runs parallel to the rect's plane.
    static std::optional<Vector2> ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                     const Vector2& screenPoint);
    static std::optional<Vector3> ScreenPointToWorldPointInRectangle(const RectTransform& rect,
                                                                     const Vector2& screenPoint);
    // Whether that local point lies in the rect ([min, max) on both axes, Rect::Contains).
    static bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint);
};

}  // namespace engine
