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

// Where the ray from the centre of the square [-1, 1]^2 at `degrees` leaves it.
Vector2 SquareBoundary(float degrees) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const Vector2 direction(std::cos(radians), std::sin(radians));
    return direction / std::max(std::abs(direction.x), std::abs(direction.y));
}

float Wrap360(float degrees) {
    const float wrapped = std::fmod(degrees, 360.0f);
    return wrapped < 0.0f ? wrapped + 360.0f : wrapped;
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

Rect UIImage::OuterUv() const {
    const Texture2D* texture = MainTexture();
    if (texture == nullptr || texture->Width() <= 0 || texture->Height() <= 0) {
        return {0.0f, 0.0f, 1.0f, 1.0f};
    }
    const Vector2 size(static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
    return Rect::MinMax(m_sprite->rect.Min() / size, m_sprite->rect.Max() / size);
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

void UIImage::OnPopulateMesh(VertexHelper& mesh) {
    const Rect rect = GetRectTransform().GetRect();
    const Rect uv = OuterUv();
    if (type == Type::Sliced && m_sprite && m_sprite->border != Vector4(0.0f)) {
        PopulateSliced(mesh, rect, uv);
    } else if (type == Type::Filled) {
        PopulateFilled(mesh, PreservedAspect(rect), uv);
    } else {
        const Rect shown = type == Type::Simple ? PreservedAspect(rect) : rect;
        mesh.AddQuad(shown.Min(), shown.Max(), VertexColor(), uv.Min(), uv.Max());
    }
}

void UIImage::PopulateSliced(VertexHelper& mesh, const Rect& rect, const Rect& uv) const {
    const Texture2D* texture = MainTexture();
    const Vector4 border = m_sprite->border;  // left, bottom, right, top, in pixels
    const Vector2 textureSize(static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
    const float unitsPerPixel = m_sprite->pixelsPerUnit > 0.0f
                                    ? SpriteFrame::kReferencePixelsPerUnit / m_sprite->pixelsPerUnit
                                    : 1.0f;
    Vector4 units = border * unitsPerPixel;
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
    const std::array<float, 4> xs{rect.XMin(), rect.XMin() + units.x, rect.XMax() - units.z, rect.XMax()};
    const std::array<float, 4> ys{rect.YMin(), rect.YMin() + units.y, rect.YMax() - units.w, rect.YMax()};
    const std::array<float, 4> us{uv.XMin(), uv.XMin() + border.x / textureSize.x,
                                  uv.XMax() - border.z / textureSize.x, uv.XMax()};
    const std::array<float, 4> vs{uv.YMin(), uv.YMin() + border.y / textureSize.y,
                                  uv.YMax() - border.w / textureSize.y, uv.YMax()};
    for (size_t row = 0; row < 3; ++row) {
        for (size_t column = 0; column < 3; ++column) {
            if (xs[column + 1] > xs[column] && ys[row + 1] > ys[row]) {
                mesh.AddQuad({xs[column], ys[row]}, {xs[column + 1], ys[row + 1]}, VertexColor(),
                             {us[column], vs[row]}, {us[column + 1], vs[row + 1]});
            }
        }
    }
}

void UIImage::PopulateFilled(VertexHelper& mesh, const Rect& rect, const Rect& uv) const {
    const float amount = FillAmount();
    if (amount <= 0.0f) {
        return;
    }
    if (fillMethod == FillMethod::Radial360) {
        PopulateRadial(mesh, rect, uv);
        return;
    }
    if (fillMethod != FillMethod::Horizontal && fillMethod != FillMethod::Vertical) {
        mesh.AddQuad(rect.Min(), rect.Max(), VertexColor(), uv.Min(), uv.Max());
        return;
    }
    // The filled part in normalised coordinates, from the origin's side.
    const int axis = fillMethod == FillMethod::Horizontal ? 0 : 1;
    Vector2 low(0.0f);
    Vector2 high(1.0f);
    if (fillOrigin == 1) {
        low[axis] = 1.0f - amount;
    } else {
        high[axis] = amount;
    }
    mesh.AddQuad(At(rect, low), At(rect, high), VertexColor(), At(uv, low), At(uv, high));
}

void UIImage::PopulateRadial(VertexHelper& mesh, const Rect& rect, const Rect& uv) const {
    static constexpr float kOriginDegrees[] = {270.0f, 0.0f, 90.0f, 180.0f};  // bottom, right, top, left
    const float start = kOriginDegrees[std::clamp(fillOrigin, 0, 3)];
    const float sweep = FillAmount() * 360.0f;
    const float turn = fillClockwise ? -1.0f : 1.0f;
    // The boundary points of the sweep, by how far along it they are: its two ends and the corners inside.
    std::vector<float> along{0.0f, sweep};
    for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
        const float offset = Wrap360((corner - start) * turn);
        if (offset > 0.0f && offset < sweep) {
            along.push_back(offset);
        }
    }
    std::sort(along.begin(), along.end());
    const auto vertex = [&](const Vector2& square) {
        const Vector2 normalised = (square + Vector2(1.0f)) * 0.5f;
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
