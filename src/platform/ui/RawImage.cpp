/*
 * Draws the rect as one quad whose texture coordinates come from uvRect.
 */
#include "platform/ui/RawImage.h"

#include "platform/assets/AssetReference.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"

KEEL_DERIVED_COMPONENT(engine::RawImage, engine::Graphic, texture, uvRect);

namespace engine {

void RawImage::SetTexture(Texture2D* newTexture) {
    texture = newTexture;
    // Another texture leaves the quad's corners and coordinates as they were, so the mesh isn't
    // marked dirty.
    SetMaterialDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& mesh) {
    const Rect rect = GetRectTransform().GetRect();
    mesh.AddQuad(rect.Min(), rect.Max(), VertexColor(), uvRect.Min(), uvRect.Max());
}

}  // namespace engine
