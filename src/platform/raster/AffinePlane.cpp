/*
 * Reduces the exact numerator at a pixel to a floored quotient and remainder.
 */
#include "platform/raster/AffinePlane.h"

namespace engine {

// Split reads m_Denominator, so that member must stay declared before m_StepRight.
AffinePlane::AffinePlane(WideInt atOrigin, WideInt stepX, WideInt stepY, int64_t denominator)
    : m_AtOrigin(atOrigin),
      m_StepX(stepX),
      m_StepY(stepY),
      m_Denominator(denominator),
      m_StepRight(Split(stepX)) {}

AffinePlane::Cursor AffinePlane::At(int32_t x, int32_t y) const {
    return Split(m_AtOrigin + m_StepX * x + m_StepY * y);
}

AffinePlane::Cursor AffinePlane::Split(WideInt numerator) const {
    WideInt quotient = numerator / m_Denominator;
    WideInt remainder = numerator % m_Denominator;
    // Division truncates towards zero: -7 / 4 gives -1 remainder -3, corrected here to -2
    // remainder 1.
    if (remainder < 0) {
        --quotient;
        remainder += m_Denominator;
    }
    return {static_cast<int64_t>(quotient), static_cast<int64_t>(remainder)};
}

}  // namespace engine
