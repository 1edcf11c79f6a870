/*
 * Places canvases in the tree, lays root canvases over the area they cover and gathers the
 * graphics a sorting canvas draws. ParentCanvas is the base of the hierarchy questions: RootCanvas
 * and SortingCanvas climb by it, and render mode and camera are then read from the root. Layout
 * runs from FitToScreen, by way of FitToCamera when there is a camera, into Lay, which sets the
 * rect's values. Nothing found on these walks is stored, so a new parent or enabled state counts
 * from the next call.
 */
#include "platform/ui/Canvas.h"

#include <glm/geometric.hpp>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/CanvasUpdate.h"
#include "platform/ui/Graphic.h"

KEEL_COMPONENT(engine::Canvas, renderMode, worldCamera, planeDistance, sortingOrder, overrideSorting,
               sortingLayerName);

namespace engine {
namespace {

// Looks only at what lies below `object`. The canvas's own object is handled by CollectGraphics,
// since the nested canvas test here would stop at the very canvas that is collecting.
void CollectBelow(SceneObject& object, std::vector<Graphic*>& found) {
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject& child = object.Child(i);
        // Skipping the child also skips the recursion below, so its whole subtree drops out.
        if (!child.ActiveInHierarchy() || child.IsDestroyRequested()) {
            continue;
        }
        // Such a canvas collects its own subtree; descending into it would draw those graphics
        // twice.
        if (const Canvas* nested = child.GetComponent<Canvas>();
            nested != nullptr && nested->IsEnabled() && nested->IsSortingCanvas()) {
            continue;
        }
        for (size_t c = 0; c < child.ComponentCount(); ++c) {
            auto* graphic = dynamic_cast<Graphic*>(&child.ComponentAt(c));
            if (graphic != nullptr && graphic->IsActiveAndEnabled() && !graphic->IsDestroyRequested()) {
                found.push_back(graphic);
            }
        }
        CollectBelow(child, found);
    }
}

}  // namespace

Canvas* Canvas::ParentCanvas() const {
    // Disabled canvases are passed over: with the middle one of three disabled, the lowest has the
    // top one as its parent.
    for (SceneObject* object = GetSceneObject().Parent(); object != nullptr; object = object->Parent()) {
        if (Canvas* canvas = object->GetComponent<Canvas>(); canvas != nullptr && canvas->IsEnabled()) {
            return canvas;
        }
    }
    return nullptr;
}

Canvas& Canvas::RootCanvas() const {
    auto* root = const_cast<Canvas*>(this);
    while (Canvas* parent = root->ParentCanvas()) {
        root = parent;
    }
    return *root;
}

Canvas& Canvas::SortingCanvas() const {
    auto* canvas = const_cast<Canvas*>(this);
    // The parent is not null inside the loop, because a canvas without one is a root canvas and so
    // already ends it.
    while (!canvas->IsSortingCanvas()) {
        canvas = canvas->ParentCanvas();
    }
    return *canvas;
}

bool Canvas::HasKnownRenderMode() const {
    switch (RootCanvas().renderMode) {
        case RenderMode::ScreenSpaceOverlay:
        case RenderMode::ScreenSpaceCamera:
        case RenderMode::WorldSpace:
            return true;
    }
    return false;
}

Camera* Canvas::EventCamera() const {
    const Canvas& root = RootCanvas();
    return root.renderMode == RenderMode::ScreenSpaceOverlay ? nullptr : root.worldCamera.Get();
}

bool Canvas::IsDrawnAsOverlay() const {
    const Canvas& root = RootCanvas();
    // A WorldSpace root without a worldCamera is not an overlay, though EventCamera answers null
    // for both.
    return root.renderMode == RenderMode::ScreenSpaceOverlay ||
           (root.renderMode == RenderMode::ScreenSpaceCamera && !root.worldCamera);
}

bool Canvas::IsDrawnBy(const Camera& camera) const {
    const Canvas& root = RootCanvas();
    switch (root.renderMode) {
        case RenderMode::ScreenSpaceCamera:
            return root.worldCamera.Get() == &camera && camera.HasProjection();
        case RenderMode::WorldSpace:
            // The layer is that of the root's object, also when a nested canvas is asked;
            // worldCamera has no say here.
            return camera.SeesLayer(root.GetSceneObject().Layer()) && camera.HasProjection();
        case RenderMode::ScreenSpaceOverlay:
            break;
    }
    return false;
}

float Canvas::ScaleFactor(const Vector2& areaSize) {
    const CanvasScaler* scaler = RootCanvas().GetSceneObject().GetComponent<CanvasScaler>();
    return scaler != nullptr && scaler->IsEnabled() ? scaler->ScaleFactorFor(areaSize) : 1.0f;
}

void Canvas::FitToScreen(const Vector2& screenSize) {
    if (!IsRootCanvas() || renderMode == RenderMode::WorldSpace || !HasKnownRenderMode()) {
        return;
    }
    if (const Camera* camera = EventCamera()) {
        FitToCamera(*camera, screenSize);
        return;
    }
    // At scale 2 a 1920 x 1080 screen gives a rect of 960 x 540 units, which its local scale of 2
    // spreads over all the pixels. A scale of zero or less gives an empty rect instead of a
    // division.
    const float scale = ScaleFactor(screenSize);
    Lay(scale > 0.0f ? screenSize / scale : Vector2(0.0f), Vector3(0.0f), Quaternion(1.0f, 0.0f, 0.0f, 0.0f),
        {scale, scale, 1.0f});
}

void Canvas::FitToCamera(const Camera& camera, const Vector2& screenSize) {
    const RectInt pixels =
        camera.PixelRect(static_cast<int32_t>(screenSize.x), static_cast<int32_t>(screenSize.y));
    const Vector2 pixelSize(static_cast<float>(pixels.width), static_cast<float>(pixels.height));
    const float scale = ScaleFactor(pixelSize);
    const Vector2 size = scale > 0.0f ? pixelSize / scale : Vector2(0.0f);
    // The world height of the camera's view at the plane's distance, over the canvas's height.
    const Vector3 bottomLeft = camera.ViewportToWorldPoint({0.0f, 0.0f, planeDistance});
    const Vector3 topLeft = camera.ViewportToWorldPoint({0.0f, 1.0f, planeDistance});
    // A view 10 world units high over a canvas 500 units high gives 0.02 world units per canvas
    // unit. An empty canvas takes 1 to avoid dividing by zero.
    const float worldScale = size.y > 0.0f ? glm::length(topLeft - bottomLeft) / size.y : 1.0f;
    Vector3 position = bottomLeft;
    Quaternion rotation = camera.GetSceneObject().GetTransform().Rotation();
    Vector3 localScale(worldScale);
    // Up to here the placement is in world space, but Lay writes local values, so it is carried
    // into the parent's space. Under a parent scaled by 2 the local scale is halved.
    if (const Transform* parent = GetSceneObject().GetTransform().Parent()) {
        position = parent->InverseTransformPoint(position);
        rotation = glm::inverse(parent->Rotation()) * rotation;
        localScale /= parent->LossyScale();
    }
    Lay(size, position, rotation, localScale);
}

void Canvas::Lay(const Vector2& size, const Vector3& position, const Quaternion& rotation,
                 const Vector3& scale) {
    RectTransform& rect = GetSceneObject().AddRectTransform();
    // One difference is enough to write all seven values again; the comparison is exact.
    if (rect.AnchorMin() != Vector2(0.0f) || rect.AnchorMax() != Vector2(0.0f) ||
        rect.Pivot() != Vector2(0.0f) || rect.SizeDelta() != size || rect.LocalScale() != scale ||
        rect.AnchoredPosition3D() != position || rect.LocalRotation() != rotation) {
        rect.SetAnchorMin(Vector2(0.0f));
        rect.SetAnchorMax(Vector2(0.0f));
        rect.SetPivot(Vector2(0.0f));
        rect.SetSizeDelta(size);
        rect.SetLocalScale(scale);
        rect.SetAnchoredPosition3D(position);
        rect.SetLocalRotation(rotation);
    }
}

std::vector<Graphic*> Canvas::CollectGraphics() {
    std::vector<Graphic*> found;
    for (size_t c = 0; c < GetSceneObject().ComponentCount(); ++c) {
        auto* graphic = dynamic_cast<Graphic*>(&GetSceneObject().ComponentAt(c));
        if (graphic != nullptr && graphic->IsActiveAndEnabled() && !graphic->IsDestroyRequested()) {
            found.push_back(graphic);
        }
    }
    CollectBelow(GetSceneObject(), found);
    // Depths start at 0 in each sorting canvas, so they rank graphics only within one canvas.
    for (size_t i = 0; i < found.size(); ++i) {
        found[i]->SetDepth(static_cast<int32_t>(i));
    }
    return found;
}

void Canvas::Awake() {
    GetSceneObject().AddRectTransform();
}

void Canvas::OnEnable() {
    CanvasUpdate::Instance().Add(*this);
}

// CanvasUpdate holds plain pointers, so a canvas must leave its list here.
void Canvas::OnDisable() {
    CanvasUpdate::Instance().Remove(*this);
}

}  // namespace engine
