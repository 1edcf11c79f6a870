#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Vector.h"
#include "platform/scene/Camera.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace engine {

class Graphic;

// The root of a tree of graphics drawn on the screen. In every canvas update a root canvas (one
// with no canvas above it) lays its RectTransform over the area it covers: anchors and pivot at the
// bottom left, its size that area's size in pixels / ScaleFactor(), so a canvas unit is
// ScaleFactor() pixels.
//   ScreenSpaceOverlay  the whole screen, its scale ScaleFactor(): a child's world position is its
//                       screen position in pixels (origin at the bottom left). Drawn after every
//                       camera.
//   ScreenSpaceCamera   with a worldCamera: that camera's pixel rect, the canvas placed
//                       planeDistance in front of the camera and turned as it is, scaled so that
//                       it exactly covers the camera's view at that distance. Drawn by that camera
//                       in its render, clipped to its pixel rect; ray casts see it through the
//                       camera. Without a worldCamera it is an overlay canvas in every respect.
//   WorldSpace          keeps the placement it has; drawn by every camera whose cullingMask has the
//                       canvas object's layer, through that camera's matrices, and hit through its
//                       worldCamera (overlay-style, along +Z, when it has none).
//
// A canvas draws its graphics in pre-order of the tree, children in sibling order, so a later
// sibling covers an earlier one. A nested canvas with overrideSorting is drawn, and hit by ray
// casts, as a canvas of its own with its own sortingOrder; a nested canvas without it is part of
// the canvas above. Nested canvases take their root's render mode and camera. Enabled canvases take
// part in the canvas update (CanvasUpdate). Main thread only.
class Canvas final : public Component {
public:
    enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;
    float planeDistance = 100.0f;
    int32_t sortingOrder = 0;
    bool overrideSorting = false;
    std::string sortingLayerName = "Default";

    bool IsRootCanvas() const { return ParentCanvas() == nullptr; }
    // The nearest enabled canvas above this one's object; null for a root canvas.
    Canvas* ParentCanvas() const;
    Canvas& RootCanvas() const;
    // Whether it is drawn as a canvas of its own: a root canvas, or one with overrideSorting.
    bool IsSortingCanvas() const { return IsRootCanvas() || overrideSorting; }
    // The sorting canvas this one's graphics are drawn with.
    Canvas& SortingCanvas() const;

    // Whether the root canvas's renderMode is one of the three above. A canvas of any other value
    // (from a document) is neither laid out, drawn nor hit by ray casts.
    bool HasKnownRenderMode() const;
    // The root canvas's worldCamera when the root is a ScreenSpaceCamera or WorldSpace canvas: the
    // camera whose rays hit it (null: rays along +Z from the screen, as for an overlay).
    Camera* EventCamera() const;
    // Whether it is drawn after the cameras, over the whole screen.
    bool IsDrawnAsOverlay() const;
    // Whether this camera draws it in its render; never a camera without a projection
    // (Camera::HasProjection).
    bool IsDrawnBy(const Camera& camera) const;

    // The factor of a CanvasScaler on the root canvas's object for an area of this size (the screen,
    // or the camera's pixel rect), or 1.
    float ScaleFactor(const Vector2& areaSize);
    // Lays a root canvas over its area of a screen of this size (see above); other canvases are
    // left as they are.
    void FitToScreen(const Vector2& screenSize);

    // The graphics that this sorting canvas draws, in drawing order, with their Depth() set to
    // their place in it: active and enabled ones of its subtree, without the subtrees of nested
    // sorting canvases.
    std::vector<Graphic*> CollectGraphics();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // The rect of a root canvas of this size, its pivot at the bottom left, given local values;
    // each is set only on a change (every set marks the whole canvas for new world matrices).
    void Lay(const Vector2& size, const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    // Lays a ScreenSpaceCamera canvas over its camera's view (see above).
    void FitToCamera(const Camera& camera, const Vector2& screenSize);
};

}  // namespace engine
