/*
 * Allocates and fills the pixel store, and raises the error for a pixel outside it.
 */
#include "platform/raster/Image.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/core/Exception.h"

namespace engine {

Image::Image(int32_t width, int32_t height, Color32 fill) : m_Width(width), m_Height(height) {
    // Checked before allocating, as a negative side would convert to a huge size_t; a zero side
    // passes and gives an image without pixels.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
        throw Exception(
            fmt::format("an image of {}x{} pixels is outside 0..{} per side", width, height, kMaxSide));
    }
    m_Pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

void Image::Fill(Color32 color) {
    std::fill(m_Pixels.begin(), m_Pixels.end(), color);
}

void Image::ThrowOutside(int32_t x, int32_t y) const {
    throw Exception(fmt::format("pixel ({}, {}) is outside an image of {}x{}", x, y, m_Width, m_Height));
}

}  // namespace engine
