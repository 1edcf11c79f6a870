#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/math/RectInt.h"
#include "platform/raster/AffinePlane.h"
#include "platform/raster/Image.h"
#include "platform/raster/PixelShader.h"
#include "platform/raster/RasterState.h"
#include "platform/raster/RasterVertex.h"

namespace engine {

// The fast path for a quad that is an axis-aligned rectangle in one colour, with a texture
// mapping that runs along the axes (u depends on x only, v on y only): the common UI quad. It
// draws the same pixels as the quad's two triangles (centres in [left, right) x [top, bottom) in
// 1/256 pixel, the top-left rule), row by row with no edge tests, and the same texture coordinates:
// each is the affine function of its axis rounded down (AffinePlane), as in the triangles. Draw may
// run for disjoint tiles of one image at once.
class RasterRectangle {
public:
    // True when the corners, in order around the quad, qualify for this path.
    static bool Fits(const std::array<RasterVertex, 4>& corners);
    // Nothing when the rectangle covers no pixel of `clip`. The corners must fit.
    static std::optional<RasterRectangle> Make(const std::array<RasterVertex, 4>& corners,
                                               const RasterState& state, const RectInt& clip);

    void Draw(Image& target, const RectInt& tile) const;
    // The pixels it covers: within the clip it was made with, never empty.
    const RectInt& Bounds() const { return m_Bounds; }

private:
    RasterRectangle(const RasterState& state, const RectInt& bounds) : m_Shader(state), m_Bounds(bounds) {}

    void DrawTextured(Image& target, const RectInt& area) const;

    PixelShader m_Shader;
    RectInt m_Bounds;
    AffinePlane m_U;  // depends on x only
    AffinePlane m_V;  // depends on y only
    Color32 m_Color{};
};

}  // namespace engine
