#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// A badge count summed or stepped in 64 bits, brought back into the 32-bit range by clamping, so a
// sum of many large counts (or one more than the largest) pins at the end instead of wrapping.
inline int32_t SaturateToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
