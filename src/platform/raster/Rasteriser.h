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
// in parallel on oneTBB, each pixel owned by one tile. Each draw is first binned to the tiles its
// bounds touch, and every tile draws its own draws in the order they were made, so a tile walks
// only what can reach it. Textures and the target must stay alive until Flush returns. One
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
    // The tiles of the target, in rows of `columns`.
    struct TileGrid {
        int32_t columns;
        int32_t rows;
    };

    RectInt ClipOf(const RasterState& state) const;
    TileGrid Tiles() const;
    // Fills m_TileDraws with each tile's draw indices, in draw order, tile after tile, and
    // m_TileStarts with where each tile's run begins (one entry more than there are tiles).
    void BinDraws(const TileGrid& grid);
    void DrawTile(int32_t tile, const TileGrid& grid) const;

    Image& m_Target;
    tbb::task_arena m_Arena;
    std::vector<std::variant<RasterTriangle, RasterRectangle>> m_Draws;
    std::vector<uint32_t> m_TileStarts;
    std::vector<uint32_t> m_TileDraws;
};

}  // namespace engine
