#include "platform/raster/PixelShader.h"

#include <algorithm>
#include <array>

#include "platform/core/Exception.h"
#include "platform/raster/FixedPoint.h"
#include "platform/raster/SourceOver.h"

namespace engine {

PixelShader::PixelShader(const RasterState& state)
    : m_Texture(state.texture), m_Filter(state.filter), m_Wrap(state.wrap) {
    if (m_Texture && (m_Texture->Width() == 0 || m_Texture->Height() == 0)) {
        throw Exception("a texture to draw with has no pixels");
    }
}

Color32 PixelShader::Shade(Color32 color, int64_t u, int64_t v) const {
    if (!m_Texture) {
        return color;
    }
    const Color32 texel = Sample(u, v);
    return {MultiplyChannels(texel.r, color.r), MultiplyChannels(texel.g, color.g),
            MultiplyChannels(texel.b, color.b), MultiplyChannels(texel.a, color.a)};
}

Color32 PixelShader::Sample(int64_t u, int64_t v) const {
    return m_Filter == TextureFilter::Point ? SamplePoint(u, v) : SampleBilinear(u, v);
}

Color32 PixelShader::SamplePoint(int64_t u, int64_t v) const {
    return Texel((u * m_Texture->Width()) >> kUvBits, (v * m_Texture->Height()) >> kUvBits);
}

Color32 PixelShader::SampleBilinear(int64_t u, int64_t v) const {
    // In 1/256 texel, measured from the centre of texel 0.
    const int64_t x = ((u * m_Texture->Width()) >> (kUvBits - 8)) - 128;
    const int64_t y = ((v * m_Texture->Height()) >> (kUvBits - 8)) - 128;
    const int64_t left = x >> 8;
    const int64_t top = y >> 8;
    const uint32_t fx = static_cast<uint32_t>(x & 255);
    const uint32_t fy = static_cast<uint32_t>(y & 255);
    const std::array<Color32, 4> texels{Texel(left, top), Texel(left + 1, top), Texel(left, top + 1),
                                        Texel(left + 1, top + 1)};
    const std::array<uint32_t, 4> weights{(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    uint64_t alphaSum = 0;
    std::array<uint64_t, 3> colourSums{};
    for (std::size_t i = 0; i < texels.size(); ++i) {
        const uint64_t alphaWeight = uint64_t{weights[i]} * texels[i].a;
        alphaSum += alphaWeight;
        colourSums[0] += alphaWeight * texels[i].r;
        colourSums[1] += alphaWeight * texels[i].g;
        colourSums[2] += alphaWeight * texels[i].b;
    }
    if (alphaSum == 0) {
        return {0, 0, 0, 0};
    }
    const auto colour = [alphaSum](uint64_t sum) {
        return static_cast<uint8_t>((sum + alphaSum / 2) / alphaSum);
    };
    return {colour(colourSums[0]), colour(colourSums[1]), colour(colourSums[2]),
            static_cast<uint8_t>((alphaSum + 32768) >> 16)};
}

Color32 PixelShader::Texel(int64_t x, int64_t y) const {
    return m_Texture->GetPixel(static_cast<int32_t>(Wrap(x, m_Texture->Width())),
                               static_cast<int32_t>(Wrap(y, m_Texture->Height())));
}

int64_t PixelShader::Wrap(int64_t texel, int32_t size) const {
    if (m_Wrap == TextureWrap::Clamp) {
        return std::clamp<int64_t>(texel, 0, size - 1);
    }
    const int64_t remainder = texel % size;
    return remainder < 0 ? remainder + size : remainder;
}

}  // namespace engine
