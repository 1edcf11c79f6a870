#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/raster/Rasteriser.h"

namespace engine {
namespace {

constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kHalfWhite{255, 255, 255, 128};

RasterVertex At(float x, float y, Color32 color = kWhite, Vector2 uv = {}) {
    return {{x, y}, color, uv};
}

std::array<RasterVertex, 4> Rectangle(float left, float top, float right, float bottom,
                                      Color32 color = kWhite) {
    return {At(left, top, color, {0, 0}), At(right, top, color, {1, 0}), At(right, bottom, color, {1, 1}),
            At(left, bottom, color, {0, 1})};
}

// One row of text per image row: 'X' where the pixel is no longer the background.
std::vector<std::string> Coverage(const Image& image, Color32 background = kBlack) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < image.Height(); ++y) {
        std::string row;
        for (const Color32& pixel : image.Row(y)) {
            row += pixel == background ? '.' : 'X';
        }
        rows.push_back(row);
    }
    return rows;
}

struct CoverageCase {
    const char* name;
    std::vector<std::array<RasterVertex, 3>> triangles;
    std::vector<std::string> expected;
};

// Edges through pixel centres: a centre on a top or left edge is drawn, one on a right or bottom
// edge is not, whatever the winding.
TEST(RasteriserTest, TopLeftRuleDecidesCentresOnEdges) {
    const std::vector<CoverageCase> cases = {
        {"upper-left half",
         {{At(0.5f, 0.5f), At(3.5f, 0.5f), At(0.5f, 3.5f)}},
         {"XXX.", "XX..", "X...", "...."}},
        {"the same, other winding",
         {{At(0.5f, 0.5f), At(0.5f, 3.5f), At(3.5f, 0.5f)}},
         {"XXX.", "XX..", "X...", "...."}},
        {"lower-right half",
         {{At(3.5f, 0.5f), At(3.5f, 3.5f), At(0.5f, 3.5f)}},
         {"....", "..X.", ".XX.", "...."}},
        {"square of two triangles",
         {{At(0.5f, 0.5f), At(2.5f, 0.5f), At(2.5f, 2.5f)}, {At(0.5f, 0.5f), At(2.5f, 2.5f), At(0.5f, 2.5f)}},
         {"XX..", "XX..", "....", "...."}},
        {"square of the other diagonal",
         {{At(2.5f, 0.5f), At(2.5f, 2.5f), At(0.5f, 2.5f)}, {At(2.5f, 0.5f), At(0.5f, 2.5f), At(0.5f, 0.5f)}},
         {"XX..", "XX..", "....", "...."}},
        {"thinner than a pixel between centres",
         {{At(1.2f, 0.0f), At(1.4f, 0.0f), At(1.3f, 4.0f)}},
         {"....", "....", "....", "...."}},
        {"a sliver over a column of centres",
         {{At(1.4f, 0.0f), At(1.6f, 0.0f), At(1.5f, 4.0f)}},
         {".X..", ".X..", ".X..", ".X.."}},
    };
    for (const CoverageCase& c : cases) {
        Image image(4, 4, kBlack);
        Rasteriser rasteriser(image, 1);
        for (const auto& triangle : c.triangles) {
            rasteriser.DrawTriangle(triangle);
        }
        rasteriser.Flush();
        EXPECT_EQ(Coverage(image), c.expected) << c.name;
    }
}

// Meshes whose triangles share edges, drawn in 50 % white over black: a pixel drawn twice would be
// 191, a gap between triangles would leave black inside the outline.
TEST(RasteriserTest, SharedEdgesAreDrawnExactlyOnce) {
    std::vector<std::vector<std::array<RasterVertex, 3>>> meshes;
    // Fans of 12 triangles around a pixel centre (the spokes at 0 and 90 degrees run along rows and
    // columns of centres) and around a point off the grid.
    for (const Vector2 centre : {Vector2{16.5f, 15.5f}, Vector2{16.3f, 15.7f}}) {
        std::vector<std::array<RasterVertex, 3>> fan;
        for (int i = 0; i < 12; ++i) {
            const float from = static_cast<float>(i) * 0.5235988f;
            const float to = static_cast<float>(i + 1) * 0.5235988f;
            fan.push_back({At(centre.x, centre.y),
                           At(centre.x + 13.0f * std::cos(from), centre.y + 13.0f * std::sin(from)),
                           At(centre.x + 13.0f * std::cos(to), centre.y + 13.0f * std::sin(to))});
        }
        meshes.push_back(fan);
    }
    // A grid of squares with corners on pixel centres, split along alternating diagonals: every
    // shared edge runs through centres.
    std::vector<std::array<RasterVertex, 3>> grid;
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 7; ++column) {
            const float x = 0.5f + 4.0f * static_cast<float>(column);
            const float y = 0.5f + 4.0f * static_cast<float>(row);
            const RasterVertex a = At(x, y), b = At(x + 4, y), c = At(x + 4, y + 4), d = At(x, y + 4);
            if ((row + column) % 2 == 0) {
                grid.push_back({a, b, c});
                grid.push_back({a, c, d});
            } else {
                grid.push_back({b, d, a});
                grid.push_back({b, c, d});
            }
        }
    }
    meshes.push_back(grid);
    // A strip of slanted quads, each split along an arbitrary diagonal, mixed windings.
    std::vector<std::array<RasterVertex, 3>> strip;
    for (int i = 0; i < 6; ++i) {
        const float x = 1.37f + 4.9f * static_cast<float>(i);
        strip.push_back({At(x, 2.11f), At(x + 4.9f, 3.73f), At(x + 0.61f, 29.2f)});
        strip.push_back({At(x + 4.9f, 3.73f), At(x + 5.51f, 30.82f), At(x + 0.61f, 29.2f)});
    }
    meshes.push_back(strip);
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        Image translucent(32, 32, kBlack);
        Image opaque(32, 32, kBlack);
        Rasteriser halfDrawer(translucent, 3);
        Rasteriser fullDrawer(opaque, 3);
        for (auto triangle : meshes[m]) {
            fullDrawer.DrawTriangle(triangle);
            for (RasterVertex& corner : triangle) {
                corner.color = kHalfWhite;
            }
            halfDrawer.DrawTriangle(triangle);
        }
        halfDrawer.Flush();
        fullDrawer.Flush();
        int drawn = 0;
        for (std::size_t i = 0; i < translucent.Pixels().size(); ++i) {
            const uint8_t value = translucent.Pixels()[i].r;
            ASSERT_TRUE(value == 0 || value == 128) << "mesh " << m << " pixel " << i << " is " << int{value};
            EXPECT_EQ(value == 128, opaque.Pixels()[i] == kWhite) << "mesh " << m << " pixel " << i;
            drawn += value == 128;
        }
        EXPECT_GT(drawn, 300) << "mesh " << m;
    }
}

// The axis-aligned fast path draws what the quad's two triangles draw.
TEST(RasteriserTest, AxisAlignedQuadsCoverWhatTheirTrianglesCover) {
    const std::array<std::array<float, 4>, 6> rectangles{{
        {0.5f, 0.5f, 2.5f, 2.5f},
        {0.25f, 1.75f, 7.49f, 3.51f},
        {-3.0f, -2.2f, 4.6f, 5.5f},
        {1.1f, 1.1f, 1.9f, 1.9f},  // holds no centre
        {2.0f, 0.0f, 2.5f, 8.0f},  // centres on its right edge only
        {5.5f, 6.5f, 12.0f, 12.0f},
    }};
    for (const auto& [left, top, right, bottom] : rectangles) {
        const std::array<RasterVertex, 4> quad = Rectangle(left, top, right, bottom, kHalfWhite);
        Image fast(8, 8, kBlack);
        Image triangles(8, 8, kBlack);
        Rasteriser fastDrawer(fast, 1);
        Rasteriser triangleDrawer(triangles, 1);
        fastDrawer.DrawQuad(quad);
        triangleDrawer.DrawTriangle({quad[0], quad[1], quad[2]});
        triangleDrawer.DrawTriangle({quad[0], quad[2], quad[3]});
        fastDrawer.Flush();
        triangleDrawer.Flush();
        EXPECT_EQ(Coverage(fast), Coverage(triangles))
            << left << ", " << top << ", " << right << ", " << bottom;
        EXPECT_EQ(fast, triangles);
    }
}

// Each draw reaches the tiles its bounds touch and no others, in draw order: one flush of many
// overlapping translucent draws, some ending exactly on a tile's edge (64) and some one pixel past
// it, gives the bytes of the same shapes each drawn over the whole image in turn.
TEST(RasteriserTest, BinsDrawsToEveryTileTheyTouchInOrder) {
    const std::vector<std::array<float, 4>> rectangles{
        {0.0f, 0.0f, 64.0f, 64.0f},    {63.5f, 10.0f, 65.0f, 140.0f},   {10.0f, 63.0f, 190.0f, 64.5f},
        {-20.0f, -5.0f, 300.0f, 3.0f}, {120.0f, 60.0f, 128.0f, 129.0f}, {127.5f, 127.5f, 200.0f, 150.0f},
    };
    const std::vector<Color32> colours{
        {255, 0, 0, 128}, {0, 255, 0, 100}, {0, 0, 255, 150}, {255, 255, 0, 90}};
    Image batched(200, 150, kBlack);
    Image whole(200, 150, kBlack);
    Rasteriser rasteriser(batched);
    for (size_t i = 0; i < rectangles.size(); ++i) {
        const auto& [left, top, right, bottom] = rectangles[i];
        const std::array<RasterVertex, 4> quad =
            Rectangle(left, top, right, bottom, colours[i % colours.size()]);
        const Color32 over = colours[(i + 1) % colours.size()];
        const std::array<RasterVertex, 3> triangle{At(left, bottom, over), At(right, top, over),
                                                   At(right, bottom, over)};
        rasteriser.DrawQuad(quad);
        rasteriser.DrawTriangle(triangle);
        RasterRectangle::Make(quad, {}, whole.Bounds())->Draw(whole, whole.Bounds());
        RasterTriangle::Make(triangle, {}, whole.Bounds())->Draw(whole, whole.Bounds());
    }
    rasteriser.Flush();
    EXPECT_EQ(batched, whole);
    EXPECT_NE(batched, Image(200, 150, kBlack));
}

// A texture whose every texel differs from its neighbours in colour and alpha, some fully
// transparent, so any difference in where a pixel samples shows in its colour.
Image PatternTexture(int32_t width, int32_t height) {
    Image texture(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
            const uint32_t mixed = hash * 2654435761u;
            const auto alpha = static_cast<uint8_t>((x + y) % 5 == 0 ? 0 : mixed >> 24);
            texture.SetPixel(x, y, {static_cast<uint8_t>(mixed), static_cast<uint8_t>(mixed >> 8),
                                    static_cast<uint8_t>(mixed >> 16), alpha});
        }
    }
    return texture;
}

// Where two images first differ, row by row; empty when they are the same.
std::string FirstDifference(const Image& quad, const Image& triangles) {
    const auto text = [](Color32 c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
               std::to_string(c.a);
    };
    for (int32_t y = 0; y < quad.Height(); ++y) {
        for (int32_t x = 0; x < quad.Width(); ++x) {
            if (quad.GetPixel(x, y) != triangles.GetPixel(x, y)) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): quad " +
                       text(quad.GetPixel(x, y)) + ", triangles " + text(triangles.GetPixel(x, y));
            }
        }
    }
    return "";
}

struct TexturedQuadCase {
    const char* name;
    const Image* texture;
    TextureFilter filter;
    TextureWrap wrap;
    Vector2 topLeft;
    Vector2 size;
    Vector2 uvTopLeft;
    Vector2 uvBottomRight;
    Color32 tint;
    // The corner the quad's list starts at, so the triangles split it along either diagonal.
    std::size_t firstCorner;
};

// A textured axis-aligned quad through the fast path gives the very bytes of its two triangles,
// whatever the filter, wrap, scale, position and texture coordinates.
TEST(RasteriserTest, TexturedAxisAlignedQuadsDrawWhatTheirTrianglesDraw) {
    const Image small = PatternTexture(5, 3);
    const Image large = PatternTexture(61, 47);
    const Image atlas = PatternTexture(1024, 1024);
    const Vector2 glyphFrom{301.0f / 1024.0f, 517.0f / 1024.0f};
    const Vector2 glyphTo{314.0f / 1024.0f, 534.0f / 1024.0f};
    const Color32 lilac{200, 120, 255, 230};
    const Color32 halfWhite{255, 255, 255, 128};
    const std::vector<TexturedQuadCase> cases = {
        {"magnified, point, clamp", &small, TextureFilter::Point, TextureWrap::Clamp, {3.3f, 2.7f},
         {41.6f, 29.2f}, {0.0f, 0.0f}, {1.0f, 1.0f}, kWhite, 0},
        {"magnified, bilinear, clamp beyond the edges, v flipped", &small, TextureFilter::Bilinear,
         TextureWrap::Clamp, {1.15f, 4.4f}, {45.3f, 37.9f}, {-0.35f, 1.2f}, {1.4f, -0.25f}, lilac, 1},
        {"magnified, bilinear, repeat", &small, TextureFilter::Bilinear, TextureWrap::Repeat,
         {6.6f, 0.35f}, {50.2f, 41.3f}, {-1.3f, 0.6f}, {2.45f, 3.1f}, kWhite, 2},
        {"minified, point, repeat", &large, TextureFilter::Point, TextureWrap::Repeat, {10.45f, 7.6f},
         {9.3f, 6.9f}, {0.1f, -0.2f}, {1.7f, 1.05f}, kWhite, 3},
        {"minified, bilinear, clamp", &large, TextureFilter::Bilinear, TextureWrap::Clamp, {0.2f, 20.5f},
         {23.7f, 11.1f}, {0.0f, 0.0f}, {1.0f, 1.0f}, halfWhite, 0},
        {"an atlas glyph at its size, bilinear", &atlas, TextureFilter::Bilinear, TextureWrap::Clamp,
         {17.37f, 9.81f}, {13.0f, 17.0f}, glyphFrom, glyphTo, kWhite, 0},
        {"an atlas glyph magnified, point", &atlas, TextureFilter::Point, TextureWrap::Clamp,
         {2.9f, 3.05f}, {32.5f, 42.5f}, glyphFrom, glyphTo, lilac, 3},
        {"partly outside the image", &large, TextureFilter::Bilinear, TextureWrap::Repeat, {-5.5f, 30.25f},
         {33.0f, 21.0f}, {0.25f, 0.75f}, {2.0f, -1.5f}, kWhite, 1},
    };
    for (const TexturedQuadCase& c : cases) {
        const Vector2 bottomRight = c.topLeft + c.size;
        const std::array<RasterVertex, 4> corners{
            At(c.topLeft.x, c.topLeft.y, c.tint, c.uvTopLeft),
            At(bottomRight.x, c.topLeft.y, c.tint, {c.uvBottomRight.x, c.uvTopLeft.y}),
            At(bottomRight.x, bottomRight.y, c.tint, c.uvBottomRight),
            At(c.topLeft.x, bottomRight.y, c.tint, {c.uvTopLeft.x, c.uvBottomRight.y})};
        std::array<RasterVertex, 4> quad{};
        for (std::size_t i = 0; i < 4; ++i) {
            quad[i] = corners[(c.firstCorner + i) % 4];
        }
        ASSERT_TRUE(RasterRectangle::Fits(quad)) << c.name;
        const RasterState state{c.texture, c.filter, c.wrap, std::nullopt};
        const Color32 background{40, 50, 60, 255};
        Image fast(48, 48, background);
        Image triangles(48, 48, background);
        Rasteriser fastDrawer(fast, 1);
        Rasteriser triangleDrawer(triangles, 1);
        fastDrawer.DrawQuad(quad, state);
        triangleDrawer.DrawTriangle({quad[0], quad[1], quad[2]}, state);
        triangleDrawer.DrawTriangle({quad[0], quad[2], quad[3]}, state);
        fastDrawer.Flush();
        triangleDrawer.Flush();
        EXPECT_NE(fast, Image(48, 48, background)) << c.name << ": nothing drawn";
        EXPECT_EQ(FirstDifference(fast, triangles), "") << c.name;
    }
}

struct ScissorCase {
    const char* name;
    RectInt scissor;
    std::vector<std::string> expected;
};

TEST(RasteriserTest, ScissorLimitsBothPathsToItsPixels) {
    const std::vector<ScissorCase> cases = {
        {"inside", {2, 1, 3, 2}, {"......", "..XXX.", "..XXX.", "......"}},
        {"partly outside the image", {-2, 2, 4, 9}, {"......", "......", "XX....", "XX...."}},
        {"outside the image", {6, 0, 2, 2}, {"......", "......", "......", "......"}},
        {"empty", {1, 1, 0, 3}, {"......", "......", "......", "......"}},
    };
    for (const ScissorCase& c : cases) {
        RasterState state;
        state.scissor = c.scissor;
        Image fast(6, 4, kBlack);
        Image slanted(6, 4, kBlack);
        Rasteriser fastDrawer(fast, 2);
        Rasteriser slantedDrawer(slanted, 2);
        fastDrawer.DrawQuad(Rectangle(-1.0f, -1.0f, 7.0f, 5.0f), state);
        // Not axis-aligned, so drawn as two triangles; it still covers the whole image.
        slantedDrawer.DrawQuad({At(-9.0f, -1.0f), At(7.0f, -2.0f), At(16.0f, 5.0f), At(-1.0f, 6.0f)}, state);
        fastDrawer.Flush();
        slantedDrawer.Flush();
        EXPECT_EQ(Coverage(fast), c.expected) << c.name;
        EXPECT_EQ(Coverage(slanted), c.expected) << c.name;
    }
}

struct BlendCase {
    const char* name;
    Color32 source;
    Color32 destination;
    Color32 expected;
};

// SrcAlpha / OneMinusSrcAlpha on the colour, rounded; alpha = src + dst * (1 - src).
TEST(RasteriserTest, BlendsStraightAlphaWithRounding) {
    const BlendCase cases[] = {
        {"50 % white over black", {255, 255, 255, 128}, {0, 0, 0, 255}, {128, 128, 128, 255}},
        {"opaque replaces", {10, 20, 30, 255}, {200, 100, 50, 255}, {10, 20, 30, 255}},
        {"transparent leaves", {10, 20, 30, 0}, {200, 100, 50, 77}, {200, 100, 50, 77}},
        {"quarter red over blue", {255, 0, 0, 64}, {0, 0, 255, 255}, {64, 0, 191, 255}},
        {"over a transparent target", {255, 255, 255, 128}, {0, 0, 0, 0}, {128, 128, 128, 128}},
        {"over a translucent target", {0, 255, 0, 100}, {255, 0, 0, 100}, {155, 100, 0, 161}},
    };
    for (const BlendCase& c : cases) {
        // The fast path blends whole rows, the triangles one pixel at a time.
        Image image(2, 1, c.destination);
        Rasteriser rasteriser(image, 1);
        rasteriser.DrawQuad(Rectangle(0.0f, 0.0f, 1.0f, 1.0f, c.source));
        rasteriser.DrawTriangle(
            {At(1.0f, 0.0f, c.source), At(3.0f, 0.0f, c.source), At(1.0f, 2.0f, c.source)});
        rasteriser.Flush();
        EXPECT_EQ(image.GetPixel(0, 0), c.expected) << c.name << ", quad";
        EXPECT_EQ(image.GetPixel(1, 0), c.expected) << c.name << ", triangle";
    }
}

enum class Path { Quad, Triangles };

struct SamplingCase {
    const char* name;
    TextureFilter filter;
    TextureWrap wrap;
    float uvScale;
    Color32 tint;
    std::vector<Color32> expectedRow0;
};

// A 2 x 2 texture (red, green / blue, white) on a 4 x 4 quad, through both paths.
TEST(RasteriserTest, SamplesTexturesWithPointAndBilinearFiltering) {
    Image texture(2, 2);
    texture.SetPixel(0, 0, {255, 0, 0, 255});
    texture.SetPixel(1, 0, {0, 255, 0, 255});
    texture.SetPixel(0, 1, {0, 0, 255, 255});
    texture.SetPixel(1, 1, {255, 255, 255, 255});
    const Color32 red{255, 0, 0, 255};
    const Color32 green{0, 255, 0, 255};
    const std::vector<SamplingCase> cases = {
        {"point, clamp", TextureFilter::Point, TextureWrap::Clamp, 1.0f, kWhite, {red, red, green, green}},
        {"point, repeat twice",
         TextureFilter::Point,
         TextureWrap::Repeat,
         2.0f,
         kWhite,
         {red, green, red, green}},
        {"point, tinted",
         TextureFilter::Point,
         TextureWrap::Clamp,
         1.0f,
         {255, 128, 0, 255},
         {red, red, {0, 128, 0, 255}, {0, 128, 0, 255}}},
        // Centres at u = 1/8, 3/8, 5/8, 7/8: texel positions -0.25, 0.25, 0.75, 1.25; row 0 clamps to texel
        // row 0.
        {"bilinear, clamp",
         TextureFilter::Bilinear,
         TextureWrap::Clamp,
         1.0f,
         kWhite,
         {red, {191, 64, 0, 255}, {64, 191, 0, 255}, green}},
        // Repeating, texel -0.25 is 3/4 of texel 0 and 1/4 of texel 1 (the one to its left), and row
        // -0.25 mixes a quarter of row 1 (blue, white) into row 0.
        {"bilinear, repeat",
         TextureFilter::Bilinear,
         TextureWrap::Repeat,
         1.0f,
         kWhite,
         {{159, 64, 64, 255}, {159, 64, 64, 255}, {96, 191, 64, 255}, {96, 191, 64, 255}}},
    };
    for (const SamplingCase& c : cases) {
        for (const Path path : {Path::Quad, Path::Triangles}) {
            SCOPED_TRACE(testing::Message() << c.name << (path == Path::Quad ? ", quad" : ", triangles"));
            RasterState state{&texture, c.filter, c.wrap, std::nullopt};
            std::array<RasterVertex, 4> quad = Rectangle(0.0f, 0.0f, 4.0f, 4.0f, c.tint);
            for (RasterVertex& corner : quad) {
                corner.uv *= c.uvScale;
            }
            Image image(4, 4, {0, 0, 0, 0});
            Rasteriser rasteriser(image, 1);
            if (path == Path::Quad) {
                rasteriser.DrawQuad(quad, state);
            } else {
                rasteriser.DrawTriangle({quad[0], quad[1], quad[2]}, state);
                rasteriser.DrawTriangle({quad[0], quad[2], quad[3]}, state);
            }
            rasteriser.Flush();
            for (int32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(image.GetPixel(x, 0), c.expectedRow0[static_cast<std::size_t>(x)]) << "pixel " << x;
            }
        }
    }
}

// Bilinear weights include alpha: half way between opaque red and transparent green is red at half
// alpha (128 over black), not a dark olive (64, 64, 0).
TEST(RasteriserTest, BilinearSamplingKeepsTransparentTexelsColourOut) {
    Image texture(2, 1);
    texture.SetPixel(0, 0, {255, 0, 0, 255});
    texture.SetPixel(1, 0, {0, 255, 0, 0});
    Image image(1, 1, kBlack);
    Rasteriser rasteriser(image, 1);
    // One pixel whose centre is at u = 0.5, between the two texels.
    rasteriser.DrawQuad(Rectangle(0.0f, 0.0f, 1.0f, 1.0f),
                        {&texture, TextureFilter::Bilinear, TextureWrap::Clamp, {}});
    rasteriser.Flush();
    EXPECT_EQ(image.GetPixel(0, 0), (Color32{128, 0, 0, 255}));
}

TEST(RasteriserTest, InterpolatesVertexColours) {
    Image image(8, 1, kBlack);
    Rasteriser rasteriser(image, 1);
    const Color32 red{255, 0, 0, 255};
    const Color32 blue{0, 0, 255, 255};
    // Red on the left, blue on the right, through the triangle path (the colours differ).
    rasteriser.DrawQuad({At(0, 0, red), At(8, 0, blue), At(8, 1, blue), At(0, 1, red)});
    rasteriser.Flush();
    // Centres at x = 0.5 .. 7.5: blue = 255 * x / 8, rounded.
    const std::array<uint8_t, 8> blues{16, 48, 80, 112, 143, 175, 207, 239};
    for (int32_t x = 0; x < 8; ++x) {
        const Color32 pixel = image.GetPixel(x, 0);
        EXPECT_EQ(pixel.b, blues[static_cast<std::size_t>(x)]) << x;
        EXPECT_EQ(pixel.r, 255 - pixel.b) << x;
    }
}

TEST(RasteriserTest, DropsTrianglesItCannotPlace) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::array<RasterVertex, 3>> triangles = {
        {At(0, 0), At(4, 4), At(2, 2)},  // no area
        {At(kNaN, 0), At(4, 0), At(0, 4)},
        {At(0, 0), At(1e9f, 0), At(0, 4)},
        {At(0, 0), At(std::numeric_limits<float>::infinity(), 0), At(0, 4)},
        {At(10, 10), At(20, 10), At(10, 20)},  // outside the image
    };
    Image image(4, 4, kBlack);
    Rasteriser rasteriser(image, 1);
    for (const auto& triangle : triangles) {
        rasteriser.DrawTriangle(triangle);
    }
    EXPECT_EQ(rasteriser.PendingDraws(), 0u);
    rasteriser.Flush();
    EXPECT_EQ(image, Image(4, 4, kBlack));
}

TEST(RasteriserTest, RefusesTexturesItCannotSample) {
    Image image(4, 4);
    Image empty;
    Rasteriser rasteriser(image, 1);
    EXPECT_THROW(rasteriser.DrawQuad(Rectangle(0, 0, 4, 4), {&image, {}, {}, {}}), Exception);
    EXPECT_THROW(rasteriser.DrawTriangle({At(0, 0), At(4, 0), At(0, 4)}, {&image, {}, {}, {}}), Exception);
    EXPECT_THROW(rasteriser.DrawQuad(Rectangle(0, 0, 4, 4), {&empty, {}, {}, {}}), Exception);
}

}  // namespace
}  // namespace engine
