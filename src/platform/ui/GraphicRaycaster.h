#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/Vector.h"
#include "platform/scene/Component.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;
class SceneObject;

// A graphic that a ray cast hit. sortOrder is its sorting canvas's place in the drawing order
// (CanvasUpdate::DrawOrder) and depth its place in that canvas's drawing order: the higher, the
// nearer the viewer.
struct RaycastResult {
    Graphic* graphic = nullptr;
    SceneObject* object = nullptr;
    // The camera its canvas was hit through; null for an overlay canvas.
    Camera* camera = nullptr;
    int32_t sortOrder = 0;
    int32_t depth = 0;
};

// Beside a canvas: finds the graphics of that canvas, and of the canvases below it that have no
// raycaster of their own, under a screen point. A candidate is active and enabled, has
// raycastTarget, is not under a CanvasGroup that lets ray casts through, contains the point
// (RectTransformUtility, through the canvas's EventCamera) and accepts it (Graphic::Raycast). A
// canvas seen through a camera is missed by every point outside that camera's pixel rect, and by
// every point when the camera has no projection (Camera::HasProjection). Main thread only.
class GraphicRaycaster final : public Component {
public:
    // Appends the hits, in no particular order (EventSystem::RaycastAll sorts them).
    void Raycast(const Vector2& screenPoint, std::vector<RaycastResult>& results) const;
    // The raycaster that finds the graphics of `canvas`: the nearest enabled one on its object or
    // above it; null for none.
    static const GraphicRaycaster* Serving(const Canvas& canvas);
};

}  // namespace engine
