#include "platform/ui/Canvas.h"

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

void CollectBelow(SceneObject& object, std::vector<Graphic*>& found) {
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        SceneObject& child = object.Child(i);
        if (!child.ActiveInHierarchy() || child.IsDestroyRequested()) {
            continue;
        }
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
    for (size_t c = 0; c < GetSceneObject().ComponentCount(); ++c) {
        auto* graphic = dynamic_cast<Graphic*>(&GetSceneObject().ComponentAt(c));
        if (graphic != nullptr && graphic->IsActiveAndEnabled() && !graphic->IsDestroyRequested()) {
            found.push_back(graphic);
        }
    }
    CollectBelow(GetSceneObject(), found);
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

void Canvas::OnDisable() {
    CanvasUpdate::Instance().Remove(*this);
}

}  // namespace engine
