#pragma once

#include "platform/math/Color32.h"
#include "platform/math/Vector.h"

namespace engine {

// One corner of what the rasteriser draws: a position in the target image's pixels (origin at the
// top left, y down, a pixel's centre at +0.5), a colour that multiplies the texture (or is the
// colour when there is none), and a texture coordinate (0..1 across the texture, (0, 0) at the
// top left of its first row).
struct RasterVertex {
    Vector2 position;
    Color32 color{255, 255, 255, 255};
    Vector2 uv;
};

}  // namespace engine
