#pragma once

#include "platform/math/Color32.h"

namespace engine {

// A float RGBA colour with straight alpha, each channel nominally 0 to 1 (values outside are kept;
// only the conversion to 8 bits clamps them).
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    // Each channel clamped to 0..1 and rounded to the nearest of 0..255 (0.5 / 255 and up rounds up);
    // NaN becomes 0.
    Color32 ToColor32() const;
    static Color FromColor32(Color32 color);
    // Component-wise a + (b - a) * t, t not clamped.
    static Color Lerp(const Color& from, const Color& to, float t);

    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace engine
