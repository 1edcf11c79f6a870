#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/math/RectInt.h"

namespace engine {

// The rasteriser's fixed-point numbers. Positions are in 1/256 pixel (8 sub-pixel bits), texture
// coordinates in 1/65536 of the texture (16 bits). Every computation after the conversion is in
// integers, so the bytes drawn never depend on the optimiser or on floating-point contraction.
inline constexpr int kSubPixelBits = 8;
inline constexpr int64_t kSubPixelScale = int64_t{1} << kSubPixelBits;
inline constexpr int64_t kHalfPixel = kSubPixelScale / 2;
inline constexpr int kUvBits = 16;
inline constexpr int64_t kUvScale = int64_t{1} << kUvBits;
// An edge value (up to about 2^51) times a texture coordinate (up to 2^31) does not fit 64 bits,
// so the exact numerators of interpolated texture coordinates are 128-bit integers (AffinePlane.h).
__extension__ typedef __int128 WideInt;

// Positions beyond this many pixels from the origin are not drawn: the edge functions of larger
// ones would no longer fit in 64 bits with room to spare.
inline constexpr float kMaxRasterCoordinate = 65536.0f;
// Texture coordinates are clamped to this many repeats either way.
inline constexpr float kMaxUv = 32768.0f;

// The position in 1/256 pixel, rounded to the nearest; nothing for NaN or a position out of range.
inline std::optional<int64_t> ToSubPixel(float position) {
    if (!(std::fabs(position) <= kMaxRasterCoordinate)) {
        return std::nullopt;
    }
    return std::llround(static_cast<double>(position) * static_cast<double>(kSubPixelScale));
}

// The texture coordinate in 1/65536, clamped to +-kMaxUv; NaN is 0.
inline int64_t ToUvFixed(float uv) {
    if (!(uv == uv)) {
        return 0;
    }
    const float clamped = std::fmin(std::fmax(uv, -kMaxUv), kMaxUv);
    return std::llround(static_cast<double>(clamped) * static_cast<double>(kUvScale));
}

// Division rounding towards negative and positive infinity; the divisor must be positive.
inline int64_t FloorDiv(int64_t dividend, int64_t divisor) {
    const int64_t quotient = dividend / divisor;
    return (dividend % divisor != 0 && dividend < 0) ? quotient - 1 : quotient;
}

inline int64_t CeilDiv(int64_t dividend, int64_t divisor) {
    return -FloorDiv(-dividend, divisor);
}

// The pixels whose centres (x * 256 + 128, y * 256 + 128) lie in [left, right) x [top, bottom),
// all in 1/256 pixel.
inline RectInt PixelsWithCentresIn(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const int64_t firstColumn = CeilDiv(left - kHalfPixel, kSubPixelScale);
    const int64_t firstRow = CeilDiv(top - kHalfPixel, kSubPixelScale);
    const int64_t endColumn = CeilDiv(right - kHalfPixel, kSubPixelScale);
    const int64_t endRow = CeilDiv(bottom - kHalfPixel, kSubPixelScale);
    return {static_cast<int32_t>(firstColumn), static_cast<int32_t>(firstRow),
            static_cast<int32_t>(endColumn - firstColumn), static_cast<int32_t>(endRow - firstRow)};
}

}  // namespace engine
