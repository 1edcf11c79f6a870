#pragma once

#include <optional>

#include "platform/math/Vector.h"

namespace engine {

class Camera;
class RectTransform;

// Screen points and rect transforms. A screen point is a ray into the scene, and the point it
// stands for is where that ray meets the plane of the rect:
//   camera null   (overlay canvases, whose world units are screen pixels, Canvas.h) the line
//                 through (x, y) along +Z;
//   a camera      the camera's ScreenPointToRay, only forwards from its near plane.
// A rect turned edge-on to the ray has no such point. Main thread only.
class RectTransformUtility {
public:
    // In the rect's local units; nothing when the ray runs parallel to the rect's plane or, through a
    // camera, meets it behind the near plane.
    static std::optional<Vector2> ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                     const Vector2& screenPoint,
                                                                     const Camera* camera);
    static std::optional<Vector3> ScreenPointToWorldPointInRectangle(const RectTransform& rect,
                                                                     const Vector2& screenPoint,
                                                                     const Camera* camera);
    // Whether that local point lies in the rect ([min, max) on both axes, Rect::Contains).
    static bool RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint,
                                             const Camera* camera);
};

}  // namespace engine
