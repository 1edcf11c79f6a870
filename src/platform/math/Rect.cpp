/*
 * Builds, tests and intersects float rectangles; Overlaps relies on Intersection, so the two agree
 * on touching edges and empty input.
 */
#include "platform/math/Rect.h"

#include <algorithm>

#include <glm/common.hpp>

namespace engine {

Rect Rect::MinMax(const Vector2& corner, const Vector2& opposite) {
    const Vector2 low = glm::min(corner, opposite);
    const Vector2 high = glm::max(corner, opposite);
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

bool Rect::Contains(const Vector2& point) const {
    return point.x >= XMin() && point.x < XMax() && point.y >= YMin() && point.y < YMax();
}

bool Rect::Overlaps(const Rect& other) const {
    return !Intersection(other).IsEmpty();
}

Rect Rect::Intersection(const Rect& other) const {
    const float left = std::max(XMin(), other.XMin());
    const float top = std::max(YMin(), other.YMin());
    const float right = std::min(XMax(), other.XMax());
    const float bottom = std::min(YMax(), other.YMax());
    // [0, 10) and [10, 20) give left = right = 10, which counts as empty. Negated so that a NaN
    // edge gives the empty result too.
    if (!(right > left && bottom > top)) {
        return {x, y, 0.0f, 0.0f};
    }
    return {left, top, right - left, bottom - top};
}

}  // namespace engine
