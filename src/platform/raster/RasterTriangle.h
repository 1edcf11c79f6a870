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

// One triangle set up for drawing: fixed-point edge functions with 8 sub-pixel bits, evaluated at
// pixel centres (+0.5). A pixel is drawn when its centre is inside the triangle, or on an edge that
// is a top or left edge (the top-left rule), so two triangles that share an edge draw each pixel of
// it exactly once. Either winding is drawn. Colours are interpolated affinely, with barycentric
// weights in 1/65536 that always sum to exactly 1; texture coordinates are the exact affine
// function rounded down (AffinePlane), which is what the axis-aligned quad path draws too. Draw may
// run for disjoint tiles of one image on several threads at once.
class RasterTriangle {
public:
    // Nothing when the triangle covers no pixel of `clip`, has no area, or has a corner that is NaN
    // or beyond kMaxRasterCoordinate.
    static std::optional<RasterTriangle> Make(const std::array<RasterVertex, 3>& corners,
                                              const RasterState& state, const RectInt& clip);

    // Blends the triangle's pixels inside `tile` (and its clip) into the target.
    void Draw(Image& target, const RectInt& tile) const;
    // The pixels it may touch: within the clip it was made with, never empty.
    const RectInt& Bounds() const { return m_Bounds; }

private:
    struct Edge {
        int64_t stepX;    // change per pixel to the right
        int64_t stepY;    // change per pixel down
        int64_t origin;   // value at the centre of pixel (0, 0)
        int64_t minimum;  // 0 on a top or left edge, 1 elsewhere
    };

    RasterTriangle(const RasterState& state, const RectInt& bounds) : m_Shader(state), m_Bounds(bounds) {}

    static Edge MakeEdge(int64_t fromX, int64_t fromY, int64_t toX, int64_t toY);
    // The texture coordinate with these values at the corners, for twice the unshifted area.
    AffinePlane Varying(const std::array<int64_t, 3>& values, int64_t area) const;
    // The texture coordinates of pixel (x, y), the first of its row's run or the next one of it.
    void StartOrStep(bool inRun, int32_t x, int32_t y, AffinePlane::Cursor& u, AffinePlane::Cursor& v) const;
    void DrawPixel(Color32& pixel, const std::array<int64_t, 3>& edgeValues, int64_t u, int64_t v) const;
    Color32 ColorAt(const std::array<int64_t, 3>& edgeValues) const;

    PixelShader m_Shader;
    RectInt m_Bounds;
    std::array<Edge, 3> m_Edges{};
    std::array<Color32, 3> m_Colors{};
    AffinePlane m_U;
    AffinePlane m_V;
    bool m_OneColor = true;
    int64_t m_Area = 0;     // twice the area in sub-pixels squared, after m_WeightShift
    int m_WeightShift = 0;  // keeps an edge value times 65536 inside 64 bits
};

}  // namespace engine
