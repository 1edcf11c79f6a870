#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/math/RectInt.h"
#include "platform/raster/Image.h"

namespace engine {

// One square page of 8-bit glyph coverage, filled by shelf packing: glyphs go left to right on
// horizontal shelves, each shelf as high as the first glyph that opened it, a glyph on the lowest
// shelf that takes it, a new shelf below the last when none does. Each glyph keeps a one-pixel empty border,
// so a bilinear sample at its edge never reads a neighbour. One thread at a time.
class GlyphAtlasPage {
public:
    static constexpr int32_t kSide = 1024;

    GlyphAtlasPage();

    // Copies a glyph's coverage (rows of `width` bytes) into a free place and answers where it
    // went; none when the page has no room for it.
    std::optional<RectInt> Add(int32_t width, int32_t height, std::span<const uint8_t> coverage);

    uint8_t CoverageAt(int32_t x, int32_t y) const { return m_Coverage[Index(x, y)]; }
    // The page as a texture to draw with: white with the coverage as alpha. Rebuilt after glyphs
    // were added, so a reference stays valid only until the next Add.
    const Image& AsImage();

private:
    struct Shelf {
        int32_t top = 0;
        int32_t height = 0;
        int32_t used = 0;
    };
    std::optional<RectInt> Place(int32_t width, int32_t height);
    static size_t Index(int32_t x, int32_t y) {
        return static_cast<size_t>(y) * kSide + static_cast<size_t>(x);
    }

    std::vector<uint8_t> m_Coverage;
    std::vector<Shelf> m_Shelves;
    Image m_Image;
    bool m_ImageStale = true;
};

}  // namespace engine
