/*
 * Builds a graphic's mesh on demand and keeps it. UpdateMesh compares the current rect with the
 * one of the last build, and calls the virtual OnPopulateMesh when they differ, when the dirty
 * flag is set or when a subclass reports its mesh outdated. The base mesh maps the whole 0..1
 * texture range onto the rect.
 */
#include "platform/ui/Graphic.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"

KEEL_COMPONENT(engine::Graphic, color, raycastTarget);

namespace engine {

void Graphic::SetColor(const Color& newColor) {
    color = newColor;
    SetVerticesDirty();
}

RectTransform& Graphic::GetRectTransform() const {
    return GetSceneObject().AddRectTransform();
}

Canvas* Graphic::GetCanvas() const {
    for (SceneObject* object = &GetSceneObject(); object != nullptr; object = object->Parent()) {
        if (Canvas* canvas = object->GetComponent<Canvas>()) {
            return canvas;
        }
    }
    return nullptr;
}

const VertexHelper& Graphic::UpdateMesh() {
    const Rect rect = GetRectTransform().GetRect();
    if (m_meshDirty || rect != m_meshRect || IsMeshOutdated()) {
        // OnPopulateMesh adds quads without clearing, so the old ones have to go first.
        m_mesh.Clear();
        OnPopulateMesh(m_mesh);
        m_meshRect = rect;
        m_meshDirty = false;
        ++m_meshBuilds;
    }
    return m_mesh;
}

bool Graphic::Raycast(const Vector2& /*screenPoint*/, const Camera* /*eventCamera*/) const {
    return true;
}

void Graphic::OnPopulateMesh(VertexHelper& mesh) {
    const Rect rect = GetRectTransform().GetRect();
    mesh.AddQuad(rect.Min(), rect.Max(), VertexColor(), {0.0f, 0.0f}, {1.0f, 1.0f});
}

}  // namespace engine
