#pragma once

#include "platform/math/RectInt.h"
#include "platform/math/Vector.h"

namespace engine {

// An axis-aligned rectangle of floats: a corner (x, y) and a size, the size never negative once
// made through MinMax. A rectangle holds the points of [xMin, xMax) x [yMin, yMax): two rectangles
// that only touch share no point, so a point on a shared edge belongs to exactly one of them.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // The rectangle between two corners, in either order.
    static Rect MinMax(const Vector2& corner, const Vector2& opposite);
    // The same pixels as a rectangle of floats.
    static Rect Of(const RectInt& pixels) {
        return {static_cast<float>(pixels.x), static_cast<float>(pixels.y), static_cast<float>(pixels.width),
                static_cast<float>(pixels.height)};
    }

    float XMin() const { return x; }
    float YMin() const { return y; }
    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    Vector2 Min() const { return {x, y}; }
    Vector2 Max() const { return {XMax(), YMax()}; }
    Vector2 Size() const { return {width, height}; }
    Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool IsEmpty() const { return !(width > 0.0f && height > 0.0f); }

    bool Contains(const Vector2& point) const;
    // True when the two share a point; an empty rectangle overlaps nothing.
    bool Overlaps(const Rect& other) const;
    // The common part; an empty rectangle (size 0) at this one's corner when there is none.
    Rect Intersection(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace engine
