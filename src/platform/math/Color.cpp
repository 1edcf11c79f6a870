/*
 * Converts colours between float and 8-bit channels and blends them.
 */
#include "platform/math/Color.h"

#include <cmath>

namespace engine {
namespace {

uint8_t ToByte(float channel) {
    // Negated because NaN fails every comparison: it ends here and never reaches lround.
    if (!(channel > 0.0f)) {
        return 0;
    }
    if (channel >= 1.0f) {
        return 255;
    }
    // A channel of 0.5 gives 127.5, which lround takes to 128.
    return static_cast<uint8_t>(std::lround(static_cast<double>(channel) * 255.0));
}

float ToFloat(uint8_t channel) {
    return static_cast<float>(channel) / 255.0f;
}

}  // namespace

Color32 Color::ToColor32() const {
    return {ToByte(r), ToByte(g), ToByte(b), ToByte(a)};
}

Color Color::FromColor32(Color32 color) {
    return {ToFloat(color.r), ToFloat(color.g), ToFloat(color.b), ToFloat(color.a)};
}

Color Color::Lerp(const Color& from, const Color& to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

}  // namespace engine
