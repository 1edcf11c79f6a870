#pragma once

#include <cstdint>

#include "platform/math/Color32.h"
#include "platform/raster/RasterState.h"

namespace engine {

// The colour a draw puts on one pixel: the interpolated vertex colour, multiplied channel by
// channel by the texture's sample when the draw has a texture. Texture coordinates are in 1/65536
// of the texture (FixedPoint.h). Point sampling takes the texel the coordinate falls in; bilinear
// weighs the four texels around it by their distance in 1/256 texel and by their alpha, so the
// colour of a fully transparent texel never bleeds into its neighbours. Clamp repeats the edge
// texels outwards, Repeat tiles the texture. Integer arithmetic only; safe from any thread.
class PixelShader {
public:
    // Throws engine::Exception for a texture with no pixels.
    explicit PixelShader(const RasterState& state);

    bool IsTextured() const { return m_Texture != nullptr; }
    Color32 Shade(Color32 color, int64_t u, int64_t v) const;

private:
    Color32 Sample(int64_t u, int64_t v) const;
    Color32 SamplePoint(int64_t u, int64_t v) const;
    Color32 SampleBilinear(int64_t u, int64_t v) const;
    Color32 Texel(int64_t x, int64_t y) const;
    int64_t Wrap(int64_t texel, int32_t size) const;

    const Image* m_Texture;
    TextureFilter m_Filter;
    TextureWrap m_Wrap;
};

}  // namespace engine
