#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/Graphic.h"
#include "platform/ui/SpriteFrame.h"

namespace engine {

// A Graphic that shows a sprite over its rect (a white quad in `color` without one):
//   Simple  the sprite stretched over the rect; with preserveAspect, the largest rectangle of the
//           sprite's aspect centred in the rect.
//   Sliced  nine pieces: the corners keep their size, the edges stretch along, the centre both
//           ways. When the rect is smaller than two borders, those borders shrink in proportion.
//           Without a border, as Simple.
//   Filled  the part fillAmount (0..1) of the rect: Horizontal from the left (fillOrigin 0) or
//           right (1), Vertical from the bottom (0) or top (1), Radial360 a sweep about the centre
//           from the bottom (0), right (1), top (2) or left (3), clockwise or not, in the rect's
//           normalised square (so on a wide rect the sweep is stretched with it).
// Tiled, Radial90 and Radial180 are not drawn yet: they show as Simple. Main thread only.
class UIImage final : public Graphic {
public:
    enum class Type : int32_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod : int32_t {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4
    };

    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int32_t fillOrigin = 0;
    // Read through FillAmount(), which clamps it to 0..1.
    float fillAmount = 1.0f;
    bool fillClockwise = true;
    bool preserveAspect = false;

    const std::optional<SpriteFrame>& Sprite() const { return m_sprite; }
    void SetSprite(std::optional<SpriteFrame> sprite);
    void SetFillAmount(float amount);
    float FillAmount() const;

    const Texture2D* MainTexture() const override;

protected:
    void OnPopulateMesh(VertexHelper& mesh) override;

private:
    // The sprite's rectangle in texture coordinates 0..1; the whole square without a sprite.
    Rect OuterUv() const;
    Rect PreservedAspect(const Rect& rect) const;
    void PopulateSliced(VertexHelper& mesh, const Rect& rect, const Rect& uv) const;
    void PopulateFilled(VertexHelper& mesh, const Rect& rect, const Rect& uv) const;
    void PopulateRadial(VertexHelper& mesh, const Rect& rect, const Rect& uv) const;

    std::optional<SpriteFrame> m_sprite;
};

}  // namespace engine
