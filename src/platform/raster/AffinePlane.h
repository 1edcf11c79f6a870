#pragma once

#include <cstdint>

#include "platform/raster/FixedPoint.h"

namespace engine {

// An affine function of the pixel, (atOrigin + stepX * x + stepY * y) / denominator with an exact
// integer numerator, taken at pixel (x, y) and rounded down. Both of the rasteriser's paths
// interpolate texture coordinates through it: a rectangle and the two triangles it splits into
// describe the same function with other numerators and denominators, and the exact quotient
// rounded down is the same at every pixel whichever way it was described. A Cursor holds the value
// at one pixel as a quotient and a remainder, so moving to the next pixel on the right is integer
// additions with no division. Plain data; safe from any thread.
class AffinePlane {
public:
    // The value at a pixel is value + remainder / denominator, with 0 <= remainder < denominator.
    struct Cursor {
        int64_t value = 0;
        int64_t remainder = 0;
    };

    // The function that is 0 everywhere.
    AffinePlane() = default;
    // The denominator must be positive.
    AffinePlane(WideInt atOrigin, WideInt stepX, WideInt stepY, int64_t denominator);

    // The value at pixel (x, y), which must fit 64 bits.
    Cursor At(int32_t x, int32_t y) const;
    // From a pixel to the one on its right; both values must lie within +-2^62. The step between
    // two such values fits 64 bits; a larger one (a sliver with a steep texture mapping) joins no
    // two such pixels and is never taken.
    void StepRight(Cursor& cursor) const {
        cursor.value += m_StepRight.value;
        cursor.remainder += m_StepRight.remainder;
        if (cursor.remainder >= m_Denominator) {
            cursor.remainder -= m_Denominator;
            ++cursor.value;
        }
    }

private:
    Cursor Split(WideInt numerator) const;

    WideInt m_AtOrigin = 0;
    WideInt m_StepX = 0;
    WideInt m_StepY = 0;
    int64_t m_Denominator = 1;
    Cursor m_StepRight;
};

}  // namespace engine
