#pragma once

#include <cstdint>

namespace engine {

// An axis-aligned rectangle of whole pixels: the pixels (px, py) with x <= px < x + width and
// y <= py < y + height. A scissor, a tile, the bounds of an image.
struct RectInt {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    // In 64 bits, so a corner near the int32 limits plus its size cannot overflow.
    int64_t XMax() const { return int64_t{x} + width; }
    int64_t YMax() const { return int64_t{y} + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    int64_t Area() const { return IsEmpty() ? 0 : int64_t{width} * height; }

    bool Contains(int32_t px, int32_t py) const { return px >= x && px < XMax() && py >= y && py < YMax(); }
    // The common pixels; an empty rectangle (size 0) at this one's corner when there are none.
    RectInt Intersection(const RectInt& other) const;

    friend bool operator==(const RectInt&, const RectInt&) = default;
};

}  // namespace engine
