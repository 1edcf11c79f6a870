#pragma once

#include <cstdint>

#include "platform/math/Color32.h"
#include "platform/raster/BilinearWeights.h"
#include "platform/raster/FixedPoint.h"
#include "platform/raster/RasterState.h"
#include "platform/raster/SourceOver.h"

namespace engine {

// The colour a draw puts on one pixel: the interpolated vertex colour, multiplied channel by
// channel by the texture's sample when the draw has a texture. Texture coordinates are in 1/65536
// of the texture (FixedPoint.h). Point sampling takes the texel the coordinate falls in; bilinear
// weighs the four texels around it by their distance in 1/256 texel and by their alpha, so the
// colour of a fully transparent texel never bleeds into its neighbours. Clamp repeats the edge
// texels outwards, Repeat tiles the texture. Integer arithmetic only; safe from any thread.
//
// Sampling runs for every textured pixel, so it is forced inline into the draws' loops (the
// library would otherwise call it as an exported function) and reads the texture's memory directly:
// one bounds decision per sample, a wrap only for a texel outside the texture, and no division
// where the texels share one alpha or one colour (BilinearWeights.h says why each is exact).
class PixelShader {
public:
    // Throws engine::Exception for a texture with no pixels. The texture's pixels are read where
    // they are when the shader is made (RasterState: unchanged until the draw is flushed).
    explicit PixelShader(const RasterState& state);

    bool IsTextured() const { return m_Texels != nullptr; }
    [[gnu::always_inline]] Color32 Shade(Color32 color, int64_t u, int64_t v) const {
        if (!m_Texels) {
            return color;
        }
        const Color32 texel = m_Filter == TextureFilter::Point ? SamplePoint(u, v) : SampleBilinear(u, v);
        // x * 255 / 255 is x: text and most images are drawn untinted.
        if (color == Color32{255, 255, 255, 255}) {
            return texel;
        }
        return {MultiplyChannels(texel.r, color.r), MultiplyChannels(texel.g, color.g),
                MultiplyChannels(texel.b, color.b), MultiplyChannels(texel.a, color.a)};
    }

private:
    [[gnu::always_inline]] Color32 SamplePoint(int64_t u, int64_t v) const {
        const int64_t x = Wrap((u * m_Width) >> kUvBits, m_Width);
        const int64_t y = Wrap((v * m_Height) >> kUvBits, m_Height);
        return m_Texels[y * m_Width + x];
    }

    [[gnu::always_inline]] Color32 SampleBilinear(int64_t u, int64_t v) const {
        // In 1/256 texel, measured from the centre of texel 0.
        const int64_t x = ((u * m_Width) >> (kUvBits - 8)) - 128;
        const int64_t y = ((v * m_Height) >> (kUvBits - 8)) - 128;
        const BilinearWeights weights(static_cast<uint32_t>(x & 255), static_cast<uint32_t>(y & 255));
        return weights.Weigh(SquareFrom(x >> 8, y >> 8));
    }

    // The texels at columns left, left + 1 and rows top, top + 1, wrapped.
    [[gnu::always_inline]] TexelSquare SquareFrom(int64_t left, int64_t top) const {
        if (static_cast<uint64_t>(left) < static_cast<uint64_t>(m_Width - 1) &&
            static_cast<uint64_t>(top) < static_cast<uint64_t>(m_Height - 1)) [[likely]] {
            const Color32* first = m_Texels + top * m_Width + left;
            return {first, first + 1, first + m_Width, first + m_Width + 1};
        }
        const int64_t leftColumn = Wrap(left, m_Width);
        const int64_t rightColumn = Wrap(left + 1, m_Width);
        const Color32* topRow = m_Texels + Wrap(top, m_Height) * m_Width;
        const Color32* bottomRow = m_Texels + Wrap(top + 1, m_Height) * m_Width;
        return {topRow + leftColumn, topRow + rightColumn, bottomRow + leftColumn, bottomRow + rightColumn};
    }

    [[gnu::always_inline]] int64_t Wrap(int64_t texel, int64_t size) const {
        if (static_cast<uint64_t>(texel) < static_cast<uint64_t>(size)) [[likely]] {
            return texel;
        }
        if (m_Wrap == TextureWrap::Clamp) {
            return texel < 0 ? 0 : size - 1;
        }
        const int64_t remainder = texel % size;
        return remainder < 0 ? remainder + size : remainder;
    }

    const Color32* m_Texels = nullptr;
    int64_t m_Width = 0;
    int64_t m_Height = 0;
    TextureFilter m_Filter;
    TextureWrap m_Wrap;
};

}  // namespace engine
