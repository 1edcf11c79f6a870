#pragma once

#include <optional>

#include "platform/math/RectInt.h"
#include "platform/raster/Image.h"

namespace engine {

enum class TextureFilter { Point, Bilinear };
enum class TextureWrap { Clamp, Repeat };

// How the rasteriser draws one triangle or quad. The texture is not owned: it must stay alive and
// unchanged until the draw is flushed, and it must not be the image being drawn into.
struct RasterState {
    const Image* texture = nullptr;
    TextureFilter filter = TextureFilter::Point;
    TextureWrap wrap = TextureWrap::Clamp;
    // Only the pixels inside it are drawn; none means the whole image.
    std::optional<RectInt> scissor;
};

}  // namespace engine
