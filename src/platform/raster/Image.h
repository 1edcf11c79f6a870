#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/math/Color32.h"
#include "platform/math/RectInt.h"

namespace engine {

// A picture of RGBA8 pixels with straight alpha, rows top to bottom, each row left to right with
// no padding between rows. What the rasteriser draws into and samples textures from, and what
// PNG files are read into and written from. Plain memory: one thread at a time, except that the
// rasteriser's tiles write disjoint pixels of one image together.
class Image {
public:
    // The largest width and height an image may have; PNG input is held to a smaller limit.
    static constexpr int32_t kMaxSide = 32768;

    Image() = default;
    // Throws engine::Exception for a negative side or one beyond kMaxSide.
    Image(int32_t width, int32_t height, Color32 fill = {});

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    RectInt Bounds() const { return {0, 0, m_Width, m_Height}; }

    // The pixel at column x of row y; both must be inside the image (engine::Exception otherwise).
    // Inline: a texture's sampling reads four pixels per drawn pixel.
    Color32 GetPixel(int32_t x, int32_t y) const { return m_Pixels[IndexOf(x, y)]; }
    void SetPixel(int32_t x, int32_t y, Color32 color) { m_Pixels[IndexOf(x, y)] = color; }

    std::span<Color32> Row(int32_t y) { return Pixels().subspan(RowStart(y), m_Width); }
    std::span<const Color32> Row(int32_t y) const { return Pixels().subspan(RowStart(y), m_Width); }
    std::span<Color32> Pixels() { return m_Pixels; }
    std::span<const Color32> Pixels() const { return m_Pixels; }

    void Fill(Color32 color);

    friend bool operator==(const Image&, const Image&) = default;

private:
    std::size_t RowStart(int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_Width);
    }
    std::size_t IndexOf(int32_t x, int32_t y) const {
        if (!Bounds().Contains(x, y)) [[unlikely]] {
            ThrowOutside(x, y);
        }
        return RowStart(y) + static_cast<std::size_t>(x);
    }
    [[noreturn]] void ThrowOutside(int32_t x, int32_t y) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<Color32> m_Pixels;
};

}  // namespace engine
