/*
 * Opens fonts through FreeType and turns their glyphs into measures and coverage bitmaps. FromFile
 * reads the bytes and passes them to FromBytes, which opens the face and hands both to the private
 * constructor. Metrics, Kerning and Render then share the one FreeType face, whose current pixel
 * size is state kept between calls, so they go through SetPixelSize before reading anything that
 * depends on it. Opening problems come back as a Failure, while sizing, loading and rendering
 * problems are thrown.
 */
#include "platform/text/FontFace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "platform/core/Exception.h"

namespace engine {

namespace {

// FT_Error_String gives null when FreeType was built without its error texts; the number then
// stands in.
std::string Reason(FT_Error error) {
    const char* text = FT_Error_String(error);
    return text ? text : "FreeType error " + std::to_string(error);
}

// Counts up from 1; atomic because faces may be created on several threads at once.
uint64_t NextFaceId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// Light hinting (the light auto-hinter's grid fitting of heights only) and 8-bit coverage: the
// same bytes on every machine with the same FreeType.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;

}  // namespace

// FT_Done_FreeType also frees the library's faces, so the face has to go first. The null checks
// let a half-opened Handles clean up when FromBytes returns early.
struct FontFace::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Handles() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
};

Outcome<std::shared_ptr<FontFace>> FontFace::FromBytes(std::vector<uint8_t> bytes, int32_t faceIndex) {
    auto handles = std::make_unique<Handles>();
    if (const FT_Error error = FT_Init_FreeType(&handles->library)) {
        return Failure{"FreeType could not start: " + Reason(error)};
    }
    if (bytes.empty()) {
        return Failure{"the font file is empty"};
    }
    // FreeType reads this buffer in place instead of copying it, so the bytes must outlive the
    // face. A faceIndex the file does not have fails here too.
    if (const FT_Error error = FT_New_Memory_Face(
            handles->library, bytes.data(), static_cast<FT_Long>(bytes.size()), faceIndex, &handles->face)) {
        return Failure{"not a readable font (face " + std::to_string(faceIndex) + "): " + Reason(error)};
    }
    if (!FT_IS_SCALABLE(handles->face)) {
        return Failure{"the font has no outlines to scale"};
    }
    // The vector's buffer moves with it, so the face keeps reading the same bytes.
    return std::shared_ptr<FontFace>(new FontFace(std::move(bytes), std::move(handles)));
}

Outcome<std::shared_ptr<FontFace>> FontFace::FromFile(const std::filesystem::path& path, int32_t faceIndex) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Failure{"cannot open the font " + path.string()};
    }
    // Read in one piece: a 5 MB collection read a character at a time costs a second in a
    // sanitizer build, on the first frame that shows text.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (sizeError) {
        return Failure{"cannot read the font " + path.string() + ": " + sizeError.message()};
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives fewer bytes and fails here. An empty file
    // passes with 0 of 0 bytes and is refused by FromBytes.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return Failure{"cannot read the font " + path.string() + ": it changed while it was read"};
    }
    Outcome<std::shared_ptr<FontFace>> face = FromBytes(std::move(bytes), faceIndex);
    // FromBytes does not know the path, so it is put in front of the error here.
    if (!face.IsSuccess()) {
        return Failure{path.string() + ": " + face.GetError()};
    }
    return face;
}

// Members are destroyed in reverse order of declaration, so m_Handles closes the face before
// m_Bytes frees the memory it reads; swapping the two declarations would break that.
FontFace::FontFace(std::vector<uint8_t> bytes, std::unique_ptr<Handles> handles)
    : m_Bytes(std::move(bytes)), m_Handles(std::move(handles)), m_Id(NextFaceId()) {}

// Defined here because the unique_ptr needs the complete Handles to delete it, and the header
// merely declares that type.
FontFace::~FontFace() = default;

uint32_t FontFace::GlyphIndex(char32_t codePoint) const {
    return FT_Get_Char_Index(m_Handles->face, codePoint);
}

void FontFace::SetPixelSize(int32_t pixelSize) {
    if (pixelSize == m_PixelSize) {
        return;
    }
    // Width 0 means the same as the height. m_PixelSize changes only after success, so a size that
    // failed is tried again on the next call.
    if (const FT_Error error = FT_Set_Pixel_Sizes(m_Handles->face, 0, static_cast<FT_UInt>(pixelSize))) {
        throw Exception("FreeType cannot size the font to " + std::to_string(pixelSize) +
                        " px: " + Reason(error));
    }
    m_PixelSize = pixelSize;
}

FontMetrics FontFace::Metrics(int32_t pixelSize) {
    SetPixelSize(pixelSize);
    const FT_Size_Metrics& metrics = m_Handles->face->size->metrics;
    // FreeType gives these in 64ths of a pixel: a height of 1490 is 23.28 and rounds to 23. With
    // an ascender of 19 and a descender of -5 the line height becomes max(23, 24) = 24.
    const auto pixels = [](FT_Pos value) {
        return static_cast<int32_t>(std::lround(static_cast<double>(value) / 64.0));
    };
    const int32_t ascender = pixels(metrics.ascender);
    const int32_t descender = pixels(metrics.descender);
    // FreeType rounds the two extents outwards, so they can exceed the rounded line height.
    return {ascender, descender, std::max(pixels(metrics.height), ascender - descender)};
}

float FontFace::Kerning(uint32_t left, uint32_t right, int32_t pixelSize) {
    // Glyph 0 is the missing glyph, which gets no kerning. A failed lookup below also counts as no
    // adjustment rather than an error.
    if (!FT_HAS_KERNING(m_Handles->face) || left == 0 || right == 0) {
        return 0.0f;
    }
    SetPixelSize(pixelSize);
    FT_Vector delta{};
    if (FT_Get_Kerning(m_Handles->face, left, right, FT_KERNING_DEFAULT, &delta) != 0) {
        return 0.0f;
    }
    return static_cast<float>(delta.x) / 64.0f;
}

GlyphBitmap FontFace::Render(uint32_t glyphIndex, int32_t pixelSize, bool bold) {
    SetPixelSize(pixelSize);
    FT_Face face = m_Handles->face;
    if (const FT_Error error = FT_Load_Glyph(face, glyphIndex, kLoadFlags)) {
        throw Exception("FreeType cannot load glyph " + std::to_string(glyphIndex) + ": " + Reason(error));
    }
    FT_GlyphSlot slot = face->glyph;
    FT_Pos advance = slot->advance.x;
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The strength FreeType's own synthetic bold uses: a 24th of the em.
        const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        // Must come before rendering, which replaces the outline with pixels. The call changes the
        // outline alone, so the advance is widened by hand: at 48 px the em is 3072 64ths, the
        // strength 128, and the pen moves 2 pixels further.
        FT_Outline_Embolden(&slot->outline, strength);
        advance += strength;
    }
    if (const FT_Error error = FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT)) {
        throw Exception("FreeType cannot render glyph " + std::to_string(glyphIndex) + ": " + Reason(error));
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    GlyphBitmap glyph{static_cast<int32_t>(bitmap.width),
                      static_cast<int32_t>(bitmap.rows),
                      slot->bitmap_left,
                      slot->bitmap_top,
                      static_cast<float>(advance) / 64.0f,
                      {}};
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height));
    // Rows in FreeType's buffer lie pitch bytes apart, which may be more than the width, so
    // copying row by row drops the padding. The slot is reused by the next load, so the pixels
    // cannot be left there.
    for (int32_t row = 0; row < glyph.height; ++row) {
        const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::memcpy(glyph.coverage.data() + static_cast<size_t>(row) * glyph.width, source, glyph.width);
    }
    return glyph;
}

}  // namespace engine
