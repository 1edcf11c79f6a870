/*
 * Intersects pixel rectangles in 64 bits and narrows only the result.
 */
#include "platform/math/RectInt.h"

#include <algorithm>

namespace engine {

RectInt RectInt::Intersection(const RectInt& other) const {
    const int64_t left = std::max<int64_t>(x, other.x);
    const int64_t top = std::max<int64_t>(y, other.y);
    const int64_t right = std::min(XMax(), other.XMax());
    const int64_t bottom = std::min(YMax(), other.YMax());
    if (IsEmpty() || other.IsEmpty() || right <= left || bottom <= top) {
        return {x, y, 0, 0};
    }
    // Narrowing loses nothing: left and top are int32 corners, and the size is no larger than
    // either rectangle's own.
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

}  // namespace engine
