/*
 * Draws fixed scenes for tests that compare images byte for byte. Each scene creates its image,
 * binds a Rasteriser to it, queues draws in a set order and flushes before returning the image.
 * Coordinates derive mostly from the image size, and the pseudo-random scene starts from a
 * constant seed, so the same arguments give the same draws whatever the thread count. Changing a
 * number, a colour or the draw order changes the pixels, and the golden scenes then no longer
 * match their stored images.
 */
#include "RasterScenes.h"

#include <array>
#include <cmath>

#include "platform/raster/Rasteriser.h"

namespace engine::test {
namespace {

constexpr float kPi = 3.14159265f;

RasterVertex At(float x, float y, Color32 color, Vector2 uv = {}) {
    return {{x, y}, color, uv};
}

// Builds the corners from two half axes turned by `turn` radians, clockwise on screen as y points
// down. They run top left, top right, bottom right, bottom left, with texture coordinates from 0
// to `uvScale`. With no turn, centre (84, 60.75) and half size (48, 33.75) span (36, 27) to (132,
// 94.5), and the sides stay exactly axis-aligned.
std::array<RasterVertex, 4> Quad(Vector2 centre, Vector2 halfSize, float turn, Color32 color,
                                 Vector2 uvScale = {1, 1}) {
    const Vector2 across{std::cos(turn) * halfSize.x, std::sin(turn) * halfSize.x};
    const Vector2 down{-std::sin(turn) * halfSize.y, std::cos(turn) * halfSize.y};
    return {RasterVertex{centre - across - down, color, {0, 0}},
            RasterVertex{centre + across - down, color, {uvScale.x, 0}},
            RasterVertex{centre + across + down, color, {uvScale.x, uvScale.y}},
            RasterVertex{centre - across + down, color, {0, uvScale.y}}};
}

// A vertical gradient from dark blue to grey, as two triangles with vertex colours.
void DrawBackground(Rasteriser& rasteriser, float width, float height) {
    const Color32 top{20, 30, 80, 255};
    const Color32 bottom{120, 120, 120, 255};
    // Opaque and as large as the image, so it replaces the fill colour and gives later translucent
    // draws a varying colour to blend with.
    rasteriser.DrawQuad({At(0, 0, top), At(width, 0, top), At(width, height, bottom), At(0, height, bottom)});
}

// 8 x 8 texels: a checker of orange and teal with a transparent corner and a white border.
Image MakeCheckerTexture() {
    Image texture(8, 8);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const bool border = x == 0 || y == 0 || x == 7 || y == 7;
            // Cells are 2 x 2 texels: (2, 2) gives 1 + 1, even and so orange, while (4, 2) gives 2
            // + 1 and is teal.
            const bool orange = (x / 2 + y / 2) % 2 == 0;
            Color32 color = border ? Color32{255, 255, 255, 255}
                                   : (orange ? Color32{240, 140, 20, 255} : Color32{20, 160, 150, 255});
            // Clears only the alpha of texels 5 and 6 in both directions. Their orange and teal
            // stay stored, so a bilinear filter that ignored alpha would let them bleed into the
            // result.
            if (x >= 5 && y >= 5 && !border) {
                color.a = 0;
            }
            texture.SetPixel(x, y, color);
        }
    }
    return texture;
}

}  // namespace

Image DrawTranslucentQuads(int32_t width, int32_t height, int threads) {
    Image image(width, height, {0, 0, 0, 255});
    Rasteriser rasteriser(image, threads);
    DrawBackground(rasteriser, static_cast<float>(width), static_cast<float>(height));
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The four quads overlap around the middle, and blending depends on their order. The first and
    // last are axis-aligned and the two between are turned, so both drawing paths mix in one
    // image.
    rasteriser.DrawQuad(Quad({w * 0.35f, h * 0.45f}, {w * 0.2f, h * 0.25f}, 0.0f, {230, 40, 40, 160}));
    rasteriser.DrawQuad(Quad({w * 0.55f, h * 0.55f}, {w * 0.2f, h * 0.25f}, 0.3f, {40, 220, 60, 128}));
    rasteriser.DrawQuad(Quad({w * 0.65f, h * 0.4f}, {w * 0.15f, h * 0.3f}, -0.5f, {50, 80, 240, 96}));
    rasteriser.DrawQuad(Quad({w * 0.5f, h * 0.5f}, {w * 0.45f, h * 0.08f}, 0.0f, {255, 255, 255, 64}));
    // Draws are only queued until the flush, so it has to come before the image is returned.
    rasteriser.Flush();
    return image;
}

Image DrawTexturedQuads(int32_t width, int32_t height, int threads) {
    // The draw states hold a pointer to this texture, so it must outlive the flush.
    const Image texture = MakeCheckerTexture();
    Image image(width, height, {0, 0, 0, 255});
    Rasteriser rasteriser(image, threads);
    DrawBackground(rasteriser, static_cast<float>(width), static_cast<float>(height));
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const Color32 white{255, 255, 255, 255};
    // Point sampled and axis-aligned (the fast path), bilinear and turned, bilinear repeating twice and
    // tinted.
    rasteriser.DrawQuad(Quad({w * 0.2f, h * 0.5f}, {w * 0.15f, w * 0.15f}, 0.0f, white),
                        {&texture, TextureFilter::Point, TextureWrap::Clamp, {}});
    rasteriser.DrawQuad(Quad({w * 0.5f, h * 0.5f}, {w * 0.13f, w * 0.13f}, 0.4f, white),
                        {&texture, TextureFilter::Bilinear, TextureWrap::Clamp, {}});
    // Coordinates up to 2 with Repeat show the texture twice in each direction. Both half sizes
    // use the width, which keeps the quads square: 72 x 72 pixels at a width of 240.
    rasteriser.DrawQuad(
        Quad({w * 0.8f, h * 0.5f}, {w * 0.15f, w * 0.15f}, 0.0f, {255, 200, 200, 220}, {2, 2}),
        {&texture, TextureFilter::Bilinear, TextureWrap::Repeat, {}});
    rasteriser.Flush();
    return image;
}

Image DrawScissoredFan(int32_t width, int32_t height, int threads) {
    Image image(width, height, {0, 0, 0, 255});
    Rasteriser rasteriser(image, threads);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    RasterState state;
    // For 240 x 135 this is x 30, y 22, width 150, height 90. The fan around (108, 67.5) with
    // radius 81 reaches past all four sides, so each edge of the scissor cuts something.
    state.scissor = RectInt{width / 8, height / 6, width * 5 / 8, height * 2 / 3};
    const Vector2 centre{w * 0.45f, h * 0.5f};
    const float radius = h * 0.6f;
    constexpr int kSlices = 12;
    for (int i = 0; i < kSlices; ++i) {
        const float from = 2.0f * kPi * static_cast<float>(i) / kSlices;
        // The same expression as the next slice's `from`, so neighbouring slices share exactly the
        // same corner, without gaps or overlap from rounding.
        const float to = 2.0f * kPi * static_cast<float>(i + 1) / kSlices;
        // Runs from 0 to 233 (255 * 11 / 12), so it fits a byte.
        const auto hue = static_cast<uint8_t>(255 * i / kSlices);
        // The two outer corners have different colours and alphas, so colour jumps at the spokes:
        // slice 0 ends in {255, 0, 90, 200} and slice 1 begins with {21, 60, 234, 255}.
        rasteriser.DrawTriangle({At(centre.x, centre.y, {255, 255, 255, 255}),
                                 At(centre.x + radius * std::cos(from), centre.y + radius * std::sin(from),
                                    {hue, 60, uint8_t(255 - hue), 255}),
                                 At(centre.x + radius * std::cos(to), centre.y + radius * std::sin(to),
                                    {uint8_t(255 - hue), hue, 90, 200})},
                                state);
    }
    rasteriser.Flush();
    return image;
}

Image DrawBusyScene(int32_t width, int32_t height, int threads) {
    const Image texture = MakeCheckerTexture();
    Image image(width, height, {10, 10, 10, 255});
    Rasteriser rasteriser(image, threads);
    // A constant seed, advanced only while draws are being queued, gives every thread count the
    // same scene.
    uint32_t seed = 12345;
    const auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the fraction stays below 1 and the result below
        // `range`. The colour channels below therefore run from 0 to 254.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * range;
    };
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    for (int i = 0; i < 300; ++i) {
        const Color32 color{static_cast<uint8_t>(next(255)), static_cast<uint8_t>(next(255)),
                            static_cast<uint8_t>(next(255)), static_cast<uint8_t>(next(255))};
        RasterState state;
        // The remainders combine the options: draw 0 is bilinear and repeats, 3 is point and
        // clamps, 15 is point and repeats. Draws not divisible by 3 have no texture.
        if (i % 3 == 0) {
            state.texture = &texture;
            state.filter = i % 2 == 0 ? TextureFilter::Bilinear : TextureFilter::Point;
            state.wrap = i % 5 == 0 ? TextureWrap::Repeat : TextureWrap::Clamp;
        }
        if (i % 7 == 0) {
            // The corner lies inside the image, but the 90 x 70 rectangle may run past its right
            // or bottom edge.
            state.scissor = RectInt{static_cast<int32_t>(next(w)), static_cast<int32_t>(next(h)), 90, 70};
        }
        // Even draws are quads, and every second one of those is axis-aligned. The added 1 keeps a
        // half size from being zero.
        if (i % 2 == 0) {
            rasteriser.DrawQuad(Quad({next(w), next(h)}, {next(60) + 1, next(60) + 1},
                                     i % 4 == 0 ? 0.0f : next(3), color, {next(3), next(3)}),
                                state);
        } else {
            // The corners reorder the channels of one colour and use different alphas, so colour
            // and opacity vary across the triangle.
            rasteriser.DrawTriangle(
                {At(next(w), next(h), color, {next(1), next(1)}),
                 At(next(w), next(h), {color.g, color.b, color.r, 200}, {next(2), next(2)}),
                 At(next(w), next(h), {color.b, color.r, color.g, 90}, {next(1), next(1)})},
                state);
        }
    }
    rasteriser.Flush();
    return image;
}

}  // namespace engine::test
