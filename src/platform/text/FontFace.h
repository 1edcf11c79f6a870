#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Outcome.h"

namespace engine {

// The vertical measures of a face at one pixel size, in whole pixels (y up from the baseline).
struct FontMetrics {
    int32_t ascender = 0;
    int32_t descender = 0;  // negative below the baseline
    // From one baseline to the next; never less than the ascender to the descender.
    int32_t lineHeight = 0;
};

// One glyph as FreeType renders it: 8-bit coverage rows (top row first, no padding), where its
// top-left pixel lies from the pen (right and up), and how far the pen moves after it.
struct GlyphBitmap {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bearingX = 0;
    int32_t bearingY = 0;
    float advance = 0.0f;
    std::vector<uint8_t> coverage;
};

// One font face read by FreeType from bytes held in memory (a font may arrive in a bundle), with
// the rendering fixed for reproducible pictures: light hinting, 8-bit anti-aliasing, bold as an
// outline embolden. Each face has a FreeType library of its own, so two faces may be used from
// two threads; one face is used by one thread at a time.
class FontFace {
public:
    // The face `faceIndex` of a font file (a TrueType collection holds several). A malformed or
    // empty file is a failure naming FreeType's reason.
    static Outcome<std::shared_ptr<FontFace>> FromBytes(std::vector<uint8_t> bytes, int32_t faceIndex = 0);
    static Outcome<std::shared_ptr<FontFace>> FromFile(const std::filesystem::path& path,
                                                       int32_t faceIndex = 0);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Unique for the process's life, so caches can key on it after the face is gone.
    uint64_t Id() const { return m_Id; }

    // The face's glyph for a code point; 0 (the missing glyph) when it has none.
    uint32_t GlyphIndex(char32_t codePoint) const;
    FontMetrics Metrics(int32_t pixelSize);
    // The pen adjustment between two glyphs of this face from its kerning table, in pixels.
    float Kerning(uint32_t left, uint32_t right, int32_t pixelSize);
    // Throws engine::Exception when FreeType cannot load or render the glyph.
    GlyphBitmap Render(uint32_t glyphIndex, int32_t pixelSize, bool bold);

private:
    struct Handles;
    FontFace(std::vector<uint8_t> bytes, std::unique_ptr<Handles> handles);
    void SetPixelSize(int32_t pixelSize);

    std::vector<uint8_t> m_Bytes;
    std::unique_ptr<Handles> m_Handles;
    uint64_t m_Id;
    int32_t m_PixelSize = 0;
};

}  // namespace engine
