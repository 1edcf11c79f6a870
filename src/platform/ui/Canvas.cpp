#include "platform/ui/Canvas.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/CanvasUpdate.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Text.h"

KEEL_COMPONENT(engine::Canvas, renderMode, worldCamera, planeDistance, sortingOrder, overrideSorting,
               sortingLayerName);

namespace engine {
namespace {

bool IsLive(const Component& component) {
    return component.IsActiveAndEnabled() && !component.IsDestroyRequested();
}

// The components of `object` that `Pick` gives (a pointer, null for the others), in order.
template <class Found, class Pick>
void CollectOn(SceneObject& object, std::vector<Found*>& found, Pick pick) {
    for (size_t c = 0; c < object.ComponentCount(); ++c) {
        if (Found* picked = pick(object.ComponentAt(c)); picked != nullptr && IsLive(*picked)) {
            found.push_back(picked);
        }
    }
}

// Pre-order below `object`, children in sibling order, without inactive objects and the subtrees
// of nested sorting canvases.
template <class Found, class Pick>
void CollectBelow(SceneObject& object, std::vector<Found*>& found, Pick pick) {
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject& child = object.Child(i);
        if (!child.ActiveInHierarchy() || child.IsDestroyRequested()) {
            continue;
        }
        if (const Canvas* nested = child.GetComponent<Canvas>();
            nested != nullptr && nested->IsEnabled() && nested->IsSortingCanvas()) {
            continue;
        }
        CollectOn(child, found, pick);
        CollectBelow(child, found, pick);
    }
}

Graphic* AsGraphic(Component& component) {
    return dynamic_cast<Graphic*>(&component);
}

Component* AsDrawn(Component& component) {
    return dynamic_cast<Graphic*>(&component) != nullptr || dynamic_cast<Text*>(&component) != nullptr
               ? &component
               : nullptr;
}

}  // namespace

Canvas* Canvas::ParentCanvas() const {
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
    while (!canvas->IsSortingCanvas()) {
        canvas = canvas->ParentCanvas();
    }
    return *canvas;
}

float Canvas::ScaleFactor(const Vector2& screenSize) {
    const CanvasScaler* scaler = RootCanvas().GetSceneObject().GetComponent<CanvasScaler>();
    return scaler != nullptr && scaler->IsEnabled() ? scaler->ScaleFactorFor(screenSize) : 1.0f;
}

void Canvas::FitToScreen(const Vector2& screenSize) {
    if (!IsRootCanvas() || renderMode == RenderMode::WorldSpace) {
        return;
    }
    const float scale = ScaleFactor(screenSize);
    RectTransform& rect = GetSceneObject().AddRectTransform();
    const Vector2 size = scale > 0.0f ? screenSize / scale : Vector2(0.0f);
    if (rect.AnchorMin() != Vector2(0.0f) || rect.AnchorMax() != Vector2(0.0f) ||
        rect.Pivot() != Vector2(0.0f) || rect.SizeDelta() != size ||
        rect.LocalScale() != Vector3(scale, scale, 1.0f) || rect.AnchoredPosition3D() != Vector3(0.0f) ||
        rect.LocalRotation() != Quaternion(1.0f, 0.0f, 0.0f, 0.0f)) {
        // Set only on a change: every set marks the whole canvas for new world matrices.
        rect.SetAnchorMin(Vector2(0.0f));
        rect.SetAnchorMax(Vector2(0.0f));
        rect.SetPivot(Vector2(0.0f));
        rect.SetSizeDelta(size);
        rect.SetLocalScale({scale, scale, 1.0f});
        rect.SetAnchoredPosition3D(Vector3(0.0f));
        rect.SetLocalRotation(Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
    }
}

std::vector<Graphic*> Canvas::CollectGraphics() {
    std::vector<Graphic*> found;
    CollectOn(GetSceneObject(), found, AsGraphic);
    CollectBelow(GetSceneObject(), found, AsGraphic);
    for (size_t i = 0; i < found.size(); ++i) {
        found[i]->SetDepth(static_cast<int32_t>(i));
    }
    return found;
}

std::vector<Component*> Canvas::CollectDrawn() {
    std::vector<Component*> found;
    CollectOn(GetSceneObject(), found, AsDrawn);
    CollectBelow(GetSceneObject(), found, AsDrawn);
    return found;
}

void Canvas::Awake() {
    GetSceneObject().AddRectTransform();
}

void Canvas::OnEnable() {
    CanvasUpdate::Instance().Add(*this);
}

void Canvas::OnDisable() {
    CanvasUpdate::Instance().Remove(*this);
}

}  // namespace engine
