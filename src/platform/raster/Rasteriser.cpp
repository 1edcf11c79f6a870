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
    if (state.texture == &m_Target) {
        throw Exception("a rasteriser cannot sample the image it draws into");
    }
    if (std::optional<RasterRectangle> rectangle = RasterRectangle::Make(corners, state, ClipOf(state))) {
        m_Draws.emplace_back(std::move(*rectangle));
    }
}

void Rasteriser::Flush() {
    const int32_t columns = (m_Target.Width() + kTileSize - 1) / kTileSize;
    const int32_t rows = (m_Target.Height() + kTileSize - 1) / kTileSize;
    if (!m_Draws.empty()) {
        m_Arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<int32_t>(0, columns * rows), [&](const tbb::blocked_range<
                                                                                  int32_t>& tiles) {
                for (int32_t tile = tiles.begin(); tile != tiles.end(); ++tile) {
                    DrawTile({tile % columns * kTileSize, tile / columns * kTileSize, kTileSize, kTileSize});
                }
            });
        });
    }
    m_Draws.clear();
}

RectInt Rasteriser::ClipOf(const RasterState& state) const {
    return state.scissor ? state.scissor->Intersection(m_Target.Bounds()) : m_Target.Bounds();
}

void Rasteriser::DrawTile(const RectInt& tile) const {
    for (const auto& draw : m_Draws) {
        std::visit([&](const auto& shape) { shape.Draw(m_Target, tile); }, draw);
    }
}

}  // namespace engine
