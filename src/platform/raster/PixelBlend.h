#pragma once

#include <cstdint>

#include "platform/math/Color32.h"

namespace engine {

// a * b / 255, rounded to the nearest (a, b in 0..255). No tie is possible: 255 is odd.
inline uint8_t MultiplyChannels(uint32_t a, uint32_t b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

// Straight-alpha "over" in 8 bits: colour = src * srcAlpha + dst * (1 - srcAlpha) (SrcAlpha,
// OneMinusSrcAlpha), alpha = srcAlpha + dstAlpha * (1 - srcAlpha), so an opaque target stays
// opaque; each rounded to the nearest. 50 % white over black is 128.
inline void BlendOver(Color32& destination, Color32 source) {
    const uint32_t alpha = source.a;
    if (alpha == 255) {
        destination = source;
        return;
    }
    if (alpha == 0) {
        return;
    }
    const uint32_t rest = 255 - alpha;
    destination.r = static_cast<uint8_t>((source.r * alpha + destination.r * rest + 127) / 255);
    destination.g = static_cast<uint8_t>((source.g * alpha + destination.g * rest + 127) / 255);
    destination.b = static_cast<uint8_t>((source.b * alpha + destination.b * rest + 127) / 255);
    destination.a = static_cast<uint8_t>(alpha + MultiplyChannels(destination.a, rest));
}

}  // namespace engine
