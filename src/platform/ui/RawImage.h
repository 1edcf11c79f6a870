#pragma once

#include "platform/assets/Texture2D.h"
#include "platform/math/Rect.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Graphic.h"

namespace engine {

// A Graphic that shows a texture over its rect, the part uvRect of it (texture coordinates 0..1,
// (0, 0) at the bottom left; beyond 1 the edge pixels repeat), tinted by `color`; a white quad
// while there is no texture. In a document `texture` is an asset reference (AssetReference.h).
// Main thread only.
class RawImage final : public Graphic {
public:
    Ref<Texture2D> texture;
    Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    void SetTexture(Texture2D* newTexture);
    const Texture2D* MainTexture() const override { return texture.Get(); }

protected:
    void OnPopulateMesh(VertexHelper& mesh) override;
};

}  // namespace engine
