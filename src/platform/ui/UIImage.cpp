#include "platform/ui/UIImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <glm/common.hpp>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"

KEEL_DERIVED_COMPONENT(engine::UIImage, engine::Graphic, type, fillMethod, fillOrigin, fillAmount,
                       fillClockwise, preserveAspect);

namespace engine {
namespace {

// The point of the rectangle (or its uv rectangle) at normalised coordinates 0..1.
Vector2 At(const Rect& rect, const Vector2& normalised) {
    return rect.Min() + rect.Size() * normalised;
}

// Where the ray from the centre of the square [-1, 1]^2 at `degrees` leaves it (in a radial
// sweep's frame, where the box it may cross lies inside that square).
Vector2 SquareBoundary(float degrees) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const Vector2 direction(std::cos(radians), std::sin(radians));
    return direction / std::max(std::abs(direction.x), std::abs(direction.y));
}

float Wrap360(float degrees) {
    const float wrapped = std::fmod(degrees, 360.0f);
    return wrapped < 0.0f ? wrapped + 360.0f : wrapped;
}

// How many tiles of what size cover an area.
struct Tiling {
    int64_t columns = 1;
    int64_t rows = 1;
    Vector2 tile{0.0f};
};

// One column or row of tiles: where it lies and the share of a tile it shows.
struct TileSpan {
    float low;
    float high;
    float shown;
};

// A last column or row shorter than this share of a tile is rounding, not a tile of its own.
constexpr double kSliverShare = 1e-3;

// Tiles of `tile` over `area` from its corner, the last ones cut; when that would take more than
// `maxTiles`, at most `maxTiles` whole tiles stretched over it, columns and rows in about the
// proportion asked for. An unusable tile (not positive) or area (not finite) is one stretched tile.
Tiling TilesOver(const Vector2& area, const Vector2& tile, int64_t maxTiles) {
    if (!(tile.x > 0.0f && tile.y > 0.0f) || !std::isfinite(area.x) || !std::isfinite(area.y)) {
        return {1, 1, area};
    }
    const double across = std::max(1.0, std::ceil(static_cast<double>(area.x) / tile.x - kSliverShare));
    const double up = std::max(1.0, std::ceil(static_cast<double>(area.y) / tile.y - kSliverShare));
    const auto most = static_cast<double>(maxTiles);
    if (across * up <= most) {
        return {static_cast<int64_t>(across), static_cast<int64_t>(up), tile};
    }
    const double shrink = std::sqrt(across * up / most);
    const double columns = std::clamp(std::floor(across / shrink), 1.0, most);
    const double rows = std::clamp(std::floor(most / columns), 1.0, up);
    return {static_cast<int64_t>(columns), static_cast<int64_t>(rows),
            area / Vector2(static_cast<float>(columns), static_cast<float>(rows))};
}

// `count` tiles of `tile` along `length` from 0, the last one cut at `length`. Neighbours share
// their edge exactly, and only the last one can show less than a whole tile.
std::vector<TileSpan> SpansAlong(float length, float tile, int64_t count) {
    std::vector<TileSpan> spans;
    spans.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const double low = static_cast<double>(i) * tile;
        const bool last = i + 1 == count;
        const double left = (length - low) / tile;
        const float shown = !last || left > 1.0 - kSliverShare ? 1.0f : static_cast<float>(left);
        spans.push_back({static_cast<float>(low), last ? length : static_cast<float>(low + tile), shown});
    }
    return spans;
}

// A radial fill about `pivot` (normalised in the rect) over the angles low..low + span, in degrees
// anticlockwise from the rect's right in the frame UIImage.h describes.
struct RadialSweep {
    float pivotX;
    float pivotY;
    float low;
    float span;
};

// The sweep of a radial fill method from `origin` 0..3.
RadialSweep SweepOf(UIImage::FillMethod method, int32_t origin) {
    // About the corner bottom-left, top-left, top-right, bottom-right.
    static constexpr RadialSweep kRadial90[] = {{0.0f, 0.0f, 0.0f, 90.0f},
                                                {0.0f, 1.0f, 270.0f, 90.0f},
                                                {1.0f, 1.0f, 180.0f, 90.0f},
                                                {1.0f, 0.0f, 90.0f, 90.0f}};
    // About the middle of the bottom, left, top, right edge.
    static constexpr RadialSweep kRadial180[] = {{0.5f, 0.0f, 0.0f, 180.0f},
                                                 {0.0f, 0.5f, 270.0f, 180.0f},
                                                 {0.5f, 1.0f, 180.0f, 180.0f},
                                                 {1.0f, 0.5f, 90.0f, 180.0f}};
    // About the centre, from the bottom, right, top, left.
    static constexpr RadialSweep kRadial360[] = {{0.5f, 0.5f, 270.0f, 360.0f},
                                                 {0.5f, 0.5f, 0.0f, 360.0f},
                                                 {0.5f, 0.5f, 90.0f, 360.0f},
                                                 {0.5f, 0.5f, 180.0f, 360.0f}};
    if (method == UIImage::FillMethod::Radial90) {
        return kRadial90[origin];
    }
    return method == UIImage::FillMethod::Radial180 ? kRadial180[origin] : kRadial360[origin];
}

}  // namespace

void UIImage::SetSprite(std::optional<SpriteFrame> sprite) {
    m_sprite = std::move(sprite);
    SetVerticesDirty();
    SetMaterialDirty();
}

void UIImage::SetFillAmount(float amount) {
    fillAmount = amount;
    SetVerticesDirty();
}

float UIImage::FillAmount() const {
    return std::isnan(fillAmount) ? 0.0f : std::clamp(fillAmount, 0.0f, 1.0f);
}

const Texture2D* UIImage::MainTexture() const {
    return m_sprite ? m_sprite->texture.Get() : nullptr;
}

const Texture2D* UIImage::SpriteTexture() const {
    const Texture2D* texture = MainTexture();
    return texture != nullptr && texture->Width() > 0 && texture->Height() > 0 ? texture : nullptr;
}

Rect UIImage::OuterUv() const {
    const Texture2D* texture = SpriteTexture();
    if (texture == nullptr) {
        return {0.0f, 0.0f, 1.0f, 1.0f};
    }
    const Vector2 size(static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
    return Rect::MinMax(m_sprite->rect.Min() / size, m_sprite->rect.Max() / size);
}

float UIImage::UnitsPerPixel() const {
    return m_sprite->pixelsPerUnit > 0.0f ? SpriteFrame::kReferencePixelsPerUnit / m_sprite->pixelsPerUnit
                                          : 1.0f;
}

Rect UIImage::PreservedAspect(const Rect& rect) const {
    if (!preserveAspect || !m_sprite || m_sprite->rect.IsEmpty() || rect.IsEmpty()) {
        return rect;
    }
    const float spriteAspect = m_sprite->rect.width / m_sprite->rect.height;
    Vector2 size = rect.Size();
    if (size.x / size.y > spriteAspect) {
        size.x = size.y * spriteAspect;
    } else {
        size.y = size.x / spriteAspect;
    }
    const Vector2 corner = rect.Center() - size * 0.5f;
    return {corner.x, corner.y, size.x, size.y};
}

int32_t UIImage::OriginOf(int32_t origins) const {
    return fillOrigin >= 0 && fillOrigin < origins ? fillOrigin : 0;
}

void UIImage::OnPopulateMesh(VertexHelper& mesh) {
    const Rect rect = GetRectTransform().GetRect();
    const Rect uv = OuterUv();
    const Texture2D* texture = SpriteTexture();
    const bool bordered = texture != nullptr && m_sprite->border != Vector4(0.0f);
    if (type == Type::Sliced && bordered) {
        PopulateSliced(mesh, rect, uv, *texture, false);
    } else if (type == Type::Tiled && bordered) {
        PopulateSliced(mesh, rect, uv, *texture, true);
    } else if (type == Type::Tiled && texture != nullptr) {
        AddTiles(mesh, rect, uv, m_sprite->rect.Size() * UnitsPerPixel());
    } else if (type == Type::Filled) {
        PopulateFilled(mesh, PreservedAspect(rect), uv);
    } else {
        const Rect shown = type == Type::Simple ? PreservedAspect(rect) : rect;
        mesh.AddQuad(shown.Min(), shown.Max(), VertexColor(), uv.Min(), uv.Max());
    }
}

UIImage::SliceGrid UIImage::Slices(const Rect& rect, const Rect& uv, const Texture2D& texture) const {
    const Vector4 border = m_sprite->border;  // left, bottom, right, top, in pixels
    const Vector2 textureSize(static_cast<float>(texture.Width()), static_cast<float>(texture.Height()));
    Vector4 units = border * UnitsPerPixel();
    const float across = units.x + units.z;
    const float up = units.y + units.w;
    if (across > rect.width && across > 0.0f) {
        units.x *= rect.width / across;
        units.z *= rect.width / across;
    }
    if (up > rect.height && up > 0.0f) {
        units.y *= rect.height / up;
        units.w *= rect.height / up;
    }
    return {
        {rect.XMin(), rect.XMin() + units.x, rect.XMax() - units.z, rect.XMax()},
        {rect.YMin(), rect.YMin() + units.y, rect.YMax() - units.w, rect.YMax()},
        {uv.XMin(), uv.XMin() + border.x / textureSize.x, uv.XMax() - border.z / textureSize.x, uv.XMax()},
        {uv.YMin(), uv.YMin() + border.y / textureSize.y, uv.YMax() - border.w / textureSize.y, uv.YMax()}};
}

void UIImage::PopulateSliced(VertexHelper& mesh, const Rect& rect, const Rect& uv, const Texture2D& texture,
                             bool tileCentre) const {
    const auto [xs, ys, us, vs] = Slices(rect, uv, texture);
    const Vector4 border = m_sprite->border;
    const Vector2 centreTile =
        (m_sprite->rect.Size() - Vector2(border.x + border.z, border.y + border.w)) * UnitsPerPixel();
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 3; ++column) {
            if (!(xs[column + 1] > xs[column] && ys[row + 1] > ys[row])) {
                continue;
            }
            if (tileCentre && row == 1 && column == 1) {
                AddTiles(mesh, {xs[1], ys[1], xs[2] - xs[1], ys[2] - ys[1]},
                         {us[1], vs[1], us[2] - us[1], vs[2] - vs[1]}, centreTile);
            } else {
                mesh.AddQuad({xs[column], ys[row]}, {xs[column + 1], ys[row + 1]}, VertexColor(),
                             {us[column], vs[row]}, {us[column + 1], vs[row + 1]});
            }
        }
    }
}

void UIImage::AddTiles(VertexHelper& mesh, const Rect& area, const Rect& uv, const Vector2& tile) const {
    if (area.IsEmpty()) {
        return;
    }
    const Tiling tiling = TilesOver(area.Size(), tile, kMaxTiles);
    const std::vector<TileSpan> columns = SpansAlong(area.width, tiling.tile.x, tiling.columns);
    const std::vector<TileSpan> rows = SpansAlong(area.height, tiling.tile.y, tiling.rows);
    for (const TileSpan& row : rows) {
        for (const TileSpan& column : columns) {
            mesh.AddQuad(area.Min() + Vector2(column.low, row.low),
                         area.Min() + Vector2(column.high, row.high), VertexColor(), uv.Min(),
                         At(uv, {column.shown, row.shown}));
        }
    }
}

void UIImage::PopulateFilled(VertexHelper& mesh, const Rect& rect, const Rect& uv) const {
    if (FillAmount() <= 0.0f) {
        return;
    }
    switch (fillMethod) {
        case FillMethod::Horizontal:
        case FillMethod::Vertical:
            PopulateLinear(mesh, rect, uv);
            return;
        case FillMethod::Radial90:
        case FillMethod::Radial180:
        case FillMethod::Radial360:
            PopulateRadial(mesh, rect, uv);
            return;
    }
    // A method no document should name: the whole rect.
    mesh.AddQuad(rect.Min(), rect.Max(), VertexColor(), uv.Min(), uv.Max());
}

void UIImage::PopulateLinear(VertexHelper& mesh, const Rect& rect, const Rect& uv) const {
    // The filled part in normalised coordinates, from the origin's side.
    const int axis = fillMethod == FillMethod::Horizontal ? 0 : 1;
    Vector2 low(0.0f);
    Vector2 high(1.0f);
    if (OriginOf(2) == 1) {
        low[axis] = 1.0f - FillAmount();
    } else {
        high[axis] = FillAmount();
    }
    mesh.AddQuad(At(rect, low), At(rect, high), VertexColor(), At(uv, low), At(uv, high));
}

void UIImage::PopulateRadial(VertexHelper& mesh, const Rect& rect, const Rect& uv) const {
    const RadialSweep sweep = SweepOf(fillMethod, OriginOf(4));
    const float swept = FillAmount() * sweep.span;
    const float turn = fillClockwise ? -1.0f : 1.0f;
    const float start = fillClockwise ? sweep.low + sweep.span : sweep.low;
    // The boundary points of the sweep, by how far along it they are: its two ends and the corners inside.
    std::vector<float> along{0.0f, swept};
    for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
        const float offset = Wrap360((corner - start) * turn);
        if (offset > 0.0f && offset < swept) {
            along.push_back(offset);
        }
    }
    std::sort(along.begin(), along.end());
    // From the sweep's frame to the rect's normalised square: the frame spans 2 along an axis where
    // the pivot is in the middle, 1 where it is on an edge.
    const Vector2 pivot(sweep.pivotX, sweep.pivotY);
    const Vector2 scale(pivot.x == 0.5f ? 0.5f : 1.0f, pivot.y == 0.5f ? 0.5f : 1.0f);
    const auto vertex = [&](const Vector2& frame) {
        const Vector2 normalised = glm::clamp(pivot + frame * scale, Vector2(0.0f), Vector2(1.0f));
        mesh.AddVert(Vector3(At(rect, normalised), 0.0f), VertexColor(), At(uv, normalised));
    };
    const auto centre = static_cast<uint32_t>(mesh.VertexCount());
    vertex(Vector2(0.0f));
    for (float offset : along) {
        vertex(SquareBoundary(start + offset * turn));
    }
    for (uint32_t i = 1; i + 1 < along.size() + 1; ++i) {
        mesh.AddTriangle(centre, centre + i, centre + i + 1);
    }
}

}  // namespace engine
