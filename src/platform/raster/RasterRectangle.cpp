/*
 * Draws a one-colour, axis-aligned quad by filling pixel rows instead of testing edges. Callers
 * ask Fits first, then Make, which converts the corners to fixed point, clips the covered pixels
 * and sets up one texture function per axis. Draw only reads that state: it cuts the bounds to a
 * tile and either blends a plain colour by whole runs or shades pixel by pixel.
 */
#include "platform/raster/RasterRectangle.h"

#include <algorithm>

#include "platform/raster/FixedPoint.h"
#include "platform/raster/SourceOver.h"

namespace engine {
namespace {

// Position in 1/256 pixel, texture coordinate in 1/65536 of the texture.
struct FixedCorner {
    int64_t x;
    int64_t y;
    int64_t u;
    int64_t v;
};

std::optional<std::array<FixedCorner, 4>> ToFixed(const std::array<RasterVertex, 4>& corners) {
    std::array<FixedCorner, 4> fixed{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::optional<int64_t> x = ToSubPixel(corners[i].position.x);
        const std::optional<int64_t> y = ToSubPixel(corners[i].position.y);
        if (!x || !y) {
            return std::nullopt;
        }
        fixed[i] = {*x, *y, ToUvFixed(corners[i].uv.x), ToUvFixed(corners[i].uv.y)};
    }
    return fixed;
}

enum class Axis { X, Y };

// The texture coordinate that runs from uvFrom at `from` to uvTo at `to` (1/256 pixel) along one
// axis: at the centre of pixel p it is uvFrom + (uvTo - uvFrom) * (p * 256 + 128 - from) / (to - from).
AffinePlane AlongAxis(Axis axis, int64_t from, int64_t to, int64_t uvFrom, int64_t uvTo) {
    // Never zero here: Make returns before this call when the rectangle covers no pixel, so the
    // length can serve as divisor.
    const int64_t length = to - from;
    const WideInt change = uvTo - uvFrom;
    const WideInt perPixel = change * kSubPixelScale;
    // Everything is kept multiplied by the length, so rounding waits for the division. For u from
    // 0 to 65536 across 4 pixels (length 1024), the origin is 65536 * 128 = 8388608, which gives
    // 8192 at the first centre, and each pixel adds 16384.
    return {WideInt{uvFrom} * length + change * (kHalfPixel - from), axis == Axis::X ? perPixel : 0,
            axis == Axis::Y ? perPixel : 0, length};
}

}  // namespace

bool RasterRectangle::Fits(const std::array<RasterVertex, 4>& corners) {
    const std::optional<std::array<FixedCorner, 4>> fixed = ToFixed(corners);
    if (!fixed) {
        return false;
    }
    const std::array<FixedCorner, 4>& c = *fixed;
    // The first line accepts quads whose first side is horizontal, the second those whose first
    // side is vertical. (0,0), (10,0), (10,5), (0,5) passes by the first.
    const bool sidesAlternate =
        (c[0].y == c[1].y && c[1].x == c[2].x && c[2].y == c[3].y && c[3].x == c[0].x) ||
        (c[0].x == c[1].x && c[1].y == c[2].y && c[2].x == c[3].x && c[3].y == c[0].y);
    if (!sidesAlternate) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = i + 1; j < 4; ++j) {
            // Corners that share an x must share u, and those that share a y must share v; a
            // rotated or skewed mapping fails this.
            if ((c[i].x == c[j].x && c[i].u != c[j].u) || (c[i].y == c[j].y && c[i].v != c[j].v)) {
                return false;
            }
        }
        if (corners[i].color != corners[0].color) {
            return false;
        }
    }
    return true;
}

std::optional<RasterRectangle> RasterRectangle::Make(const std::array<RasterVertex, 4>& corners,
                                                     const RasterState& state, const RectInt& clip) {
    // Unwrapped without a test, which is why the corners must have passed Fits.
    const std::array<FixedCorner, 4> c = *ToFixed(corners);
    // Corner 2 is opposite corner 0 in a rectangle whose sides alternate.
    const FixedCorner& low = c[0].x <= c[2].x ? c[0] : c[2];
    // Each corner keeps its own texture coordinate when ordered by position, so a mirrored quad
    // simply gets a u or v that falls along the axis.
    const FixedCorner& high = c[0].x <= c[2].x ? c[2] : c[0];
    const FixedCorner& upper = c[0].y <= c[2].y ? c[0] : c[2];
    const FixedCorner& lower = c[0].y <= c[2].y ? c[2] : c[0];
    const RectInt extent = PixelsWithCentresIn(low.x, upper.y, high.x, lower.y);
    const RectInt bounds = extent.Intersection(clip);
    if (bounds.IsEmpty()) {
        return std::nullopt;
    }
    RasterRectangle rectangle(state, bounds);
    rectangle.m_U = AlongAxis(Axis::X, low.x, high.x, low.u, high.u);
    rectangle.m_V = AlongAxis(Axis::Y, upper.y, lower.y, upper.v, lower.v);
    rectangle.m_Color = corners[0].color;
    return rectangle;
}

void RasterRectangle::Draw(Image& target, const RectInt& tile) const {
    const RectInt area = m_Bounds.Intersection(tile);
    if (area.IsEmpty()) {
        return;
    }
    if (m_Shader.IsTextured()) {
        DrawTextured(target, area);
        return;
    }
    // The colour is the same for every pixel, so the blend is prepared once for the whole area.
    const SourceOver blend(m_Color);
    for (int32_t y = area.y; y < area.YMax(); ++y) {
        blend.BlendInto(target.Row(y).data() + area.x, area.width);
    }
}

void RasterRectangle::DrawTextured(Image& target, const RectInt& area) const {
    // u starts every row with the same value.
    const AffinePlane::Cursor rowStart = m_U.At(area.x, area.y);
    for (int32_t y = area.y; y < area.YMax(); ++y) {
        Color32* row = target.Row(y).data() + area.x;
        // One v serves the whole row, since it depends on y only; u is stepped from pixel to
        // pixel.
        const int64_t v = m_V.At(area.x, y).value;
        AffinePlane::Cursor u = rowStart;
        for (int32_t x = 0; x < area.width; ++x) {
            BlendOver(row[x], m_Shader.Shade(m_Color, u.value, v));
            m_U.StepRight(u);
        }
    }
}

}  // namespace engine
