#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// A count or index worked out in 64 bits (a sum of badge counts, a vertex index of a long text),
// brought back into the 32-bit range by clamping, so it pins at the end instead of wrapping.
inline int32_t SaturateToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
