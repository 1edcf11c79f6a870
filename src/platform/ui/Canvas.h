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

// The root of a tree of graphics drawn on the screen. A root canvas (one with no canvas above it)
// lays its RectTransform over the whole screen in every canvas update: anchors and pivot at the
// bottom left, its size the screen size / ScaleFactor(), its scale ScaleFactor(), so its units are
// screen pixels times the factor and a child's world position is its screen position in pixels
// (origin at the bottom left). ScreenSpaceCamera canvases are laid out and drawn the same way, in
// the camera's place of the order (below every overlay canvas); WorldSpace canvases keep the
// placement they have.
//
// A canvas draws its graphics in pre-order of the tree, children in sibling order, so a later
// sibling covers an earlier one. A nested canvas with overrideSorting is drawn, and hit by ray
// casts, as a canvas of its own with its own sortingOrder; a nested canvas without it is part of
// the canvas above. Enabled canvases take part in the canvas update (CanvasUpdate). Main thread only.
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

    // The factor of a CanvasScaler on the root canvas's object for this screen, or 1.
    float ScaleFactor(const Vector2& screenSize);
    // Lays a root canvas over the screen (see above); other canvases are left as they are.
    void FitToScreen(const Vector2& screenSize);

    // The graphics that this sorting canvas draws, in drawing order, with their Depth() set to
    // their place in it: active and enabled ones of its subtree, without the subtrees of nested
    // sorting canvases.
    std::vector<Graphic*> CollectGraphics();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace engine
