#include "platform/raster/RasterTriangle.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "platform/raster/FixedPoint.h"
#include "platform/raster/SourceOver.h"

namespace engine {
namespace {

constexpr int kWeightBits = 16;
constexpr int64_t kWeightOne = int64_t{1} << kWeightBits;

struct FixedCorner {
    int64_t x;
    int64_t y;
};

// Doubled signed area of (a, b, p): positive when p lies on the inner side of a -> b for a
// triangle whose doubled area through this function is positive.
int64_t EdgeValue(const FixedCorner& a, const FixedCorner& b, const FixedCorner& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

uint8_t Interpolate(const std::array<int64_t, 3>& weights, uint8_t a, uint8_t b, uint8_t c) {
    return static_cast<uint8_t>((weights[0] * a + weights[1] * b + weights[2] * c + kWeightOne / 2) >>
                                kWeightBits);
}

}  // namespace

std::optional<RasterTriangle> RasterTriangle::Make(const std::array<RasterVertex, 3>& corners,
                                                   const RasterState& state, const RectInt& clip) {
    std::array<FixedCorner, 3> fixed{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::optional<int64_t> x = ToSubPixel(corners[i].position.x);
        const std::optional<int64_t> y = ToSubPixel(corners[i].position.y);
        if (!x || !y) {
            return std::nullopt;
        }
        fixed[i] = {*x, *y};
    }
    std::array<std::size_t, 3> order{0, 1, 2};
    int64_t area = EdgeValue(fixed[0], fixed[1], fixed[2]);
    if (area == 0) {
        return std::nullopt;
    }
    if (area < 0) {
        std::swap(order[1], order[2]);
        area = -area;
    }
    const auto [minX, maxX] = std::minmax({fixed[0].x, fixed[1].x, fixed[2].x});
    const auto [minY, maxY] = std::minmax({fixed[0].y, fixed[1].y, fixed[2].y});
    // Every pixel whose centre lies within the corners' extent, edges included.
    const RectInt extent = PixelsWithCentresIn(minX, minY, maxX + 1, maxY + 1);
    const RectInt bounds = extent.Intersection(clip);
    if (bounds.IsEmpty()) {
        return std::nullopt;
    }

    RasterTriangle triangle(state, bounds);
    std::array<int64_t, 3> u{};
    std::array<int64_t, 3> v{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Edge i faces corner i: it runs between the two others, in the winding of positive area.
        const FixedCorner& from = fixed[order[(i + 1) % 3]];
        const FixedCorner& to = fixed[order[(i + 2) % 3]];
        triangle.m_Edges[i] = MakeEdge(from.x, from.y, to.x, to.y);
        const RasterVertex& corner = corners[order[i]];
        triangle.m_Colors[i] = corner.color;
        u[i] = ToUvFixed(corner.uv.x);
        v[i] = ToUvFixed(corner.uv.y);
    }
    if (triangle.m_Shader.IsTextured()) {
        triangle.m_U = triangle.Varying(u, area);
        triangle.m_V = triangle.Varying(v, area);
    }
    triangle.m_OneColor =
        triangle.m_Colors[0] == triangle.m_Colors[1] && triangle.m_Colors[1] == triangle.m_Colors[2];
    triangle.m_WeightShift = std::max(0, static_cast<int>(std::bit_width(static_cast<uint64_t>(area))) - 46);
    triangle.m_Area = area >> triangle.m_WeightShift;
    return triangle;
}

AffinePlane RasterTriangle::Varying(const std::array<int64_t, 3>& values, int64_t area) const {
    // Each corner's value times its edge's value (the corner's weight times twice the area), over
    // twice the area.
    WideInt atOrigin = 0;
    WideInt stepX = 0;
    WideInt stepY = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        atOrigin += WideInt{m_Edges[i].origin} * values[i];
        stepX += WideInt{m_Edges[i].stepX} * values[i];
        stepY += WideInt{m_Edges[i].stepY} * values[i];
    }
    return {atOrigin, stepX, stepY, area};
}

RasterTriangle::Edge RasterTriangle::MakeEdge(int64_t fromX, int64_t fromY, int64_t toX, int64_t toY) {
    const int64_t dx = toX - fromX;
    const int64_t dy = toY - fromY;
    // The inner side is where the value grows: towards (-dy, dx). A left edge has the inside to its
    // right (-dy > 0); a top edge is horizontal with the inside below it (dx > 0, y grows down).
    const bool topOrLeft = dy < 0 || (dy == 0 && dx > 0);
    const FixedCorner from{fromX, fromY};
    const FixedCorner to{toX, toY};
    const int64_t origin = EdgeValue(from, to, {kHalfPixel, kHalfPixel});
    return {-dy * kSubPixelScale, dx * kSubPixelScale, origin, topOrLeft ? 0 : 1};
}

void RasterTriangle::Draw(Image& target, const RectInt& tile) const {
    const RectInt area = m_Bounds.Intersection(tile);
    if (area.IsEmpty()) {
        return;
    }
    for (int32_t y = area.y; y < area.YMax(); ++y) {
        std::array<int64_t, 3> values{};
        for (std::size_t i = 0; i < 3; ++i) {
            values[i] = m_Edges[i].origin + m_Edges[i].stepY * y + m_Edges[i].stepX * area.x;
        }
        Color32* row = target.Row(y).data();
        // A triangle's pixels in a row are one run (each edge keeps a half-line of them), so the
        // texture coordinates start once at its first pixel, step along it, and the row ends with it.
        bool inRun = false;
        AffinePlane::Cursor u;
        AffinePlane::Cursor v;
        for (int32_t x = area.x; x < area.XMax(); ++x) {
            if (values[0] >= m_Edges[0].minimum && values[1] >= m_Edges[1].minimum &&
                values[2] >= m_Edges[2].minimum) {
                if (m_Shader.IsTextured()) {
                    StartOrStep(inRun, x, y, u, v);
                }
                inRun = true;
                DrawPixel(row[x], values, u.value, v.value);
            } else if (inRun) {
                break;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                values[i] += m_Edges[i].stepX;
            }
        }
    }
}

void RasterTriangle::StartOrStep(bool inRun, int32_t x, int32_t y, AffinePlane::Cursor& u,
                                 AffinePlane::Cursor& v) const {
    if (inRun) {
        m_U.StepRight(u);
        m_V.StepRight(v);
    } else {
        u = m_U.At(x, y);
        v = m_V.At(x, y);
    }
}

void RasterTriangle::DrawPixel(Color32& pixel, const std::array<int64_t, 3>& edgeValues, int64_t u,
                               int64_t v) const {
    const Color32 color = m_OneColor ? m_Colors[0] : ColorAt(edgeValues);
    BlendOver(pixel, m_Shader.Shade(color, u, v));
}

Color32 RasterTriangle::ColorAt(const std::array<int64_t, 3>& edgeValues) const {
    std::array<int64_t, 3> weights{};
    weights[0] = ((edgeValues[0] >> m_WeightShift) << kWeightBits) / m_Area;
    weights[1] = ((edgeValues[1] >> m_WeightShift) << kWeightBits) / m_Area;
    weights[2] = kWeightOne - weights[0] - weights[1];
    return {Interpolate(weights, m_Colors[0].r, m_Colors[1].r, m_Colors[2].r),
            Interpolate(weights, m_Colors[0].g, m_Colors[1].g, m_Colors[2].g),
            Interpolate(weights, m_Colors[0].b, m_Colors[1].b, m_Colors[2].b),
            Interpolate(weights, m_Colors[0].a, m_Colors[1].a, m_Colors[2].a)};
}

}  // namespace engine
