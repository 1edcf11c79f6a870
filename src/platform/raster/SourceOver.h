#pragma once

#include <algorithm>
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
//
// Both are (base + dst * (255 - srcAlpha) + 127) / 255 with base = src * srcAlpha for a colour and
// srcAlpha * 255 for the alpha, which is how one source colour is blended over many pixels.
class SourceOver {
public:
    explicit SourceOver(Color32 source)
        : m_Source(source),
          m_Rest(static_cast<uint16_t>(255 - source.a)),
          m_Base{static_cast<uint16_t>(source.r * source.a + 127),
                 static_cast<uint16_t>(source.g * source.a + 127),
                 static_cast<uint16_t>(source.b * source.a + 127),
                 static_cast<uint16_t>(source.a * 255 + 127)} {}

    void BlendInto(Color32& destination) const {
        destination.r = Channel(0, destination.r);
        destination.g = Channel(1, destination.g);
        destination.b = Channel(2, destination.b);
        destination.a = Channel(3, destination.a);
    }

    // The same for `count` pixels in a row: one loop over their bytes, which the compiler vectorises.
    void BlendInto(Color32* pixels, int32_t count) const {
        if (m_Source.a == 255) {
            std::fill(pixels, pixels + count, m_Source);
            return;
        }
        if (m_Source.a == 0) {
            return;
        }
        auto* bytes = reinterpret_cast<uint8_t*>(pixels);
        for (int32_t i = 0; i < count * 4; i += 4) {
            for (int k = 0; k < 4; ++k) {
                bytes[i + k] = Channel(k, bytes[i + k]);
            }
        }
    }

private:
    // The sum is at most 255 * 255 + 127, so it fits 16 bits, and (x + 1 + x / 256) / 256 is x / 255
    // exactly for every x below 65535: 16-bit lanes with no division.
    uint8_t Channel(int index, uint8_t destination) const {
        const auto sum = static_cast<uint16_t>(m_Base[index] + destination * m_Rest);
        return static_cast<uint8_t>(static_cast<uint16_t>(sum + 1 + (sum >> 8)) >> 8);
    }

    Color32 m_Source;
    uint16_t m_Rest;
    uint16_t m_Base[4];
};

inline void BlendOver(Color32& destination, Color32 source) {
    if (source.a == 255) {
        destination = source;
    } else if (source.a != 0) {
        SourceOver(source).BlendInto(destination);
    }
}

}  // namespace engine
