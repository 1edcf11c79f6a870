#pragma once

#include <array>
#include <cstddef>
#include <variant>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "platform/raster/Image.h"
#include "platform/raster/RasterRectangle.h"
#include "platform/raster/RasterState.h"
#include "platform/raster/RasterTriangle.h"
#include "platform/raster/RasterVertex.h"

namespace engine {

// A software rasteriser drawing triangles and quads into one Image, exact and deterministic: every
// step after the conversion of positions to 1/256 pixel is integer arithmetic (RasterTriangle,
// PixelShader, SourceOver.h), so the same draws give the same bytes at any optimisation level and
// with any number of threads. Pixels are blended over the target (straight alpha, 8 bits).
// Positions are 2-D image pixels (RasterVertex.h) and every varying is affine; a triangle with a
// corner that is NaN or beyond kMaxRasterCoordinate is dropped rather than clipped.
//
// Draws are recorded, then Flush() renders them: the image is cut into square tiles that are drawn
// in parallel on oneTBB, each pixel owned by one tile, and every tile draws the recorded draws in
// the order they were made. Textures and the target must stay alive until Flush returns. One
// thread uses a Rasteriser at a time.
class Rasteriser {
public:
    static constexpr int32_t kTileSize = 64;

    // `threads` caps the tiles drawn at once; 0 means as many as the machine has.
    explicit Rasteriser(Image& target, int threads = 0);

    void DrawTriangle(const std::array<RasterVertex, 3>& corners, const RasterState& state = {});
    // Corners in order around the quad; drawn as the triangles (0, 1, 2) and (0, 2, 3), or by the
    // axis-aligned fast path (RasterRectangle) when it fits, which draws the same pixels.
    void DrawQuad(const std::array<RasterVertex, 4>& corners, const RasterState& state = {});

    // Renders every recorded draw into the target and forgets them.
    void Flush();
    std::size_t PendingDraws() const { return m_Draws.size(); }

private:
    RectInt ClipOf(const RasterState& state) const;
    void DrawTile(const RectInt& tile) const;

    Image& m_Target;
    tbb::task_arena m_Arena;
    std::vector<std::variant<RasterTriangle, RasterRectangle>> m_Draws;
};

}  // namespace engine
