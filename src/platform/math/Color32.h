#pragma once

#include <cstdint>

namespace engine {

// An 8-bit RGBA colour with straight (not premultiplied) alpha: one pixel of an engine::Image.
// Conversions to and from the float Color are in Color.h.
struct Color32 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    friend bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace engine
