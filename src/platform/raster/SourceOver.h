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

    // Blends into `count` pixels in a row: one loop over their bytes, which the compiler vectorises.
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

// The four channels of a pixel in the 16-bit lanes of one integer, red lowest.
inline uint64_t ToLanes(Color32 color) {
    return uint64_t{color.r} | uint64_t{color.g} << 16 | uint64_t{color.b} << 32 | uint64_t{color.a} << 48;
}

inline Color32 FromLanes(uint64_t lanes) {
    return {static_cast<uint8_t>(lanes), static_cast<uint8_t>(lanes >> 16), static_cast<uint8_t>(lanes >> 32),
            static_cast<uint8_t>(lanes >> 48)};
}

inline constexpr uint64_t EachLane(uint64_t value) {
    return value * 0x0001000100010001u;
}

// One source pixel over one destination pixel, as SourceOver blends a row: the same sums, all four
// channels in the lanes of one integer. No lane carries into the next: a product is at most
// 255 * 254, a sum at most 255 * 255 + 127, and the sum plus 1 plus its high byte below 65536.
inline void BlendOver(Color32& destination, Color32 source) {
    if (source.a == 255) {
        destination = source;
        return;
    }
    if (source.a == 0) {
        return;
    }
    const uint64_t base = ToLanes({source.r, source.g, source.b, 255}) * source.a + EachLane(127);
    const uint64_t sum = base + ToLanes(destination) * (255u - source.a);
    // Each lane's quotient lands in its low byte; FromLanes reads no other.
    destination = FromLanes((sum + EachLane(1) + ((sum >> 8) & EachLane(255))) >> 8);
}

}  // namespace engine
