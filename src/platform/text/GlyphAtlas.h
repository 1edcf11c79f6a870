#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/math/RectInt.h"
#include "platform/text/FontFace.h"
#include "platform/text/GlyphAtlasPage.h"

namespace engine {

// A rendered glyph in the atlas: its page and place there (none for a glyph with no pixels, such
// as a space), where its top-left pixel lies from the pen (right and up) and its advance, in pixels.
struct AtlasGlyph {
    int32_t page = -1;
    RectInt place;
    int32_t bearingX = 0;
    int32_t bearingY = 0;
    float advance = 0.0f;
};

// The glyph cache of text drawing: each glyph rendered once per (face, pixel size, bold) into
// 1024 x 1024 pages of 8-bit coverage, a new page when the last is full, at most kMaxPages of them
// (a text from outside can ask for thousands of different 512-pixel ideographs). Pages live as
// long as the atlas. A glyph too large for a page, or one that comes when the last page is full,
// keeps its measures with no pixels; a glyph FreeType cannot load or render (a damaged font) has
// neither, with a warning in the engine log. One thread at a time.
class GlyphAtlas {
public:
    static constexpr int32_t kMaxPages = 16;

    const AtlasGlyph& Get(FontFace& face, uint32_t glyphIndex, int32_t pixelSize, bool bold);

    int32_t PageCount() const { return static_cast<int32_t>(m_Pages.size()); }
    GlyphAtlasPage& Page(int32_t page) { return *m_Pages.at(static_cast<size_t>(page)); }
    size_t GlyphCount() const { return m_Glyphs.size(); }

private:
    struct Key {
        uint64_t faceId;
        uint32_t glyphIndex;
        int32_t pixelSize;
        bool bold;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    AtlasGlyph Store(const GlyphBitmap& bitmap);

    std::vector<std::unique_ptr<GlyphAtlasPage>> m_Pages;
    std::unordered_map<Key, AtlasGlyph, KeyHash> m_Glyphs;
};

}  // namespace engine
