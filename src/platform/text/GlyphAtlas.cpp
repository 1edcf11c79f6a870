/*
 * Renders glyphs on first request, packs them into pages and afterwards answers from the map. On a
 * miss, Get has the face render the glyph and Store pack the bitmap. Entries are never removed, so
 * returned references stay valid as the map grows.
 */
#include "platform/text/GlyphAtlas.h"

#include <functional>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"

namespace engine {

size_t GlyphAtlas::KeyHash::operator()(const Key& key) const {
    const uint64_t packed = key.faceId * 0x9E3779B97F4A7C15ull ^ (uint64_t{key.glyphIndex} << 20) ^
                            (uint64_t(static_cast<uint32_t>(key.pixelSize)) << 1) ^ uint64_t { key.bold };
    return std::hash<uint64_t>{}(packed);
}

const AtlasGlyph& GlyphAtlas::Get(FontFace& face, uint32_t glyphIndex, int32_t pixelSize, bool bold) {
    const Key key{face.Id(), glyphIndex, pixelSize, bold};
    if (const auto found = m_Glyphs.find(key); found != m_Glyphs.end()) {
        return found->second;
    }
    GlyphBitmap bitmap;
    try {
        bitmap = face.Render(glyphIndex, pixelSize, bold);
    } catch (const Exception& error) {
        // A damaged glyph of a font from outside: drawn as nothing rather than failing the text.
        Log::Warning(error.what());
    }
    // After a failed render the bitmap is still empty, and that too is cached, so the glyph warns
    // once per key.
    return m_Glyphs.emplace(key, Store(bitmap)).first->second;
}

AtlasGlyph GlyphAtlas::Store(const GlyphBitmap& bitmap) {
    AtlasGlyph glyph{-1, {}, bitmap.bearingX, bitmap.bearingY, bitmap.advance};
    if (bitmap.width == 0 || bitmap.height == 0) {
        return glyph;
    }
    std::optional<RectInt> place;
    if (!m_Pages.empty()) {
        place = m_Pages.back()->Add(bitmap.width, bitmap.height, bitmap.coverage);
    }
    if (!place && PageCount() < kMaxPages) {
        auto page = std::make_unique<GlyphAtlasPage>();
        place = page->Add(bitmap.width, bitmap.height, bitmap.coverage);
        // A glyph 1023 pixels wide needs 1025 with its borders, so even a new page refuses it; the
        // page is dropped before it counts towards kMaxPages.
        if (!place) {
            return glyph;
        }
        m_Pages.push_back(std::move(page));
    }
    if (!place) {
        return glyph;
    }
    glyph.page = PageCount() - 1;
    glyph.place = *place;
    return glyph;
}

}  // namespace engine
