#pragma once

#include <cstdint>

#include "platform/raster/Image.h"

namespace engine::test {

// Scenes drawn by the golden and determinism tests, each into a fresh image of the given size with
// the given number of tile threads.
Image DrawTranslucentQuads(int32_t width, int32_t height, int threads);
Image DrawTexturedQuads(int32_t width, int32_t height, int threads);
Image DrawScissoredFan(int32_t width, int32_t height, int threads);
// Many overlapping triangles and quads of every kind (colours, textures, scissors) across tile
// boundaries.
Image DrawBusyScene(int32_t width, int32_t height, int threads);

}  // namespace engine::test
