/*
 * Compares the pixel shader with a slow sampler that spells out the filtering formula in 64-bit
 * integers. Textures are generated from seeded random numbers in kinds that cover different alpha
 * and colour patterns. Each test builds a shader and a reference over the same texture, feeds both
 * the same coordinates, and demands equal results to the last bit. The first test draws
 * coordinates and tints at random; the second walks the texel edges and centres. Differences are
 * counted and reported once per filter and wrap, not once per sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/raster/FixedPoint.h"
#include "platform/raster/PixelShader.h"

namespace engine {
namespace {

// The sampling formula written out plainly, one texel at a time: what PixelShader must give for
// every coordinate, however it computes it.
class ReferenceSampler {
public:
    ReferenceSampler(const Image& texture, TextureWrap wrap) : m_Texture(texture), m_Wrap(wrap) {}

    Color32 Point(int64_t u, int64_t v) const {
        // The product is a position in 1/65536 of a texel, and the right shift rounds it down, for
        // negatives too. With a width of 5, u = -1 gives texel -1, which clamps to 0 or repeats as
        // 4.
        return TexelAt((u * m_Texture.Width()) >> kUvBits, (v * m_Texture.Height()) >> kUvBits);
    }

    // Each texel weighs (distance weight in 1/65536) * alpha; the colour is the weighted mean of
    // the colours, rounded to the nearest, and the alpha the distance-weighted mean of the alphas.
    Color32 Bilinear(int64_t u, int64_t v) const {
        // Positions are in 1/256 of a texel. Subtracting 128, half a texel, measures them from
        // texel centres instead of edges. In a texture 5 wide, u = 32768 gives 640 - 128 = 512:
        // exactly the centre of texel 2, with no share for its neighbour.
        const int64_t x = ((u * m_Texture.Width()) >> 8) - 128;
        const int64_t y = ((v * m_Texture.Height()) >> 8) - 128;
        uint64_t total = 0;
        uint64_t red = 0;
        uint64_t green = 0;
        uint64_t blue = 0;
        for (int64_t dy = 0; dy < 2; ++dy) {
            for (int64_t dx = 0; dx < 2; ++dx) {
                // The mask gives a fraction from 0 to 255 for negative positions as well: -128
                // splits into texel -1 and fraction 128, half way to texel 0.
                const int64_t fx = x & 255;
                const int64_t fy = y & 255;
                // The four distance weights always add up to 256 * 256 = 65536, the divisor used
                // for alpha below.
                const auto distance =
                    static_cast<uint64_t>((dx == 0 ? 256 - fx : fx) * (dy == 0 ? 256 - fy : fy));
                const Color32 texel = TexelAt((x >> 8) + dx, (y >> 8) + dy);
                // Weighting by alpha keeps the colour stored under a fully transparent texel from
                // bleeding into its visible neighbours.
                const uint64_t weight = distance * texel.a;
                total += weight;
                red += weight * texel.r;
                green += weight * texel.g;
                blue += weight * texel.b;
            }
        }
        // Happens when each texel with a share is fully transparent. There is no colour to average
        // then, and the division below would be by zero.
        if (total == 0) {
            return {};
        }
        const auto mean = [total](uint64_t sum) { return static_cast<uint8_t>((sum + total / 2) / total); };
        // Adding half the divisor rounds to the nearest. The largest total, 65536 * 255, still
        // gives 255, so the cast loses nothing.
        return {mean(red), mean(green), mean(blue), static_cast<uint8_t>((total + 32768) / 65536)};
    }

private:
    Color32 TexelAt(int64_t x, int64_t y) const {
        return m_Texture.GetPixel(WrapInto(x, m_Texture.Width()), WrapInto(y, m_Texture.Height()));
    }

    // The % operator keeps the sign of its left side, so size is added and the remainder taken
    // again: for size 5, -1 becomes 4 and -5 becomes 0.
    int32_t WrapInto(int64_t texel, int64_t size) const {
        return static_cast<int32_t>(m_Wrap == TextureWrap::Clamp ? std::clamp<int64_t>(texel, 0, size - 1)
                                                                 : ((texel % size) + size) % size);
    }

    // Held by reference, so the texture must outlive the sampler.
    const Image& m_Texture;
    TextureWrap m_Wrap;
};

// Divides by 255 rounding to the nearest, so a tint of 255 leaves a channel unchanged: (200 * 255
// + 127) / 255 = 200.
uint8_t Tinted(uint8_t channel, uint8_t tint) {
    return static_cast<uint8_t>((channel * tint + 127) / 255);
}

enum class Texels {
    Differing,          // every channel and alpha at random
    OneAlpha,           // colours at random, every alpha 200
    Opaque,             // colours at random, every alpha 255
    OneColour,          // white where not fully transparent (many are), alphas at random: a glyph
    TransparentHoles,   // at random, and about a third fully transparent with colours under them
    AllTransparent,     // colours at random, every alpha 0
    OneColourOneAlpha,  // a flat texture
    NearlyOpaque,       // alphas 254 and 255, channels at their extremes: the largest sums
};

uint8_t Extreme(uint8_t random) {
    constexpr std::array<uint8_t, 6> kExtremes{0, 1, 127, 128, 254, 255};
    return kExtremes[random % kExtremes.size()];
}

// Draws four bytes per texel whatever the kind, so the generator advances by the same amount for a
// given size. The generator is passed by reference, and what is drawn afterwards continues from
// there.
Image MakeTexture(int32_t width, int32_t height, Texels kind, std::mt19937& random) {
    Image texture(width, height);
    const auto byte = [&random] { return static_cast<uint8_t>(random() >> 24); };
    for (Color32& texel : texture.Pixels()) {
        // A braced list is evaluated from left to right, which fixes the channel that each random
        // byte goes to.
        texel = {byte(), byte(), byte(), byte()};
        switch (kind) {
            case Texels::Differing:
                break;
            case Texels::OneAlpha:
                texel.a = 200;
                break;
            case Texels::Opaque:
                texel.a = 255;
                break;
            case Texels::OneColour:
                // Texels with an alpha below 96, about three in eight, become transparent but keep
                // their random colours, which must not show in the result.
                texel =
                    texel.a < 96 ? Color32{texel.r, texel.g, texel.b, 0} : Color32{255, 255, 255, texel.a};
                break;
            case Texels::TransparentHoles:
                texel.a = texel.a < 85 ? uint8_t{0} : texel.a;
                break;
            case Texels::AllTransparent:
                texel.a = 0;
                break;
            case Texels::OneColourOneAlpha:
                texel = {90, 180, 30, 140};
                break;
            case Texels::NearlyOpaque:
                texel = {Extreme(texel.r), Extreme(texel.g), Extreme(texel.b),
                         static_cast<uint8_t>(254 + texel.a % 2)};
                break;
        }
    }
    return texture;
}

std::string Text(Color32 c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

struct SamplingCase {
    const char* name;
    int32_t width;
    int32_t height;
    Texels texels;
    // Texture coordinates are drawn from [from, to) in 1/65536 of the texture.
    int64_t from;
    // Exclusive, so a range ending at kUvScale stops just short of the texture's far edge.
    int64_t to;
};

constexpr int64_t kLargestUv = static_cast<int64_t>(kMaxUv) * kUvScale;

// Every filter and wrap, at pseudo-random coordinates and tints, against the formula.
TEST(PixelShaderTest, SamplesAsTheFormulaSays) {
    // The sizes of one or two texels matter for bilinear filtering, because the neighbour a sample
    // blends with is then often the same texel again, or the one at the opposite edge.
    const std::vector<SamplingCase> cases = {
        {"differing alphas, inside", 17, 9, Texels::Differing, 0, kUvScale},
        {"differing alphas, a few repeats either way", 17, 9, Texels::Differing, -3 * kUvScale, 4 * kUvScale},
        {"differing alphas, the largest coordinates", 256, 256, Texels::Differing, -kLargestUv,
         kLargestUv + 1},
        {"one alpha", 31, 5, Texels::OneAlpha, -kUvScale, 2 * kUvScale},
        {"opaque", 64, 64, Texels::Opaque, -kUvScale / 2, kUvScale + kUvScale / 2},
        {"one colour, coverage in alpha", 40, 23, Texels::OneColour, -kUvScale / 4, kUvScale + kUvScale / 4},
        {"fully transparent neighbours", 13, 11, Texels::TransparentHoles, -2 * kUvScale, 2 * kUvScale},
        {"all transparent", 6, 7, Texels::AllTransparent, -kUvScale, 2 * kUvScale},
        {"flat", 9, 4, Texels::OneColourOneAlpha, -kUvScale, 2 * kUvScale},
        {"nearly opaque, extreme channels", 12, 10, Texels::NearlyOpaque, 0, kUvScale},
        {"one texel", 1, 1, Texels::Differing, -2 * kUvScale, 3 * kUvScale},
        {"one row", 7, 1, Texels::TransparentHoles, -2 * kUvScale, 3 * kUvScale},
        {"one column", 1, 5, Texels::Differing, -2 * kUvScale, 3 * kUvScale},
        {"two by two", 2, 2, Texels::Differing, -kUvScale, 2 * kUvScale},
    };
    // The fixed seed makes a failure repeatable. All cases share the generator, so adding or
    // reordering one changes the samples of those after it.
    std::mt19937 random(20261225);
    for (const SamplingCase& c : cases) {
        const Image texture = MakeTexture(c.width, c.height, c.texels, random);
        // The distribution includes both its ends, hence the - 1.
        std::uniform_int_distribution<int64_t> coordinate(c.from, c.to - 1);
        for (const TextureFilter filter : {TextureFilter::Point, TextureFilter::Bilinear}) {
            for (const TextureWrap wrap : {TextureWrap::Clamp, TextureWrap::Repeat}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << (filter == TextureFilter::Point ? ", point" : ", bilinear")
                             << (wrap == TextureWrap::Clamp ? ", clamp" : ", repeat"));
                const PixelShader shader({&texture, filter, wrap, std::nullopt});
                const ReferenceSampler reference(texture, wrap);
                std::string firstDifference;
                int differences = 0;
                for (int i = 0; i < 3000; ++i) {
                    const int64_t u = coordinate(random);
                    const int64_t v = coordinate(random);
                    // Half the samples untinted, as text and most images are drawn.
                    const Color32 tint =
                        i % 2 == 0 ? Color32{255, 255, 255, 255}
                                   : Color32{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                             static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
                    const Color32 texel =
                        filter == TextureFilter::Point ? reference.Point(u, v) : reference.Bilinear(u, v);
                    // The texel is rounded to 8 bits first and tinted afterwards. The shader has
                    // to reproduce both roundings, as a single one at the end could differ by one.
                    const Color32 expected{Tinted(texel.r, tint.r), Tinted(texel.g, tint.g),
                                           Tinted(texel.b, tint.b), Tinted(texel.a, tint.a)};
                    const Color32 actual = shader.Shade(tint, u, v);
                    // The counter is only touched when the colours differ, so it counts all
                    // differences while the text keeps the first.
                    if (actual != expected && differences++ == 0) {
                        firstDifference = "at (" + std::to_string(u) + ", " + std::to_string(v) + ") tint " +
                                          Text(tint) + ": " + Text(actual) + " instead of " + Text(expected);
                    }
                }
                EXPECT_EQ(differences, 0) << firstDifference;
            }
        }
    }
}

// Coordinates on and next to every texel boundary and texel centre, where the rounding of the
// position and the choice between the edge texels and their wrapped neighbours change.
TEST(PixelShaderTest, SamplesAsTheFormulaSaysAtTexelBoundaries) {
    std::mt19937 random(7);
    const Image texture = MakeTexture(5, 3, Texels::TransparentHoles, random);
    const Color32 white{255, 255, 255, 255};
    for (const TextureFilter filter : {TextureFilter::Point, TextureFilter::Bilinear}) {
        for (const TextureWrap wrap : {TextureWrap::Clamp, TextureWrap::Repeat}) {
            const PixelShader shader({&texture, filter, wrap, std::nullopt});
            const ReferenceSampler reference(texture, wrap);
            int differences = 0;
            // Texel k's left edge is at u = k / 5 and its centre at (k + 0.5) / 5.
            for (int64_t half = -12; half <= 22; ++half) {
                const int64_t boundary = FloorDiv(half * kUvScale, 10);
                // Most boundaries fall between two coordinates: for half = 1 it is 6553.6, so 6551
                // to 6555 covers both sides.
                for (int64_t offset = -2; offset <= 2; ++offset) {
                    const int64_t u = boundary + offset;
                    // With three rows, a sixth and a half are the centres of the first and second.
                    // The others lie at or just beyond the top and bottom edges, where clamping
                    // and repeating part ways.
                    for (int64_t v :
                         {int64_t{-1}, int64_t{0}, kUvScale / 6, kUvScale / 2, kUvScale - 1, kUvScale}) {
                        const Color32 expected =
                            filter == TextureFilter::Point ? reference.Point(u, v) : reference.Bilinear(u, v);
                        differences += shader.Shade(white, u, v) != expected;
                    }
                }
            }
            EXPECT_EQ(differences, 0) << (filter == TextureFilter::Point ? "point" : "bilinear")
                                      << (wrap == TextureWrap::Clamp ? ", clamp" : ", repeat");
        }
    }
}

TEST(PixelShaderTest, RefusesATextureWithNoPixels) {
    const Image empty(0, 4);
    // The constructor itself must throw, so no shader ever exists that has no texel to sample.
    EXPECT_THROW(PixelShader({&empty, TextureFilter::Bilinear, TextureWrap::Clamp, std::nullopt}), Exception);
}

}  // namespace
}  // namespace engine
