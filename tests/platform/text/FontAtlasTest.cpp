/*
 * Checks the path from font bytes to atlas pixels: a face is loaded from memory, turns code points
 * into glyph indices and renders them to coverage bitmaps, which pages pack and the atlas caches.
 * Loading reports failure through an Outcome, so the tests look at IsSuccess before they take the
 * value or the error. The atlas tests build their own TextFixture, because they compare exact
 * glyph and page counts that earlier use of the atlas would change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TextFixture.h"
#include "platform/text/FontFace.h"
#include "platform/text/GlyphAtlasPage.h"
#include "platform/text/RichText.h"

namespace engine::test {
namespace {

const char* const kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A path that can't be opened gives an empty vector instead of an error, so a missing font shows
// up later, when FromBytes refuses the empty input.
std::vector<uint8_t> ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FontFaceTest, MalformedFontsAreFailures) {
    std::vector<uint8_t> truncated = ReadBytes(kLatinFont);
    // 600 bytes hold the 12-byte header and up to 36 directory entries of 16 bytes, so the start
    // still looks like a font while most of the table data is gone.
    truncated.resize(600);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"not a font", std::vector<uint8_t>(4096, 0x5A)},
        {"truncated", truncated},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Outcome<std::shared_ptr<FontFace>> face = FontFace::FromBytes(bytes);
        ASSERT_FALSE(face.IsSuccess());
        EXPECT_FALSE(face.GetError().empty());
    }
    EXPECT_FALSE(FontFace::FromBytes(ReadBytes(kLatinFont), 7).IsSuccess()) << "no face 7 in the file";
    const Outcome<std::shared_ptr<FontFace>> missing = FontFace::FromFile("/nonexistent/font.ttf");
    ASSERT_FALSE(missing.IsSuccess());
    EXPECT_NE(missing.GetError().find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(FontFaceTest, RendersFromBytesInMemory) {
    Outcome<std::shared_ptr<FontFace>> loaded = FontFace::FromBytes(ReadBytes(kLatinFont));
    ASSERT_TRUE(loaded.IsSuccess()) << loaded.GetError();
    FontFace& face = *loaded.GetValue();
    // Index 0 means that the face has no glyph for the code point, as the ideograph below shows.
    const uint32_t glyph = face.GlyphIndex(U'H');
    ASSERT_NE(glyph, 0u);
    EXPECT_EQ(face.GlyphIndex(U'世'), 0u) << "DejaVu has no ideographs";
    const GlyphBitmap regular = face.Render(glyph, 32, false);
    const GlyphBitmap bold = face.Render(glyph, 32, true);
    EXPECT_GT(regular.width, 10);
    // Coverage is one byte per pixel with no padding between rows, so a pixel is found at y *
    // width + x.
    EXPECT_EQ(regular.coverage.size(), static_cast<size_t>(regular.width * regular.height));
    EXPECT_GT(bold.width, regular.width);
    EXPECT_GT(bold.advance, regular.advance);
    EXPECT_EQ(face.Render(glyph, 32, false).coverage, regular.coverage) << "rendering is reproducible";
    const FontMetrics metrics = face.Metrics(32);
    EXPECT_GT(metrics.ascender, 0);
    EXPECT_LT(metrics.descender, 0);
    // The descender is negative, so subtracting it adds the depth below the baseline: 30 and -8
    // need a line of at least 38.
    EXPECT_GE(metrics.lineHeight, metrics.ascender - metrics.descender);
}

// The font with its outline table ('glyf') overwritten by a byte pattern.
std::vector<uint8_t> WithDamagedOutlines(std::vector<uint8_t> bytes) {
    // Font files store numbers with the high byte first: the bytes 0x01 0x02 read as 0x0102, which
    // is 258. at() throws if a damaged offset points past the end.
    const auto read = [&](size_t at, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 8 | bytes.at(at + static_cast<size_t>(i));
        }
        return value;
    };
    // The table count is the 2-byte number at offset 4. Directory entries of 16 bytes follow the
    // 12-byte header, so table 2 has its entry at 12 + 32 = 44.
    for (uint32_t table = 0; table < read(4, 2); ++table) {
        const size_t entry = 12 + 16 * static_cast<size_t>(table);
        if (std::string(bytes.begin() + static_cast<ptrdiff_t>(entry),
                        bytes.begin() + static_cast<ptrdiff_t>(entry) + 4) == "glyf") {
            // An entry holds the tag, a checksum, then the table's offset at +8 and its length at
            // +12. Filling just that range leaves the directory and the other tables intact, so
            // the face still opens.
            std::fill_n(bytes.begin() + read(entry + 8, 4), read(entry + 12, 4), uint8_t{0x7F});
        }
    }
    return bytes;
}

// A font whose tables open but whose outlines are garbage: its glyphs draw as nothing, with a
// warning, and the text around them still lays out.
TEST(FontFaceTest, DamagedGlyphsDrawAsNothing) {
    const std::vector<uint8_t> bytes = WithDamagedOutlines(ReadBytes(kLatinFont));
    Outcome<std::shared_ptr<FontFace>> damaged = FontFace::FromBytes(bytes);
    ASSERT_TRUE(damaged.IsSuccess()) << damaged.GetError();
    FontChain fonts({damaged.GetValue()});
    GlyphAtlas atlas;
    // Five characters keep 4 x 5 = 20 vertices though none is visible, so the vertex index of
    // later text does not shift when a glyph fails.
    const TextLayoutResult layout = TextLayout(fonts, atlas).Lay("Hello", {}, {0, 0, 200, 50});
    EXPECT_EQ(layout.characters.size(), 5u);
    EXPECT_EQ(layout.vertices.size(), 20u);
    for (const TextCharacter& character : layout.characters) {
        EXPECT_FALSE(character.isVisible);
    }
}

// The far edges are exclusive, so rectangles that merely touch do not overlap: one that ends at x
// = 10 and one that starts there give 10 < 10, which is false.
bool Overlap(const RectInt& a, const RectInt& b) {
    return a.x < b.XMax() && b.x < a.XMax() && a.y < b.YMax() && b.y < a.YMax();
}

TEST(GlyphAtlasPageTest, ShelvesPackWithoutOverlapUntilFull) {
    GlyphAtlasPage page;
    std::vector<RectInt> placed;
    const int32_t sizes[][2] = {{30, 40}, {10, 12}, {50, 40}, {8, 8}, {300, 100}, {12, 40}, {900, 20}};
    for (int round = 0; round < 40; ++round) {
        for (const auto& size : sizes) {
            // The fill value runs from 1 to 40 by round and is not 0, so a glyph pixel can be told
            // from the empty border around it.
            const std::vector<uint8_t> coverage(static_cast<size_t>(size[0] * size[1]),
                                                static_cast<uint8_t>(round + 1));
            const std::optional<RectInt> place = page.Add(size[0], size[1], coverage);
            // A refusal concerns this size alone. A smaller glyph may still fit on an existing
            // shelf, so the loop goes on.
            if (!place) {
                continue;
            }
            EXPECT_EQ(place->width, size[0]);
            EXPECT_GE(place->x, 1);
            EXPECT_GE(place->y, 1);
            EXPECT_LE(place->XMax(), GlyphAtlasPage::kSide - 1);
            EXPECT_LE(place->YMax(), GlyphAtlasPage::kSide - 1);
            EXPECT_EQ(page.CoverageAt(place->x, place->y), round + 1);
            EXPECT_EQ(page.CoverageAt(place->x - 1, place->y - 1), 0) << "the border stays empty";
            for (const RectInt& other : placed) {
                // Growing the earlier glyph by a pixel on each side demands a gap. One at x = 1
                // with width 30 becomes 0 to 32, so a neighbour may start at 32 but not at 31,
                // where sampling could bleed between them.
                const RectInt padded{other.x - 1, other.y - 1, other.width + 2, other.height + 2};
                ASSERT_FALSE(Overlap(*place, padded));
            }
            placed.push_back(*place);
        }
    }
    EXPECT_GT(placed.size(), 40u);
    EXPECT_FALSE(page.Add(100, 100, std::vector<uint8_t>(10000, 1))) << "the page is full";
    // With one border pixel on each side, 1023 needs 1025 pixels. A new page is used so that the
    // refusal comes from the width and not from lack of room.
    EXPECT_FALSE(GlyphAtlasPage().Add(1023, 4, std::vector<uint8_t>(4092, 1)))
        << "wider than a page with its border";
    // The image carries coverage in alpha over white, which lets the vertex colour tint the glyph.
    // The first glyph was placed in round 0, hence alpha 1.
    EXPECT_EQ(page.AsImage().GetPixel(placed[0].x, placed[0].y), (Color32{255, 255, 255, 1}));
}

TEST(GlyphAtlasTest, CachesPerFaceSizeAndBold) {
    TextFixture fixture;
    GlyphAtlas& atlas = fixture.Atlas();
    FontFace& latin = fixture.Fonts().Face(0);
    const uint32_t glyph = latin.GlyphIndex(U'g');
    // The reference is read again after three more glyphs have been added, so the cache must not
    // move its entries as it grows.
    const AtlasGlyph& first = atlas.Get(latin, glyph, 20, false);
    EXPECT_EQ(&atlas.Get(latin, glyph, 20, false), &first);
    EXPECT_EQ(atlas.GlyphCount(), 1u);
    atlas.Get(latin, glyph, 21, false);
    atlas.Get(latin, glyph, 20, true);
    // Glyph indices belong to one face, so the index for this call is looked up in Face(1) and not
    // reused from the Latin face.
    atlas.Get(fixture.Fonts().Face(1), fixture.Fonts().Face(1).GlyphIndex(U'g'), 20, false);
    EXPECT_EQ(atlas.GlyphCount(), 4u);
    // bearingY runs from the baseline up to the glyph's top, so taking off the height gives its
    // bottom: 11 - 15 = -4 is 4 pixels below the baseline.
    EXPECT_LT(first.bearingY - first.place.height, 0) << "g descends below the baseline";
    // Large glyphs fill a page, and the atlas opens the next.
    for (char32_t c = U'A'; c <= U'Z' && atlas.PageCount() < 2; ++c) {
        atlas.Get(latin, latin.GlyphIndex(c), 400, false);
    }
    EXPECT_EQ(atlas.PageCount(), 2);
    EXPECT_EQ(atlas.Get(latin, glyph, 20, false).page, 0);
}

// Hostile text can ask for any number of different glyphs at 512 px: the pages stop at the limit,
// and what comes later is measured but has no pixels.
TEST(GlyphAtlasTest, PagesAreBounded) {
    TextFixture fixture;
    GlyphAtlas& atlas = fixture.Atlas();
    FontFace& cjk = fixture.Fonts().Face(1);
    char32_t ideograph = 0x4E00;
    // The loop ends as soon as the last page opens. That page may still take a few of the next 20
    // glyphs, which is why the final check asks for more than 10 without pixels and not for all
    // 20.
    while (atlas.PageCount() < GlyphAtlas::kMaxPages) {
        ASSERT_GE(atlas.Get(cjk, cjk.GlyphIndex(ideograph++), RichText::kMaxSize, false).page, 0);
    }
    int32_t withoutPixels = 0;
    for (int i = 0; i < 20; ++i) {
        const AtlasGlyph& glyph = atlas.Get(cjk, cjk.GlyphIndex(ideograph++), RichText::kMaxSize, false);
        EXPECT_GT(glyph.advance, 400.0f);
        // A negative page marks a glyph without pixels. Its advance stays valid, so text after it
        // keeps its place.
        withoutPixels += glyph.page < 0 ? 1 : 0;
    }
    EXPECT_EQ(atlas.PageCount(), GlyphAtlas::kMaxPages);
    EXPECT_GT(withoutPixels, 10);
}

}  // namespace
}  // namespace engine::test
