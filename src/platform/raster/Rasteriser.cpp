/*
 * Drawing calls only build clipped shapes and append them to m_Draws; the target's pixels change
 * in Flush alone. Flush bins the shapes on the calling thread, filling m_TileStarts and
 * m_TileDraws, then runs DrawTile in the arena, where the worker threads only read those arrays
 * and m_Draws.
 */
#include "platform/raster/Rasteriser.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "platform/core/Exception.h"

namespace engine {

Rasteriser::Rasteriser(Image& target, int threads)
    : m_Target(target), m_Arena(threads > 0 ? threads : tbb::task_arena::automatic) {}

void Rasteriser::DrawTriangle(const std::array<RasterVertex, 3>& corners, const RasterState& state) {
    if (state.texture == &m_Target) {
        throw Exception("a rasteriser cannot sample the image it draws into");
    }
    // Make may return an empty optional; then nothing is recorded and PendingDraws() stays as it
    // was.
    if (std::optional<RasterTriangle> triangle = RasterTriangle::Make(corners, state, ClipOf(state))) {
        m_Draws.emplace_back(std::move(*triangle));
    }
}

void Rasteriser::DrawQuad(const std::array<RasterVertex, 4>& corners, const RasterState& state) {
    if (!RasterRectangle::Fits(corners)) {
        DrawTriangle({corners[0], corners[1], corners[2]}, state);
        DrawTriangle({corners[0], corners[2], corners[3]}, state);
        return;
    }
    // This path bypasses DrawTriangle, so it repeats the texture check, before anything is added
    // to m_Draws.
    if (state.texture == &m_Target) {
        throw Exception("a rasteriser cannot sample the image it draws into");
    }
    if (std::optional<RasterRectangle> rectangle = RasterRectangle::Make(corners, state, ClipOf(state))) {
        m_Draws.emplace_back(std::move(*rectangle));
    }
}

void Rasteriser::Flush() {
    if (!m_Draws.empty()) {
        const TileGrid grid = Tiles();
        BinDraws(grid);
        m_Arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int32_t>(0, grid.columns * grid.rows),
                              [&](const tbb::blocked_range<int32_t>& tiles) {
                                  for (int32_t tile = tiles.begin(); tile != tiles.end(); ++tile) {
                                      DrawTile(tile, grid);
                                  }
                              });
        });
    }
    m_Draws.clear();
}

RectInt Rasteriser::ClipOf(const RasterState& state) const {
    return state.scissor ? state.scissor->Intersection(m_Target.Bounds()) : m_Target.Bounds();
}

Rasteriser::TileGrid Rasteriser::Tiles() const {
    // Rounds up so that a partial tile at the right or bottom edge counts: a width of 130 gives
    // (130 + 63) / 64 = 3 columns, the last one 2 pixels wide.
    return {(m_Target.Width() + kTileSize - 1) / kTileSize, (m_Target.Height() + kTileSize - 1) / kTileSize};
}

void Rasteriser::BinDraws(const TileGrid& grid) {
    // Two passes over the draws' tile ranges: count per tile, then place each index at its tile's
    // next free slot, so every tile's run keeps the draw order.
    const auto forEachTile = [&](const RectInt& bounds, const auto& visit) {
        // The bounds end one past their last pixel. With XMax() = 64 the last pixel is 63, in
        // column 0; without the subtraction the shape would be binned to column 1 as well.
        const int32_t lastColumn = static_cast<int32_t>((bounds.XMax() - 1) / kTileSize);
        const int32_t lastRow = static_cast<int32_t>((bounds.YMax() - 1) / kTileSize);
        for (int32_t row = bounds.y / kTileSize; row <= lastRow; ++row) {
            for (int32_t column = bounds.x / kTileSize; column <= lastColumn; ++column) {
                visit(row * grid.columns + column);
            }
        }
    };
    const auto boundsOf = [](const auto& draw) {
        return std::visit([](const auto& shape) { return shape.Bounds(); }, draw);
    };
    m_TileStarts.assign(static_cast<size_t>(grid.columns) * grid.rows + 1, 0);
    for (const auto& draw : m_Draws) {
        // Counts are stored one entry late so that the running sum below turns them into starts:
        // counts 2, 0, 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5.
        forEachTile(boundsOf(draw), [&](int32_t tile) { ++m_TileStarts[tile + 1]; });
    }
    for (size_t tile = 1; tile < m_TileStarts.size(); ++tile) {
        m_TileStarts[tile] += m_TileStarts[tile - 1];
    }
    m_TileDraws.resize(m_TileStarts.back());
    // The write positions advance in a copy, because DrawTile needs the starts unchanged.
    std::vector<uint32_t> next(m_TileStarts.begin(), m_TileStarts.end() - 1);
    for (uint32_t index = 0; index < m_Draws.size(); ++index) {
        forEachTile(boundsOf(m_Draws[index]), [&](int32_t tile) { m_TileDraws[next[tile]++] = index; });
    }
}

void Rasteriser::DrawTile(int32_t tile, const TileGrid& grid) const {
    // With 3 columns, tile 7 is column 1 of row 2, so its area begins at (64, 128).
    const RectInt area{tile % grid.columns * kTileSize, tile / grid.columns * kTileSize, kTileSize,
                       kTileSize};
    for (uint32_t slot = m_TileStarts[tile]; slot < m_TileStarts[tile + 1]; ++slot) {
        std::visit([&](const auto& shape) { shape.Draw(m_Target, area); }, m_Draws[m_TileDraws[slot]]);
    }
}

}  // namespace engine
