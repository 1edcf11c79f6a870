/*
 * Packs glyph coverage into a fixed square buffer and turns it into an image on demand. Add asks
 * Place for a spot, copies the rows there and marks the image stale; AsImage rebuilds it when next
 * asked. Space is never given back.
 */
#include "platform/text/GlyphAtlasPage.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr int32_t kBorder = 1;

}  // namespace

GlyphAtlasPage::GlyphAtlasPage() : m_Coverage(static_cast<size_t>(kSide) * kSide, 0) {}

std::optional<RectInt> GlyphAtlasPage::Place(int32_t width, int32_t height) {
    const int32_t paddedWidth = width + 2 * kBorder;
    const int32_t paddedHeight = height + 2 * kBorder;
    if (paddedWidth > kSide || paddedHeight > kSide) {
        return std::nullopt;
    }
    // The lowest shelf that takes the glyph, so small glyphs do not fill the tall shelves.
    Shelf* best = nullptr;
    for (Shelf& shelf : m_Shelves) {
        if (paddedHeight <= shelf.height && shelf.used + paddedWidth <= kSide &&
            (best == nullptr || shelf.height < best->height)) {
            best = &shelf;
        }
    }
    if (best != nullptr) {
        // The answer leaves out the borders. On a fresh page a 10 x 12 glyph opens a shelf 14 high
        // and lands at (1, 1) with used = 12; an 8 x 10 one then lands at (13, 1), leaving columns
        // 11 and 12 empty.
        const RectInt place{best->used + kBorder, best->top + kBorder, width, height};
        best->used += paddedWidth;
        return place;
    }
    // Shelves are stacked without gaps, so the end of the last one is the first free row.
    const int32_t top = m_Shelves.empty() ? 0 : m_Shelves.back().top + m_Shelves.back().height;
    if (top + paddedHeight > kSide) {
        return std::nullopt;
    }
    m_Shelves.push_back({top, paddedHeight, paddedWidth});
    return RectInt{kBorder, top + kBorder, width, height};
}

std::optional<RectInt> GlyphAtlasPage::Add(int32_t width, int32_t height, std::span<const uint8_t> coverage) {
    std::optional<RectInt> place = Place(width, height);
    if (!place) {
        return std::nullopt;
    }
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(&m_Coverage[Index(place->x, place->y + row)],
                    coverage.data() + static_cast<size_t>(row) * width, static_cast<size_t>(width));
    }
    m_ImageStale = true;
    return place;
}

const Image& GlyphAtlasPage::AsImage() {
    // The whole page is converted, so adding several glyphs before one call costs a single
    // rebuild.
    if (m_ImageStale) {
        if (m_Image.Width() == 0) {
            m_Image = Image(kSide, kSide);
        }
        std::span<Color32> pixels = m_Image.Pixels();
        std::transform(m_Coverage.begin(), m_Coverage.end(), pixels.begin(), [](uint8_t coverage) {
            return Color32{255, 255, 255, coverage};
        });
        m_ImageStale = false;
    }
    return m_Image;
}

}  // namespace engine
