#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/ui/Graphic.h"
#include "platform/ui/SpriteFrame.h"

namespace engine {

// A Graphic that shows a sprite over its rect (a white quad in `color` without one, or once the
// sprite's texture is gone):
//   Simple  the sprite stretched over the rect; with preserveAspect, the largest rectangle of the
//           sprite's aspect centred in the rect.
//   Sliced  nine pieces: the corners keep their size, the edges stretch along, the centre both
//           ways. When the rect is smaller than two borders, those borders shrink in proportion.
//           Without a border, as Simple.
//   Tiled   the sprite repeated at its size in units (as Sliced measures its border) from the
//           rect's bottom left; the last column and row are cut, their texture coordinates with
//           them. With a border, the border is drawn as Sliced and only the centre is tiled, with
//           the sprite's centre. At most kMaxTiles tiles are made: where more would be needed,
//           fewer whole tiles are stretched over the area instead (none cut), so the mesh stays
//           small whatever sizes a document gives.
//   Filled  the part fillAmount (0..1) of the rect: Horizontal from the left (fillOrigin 0) or
//           right (1), Vertical from the bottom (0) or top (1), and three sweeps, clockwise or not:
//           Radial90 about the corner bottom-left (0), top-left (1), top-right (2) or bottom-right
//           (3), from one of its edges to the other; Radial180 about the middle of the bottom (0),
//           left (1), top (2) or right (3) edge, from one half of that edge to the other; Radial360
//           about the centre from the bottom (0), right (1), top (2) or left (3). A sweep of 90 or
//           180 degrees starts from the side that lets it turn the given way: about the bottom-left
//           corner, clockwise from the left edge and anticlockwise from the bottom. A sweep's angles
//           are taken in a frame where the pivot is 1 from each edge it is not on (a square for
//           Radial90, two squares side by side for Radial180), stretched with the rect, so the
//           rect's corners lie at multiples of 45 degrees. A fillOrigin the method has no side for
//           counts as 0.
// preserveAspect applies to Simple and Filled. Main thread only.
class UIImage final : public Graphic {
public:
    static constexpr int64_t kMaxTiles = 16384;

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
    // The edges of the nine pieces of a bordered sprite over a rect, left to right and bottom to
    // top, in the rect and in texture coordinates.
    struct SliceGrid {
        std::array<float, 4> xs;
        std::array<float, 4> ys;
        std::array<float, 4> us;
        std::array<float, 4> vs;
    };

    // The sprite's texture when there is one to draw from: present and not empty.
    const Texture2D* SpriteTexture() const;
    // The sprite's rectangle in texture coordinates 0..1; the whole square without a sprite.
    Rect OuterUv() const;
    // Canvas units per pixel of the sprite.
    float UnitsPerPixel() const;
    Rect PreservedAspect(const Rect& rect) const;
    // fillOrigin when it is one of the method's `origins` (0..origins - 1), else 0.
    int32_t OriginOf(int32_t origins) const;
    SliceGrid Slices(const Rect& rect, const Rect& uv, const Texture2D& texture) const;
    // The nine pieces of the sprite's border; with tileCentre, the centre tiled (Tiled).
    void PopulateSliced(VertexHelper& mesh, const Rect& rect, const Rect& uv, const Texture2D& texture,
                        bool tileCentre) const;
    // `area` covered with copies of the texture part `uv`, each `tile` units large (see Tiled).
    void AddTiles(VertexHelper& mesh, const Rect& area, const Rect& uv, const Vector2& tile) const;
    void PopulateFilled(VertexHelper& mesh, const Rect& rect, const Rect& uv) const;
    void PopulateLinear(VertexHelper& mesh, const Rect& rect, const Rect& uv) const;
    void PopulateRadial(VertexHelper& mesh, const Rect& rect, const Rect& uv) const;

    std::optional<SpriteFrame> m_sprite;
};

}  // namespace engine
