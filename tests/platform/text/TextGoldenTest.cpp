/*
 * Draws laid-out text into an image and checks the pixels, once against a stored picture and once
 * against the atlas itself. The text goes through layout, which fills the atlas, then the painter,
 * which hands quads to the rasteriser. Flush must come before the image is read.
 */
#include <gtest/gtest.h>

#include "TextFixture.h"
#include "platform/raster/Rasteriser.h"
#include "platform/text/TextPainter.h"
#include "support/GoldenImage.h"

namespace engine::test {
namespace {

constexpr const char* kParagraph =
    "<size=22><b>Update</b> 更新</size>\n"
    "Downloading <color=#ffd040>patch_12</color> (40%): 正在下载资源，请稍候。"
    "<i>Please keep the game open</i> — 下载完成后将自动重启游戏！ well-known long-words wrap too.";

Image DrawParagraph(TextFixture& fixture, int threads) {
    Image image(400, 200, {20, 28, 48, 255});
    TextSettings settings;
    settings.fontSize = 16;
    settings.color = {235, 235, 240, 255};
    // 12 + 376 + 12 = 400 and 12 + 176 + 12 = 200, so the margin is equal on all sides.
    const TextLayoutResult layout = fixture.Lay(kParagraph, settings, {12, 12, 376, 176});
    Rasteriser rasteriser(image, threads);
    // Layout has y pointing up and the image has it pointing down, so the flip must be given this
    // image's height.
    TextPainter::Draw(rasteriser, layout, fixture.Atlas(), TextPainter::FlipToImage(200));
    rasteriser.Flush();
    return image;
}

// A wrapped paragraph of Latin and CJK text with every style, drawn as a person sees it.
TEST(TextGoldenTest, WrappedLatinAndCjkParagraph) {
    TextFixture fixture;
    const Image image = DrawParagraph(fixture, 0);
    EXPECT_TRUE(keel::test::GoldenImage::FromEnvironment().Check(image, "text_wrapped_paragraph"));
    // The second call uses the same fixture, so its glyphs are already in the atlas.
    EXPECT_TRUE(DrawParagraph(fixture, 1) == image) << "a warm atlas and one thread draw the same bytes";
}

// Glyphs land on whole pixels, so the coverage reaches the image unchanged: white text at full
// alpha over black shows each coverage value as the pixel's grey.
TEST(TextGoldenTest, CoverageIsDrawnExactly) {
    TextFixture fixture;
    Image image(64, 48, {0, 0, 0, 255});
    const TextLayoutResult layout = fixture.Lay("Ag", {}, {4, 4, 56, 40});
    Rasteriser rasteriser(image);
    TextPainter::Draw(rasteriser, layout, fixture.Atlas(), TextPainter::FlipToImage(48));
    rasteriser.Flush();
    const TextCharacter& a = layout.characters[0];
    GlyphAtlasPage& page = fixture.Atlas().Page(a.atlasPage);
    // Vertex 1 is the top left corner. Its uv is a fraction of the page, so multiplying by the
    // side gives the atlas pixel where the glyph starts.
    const float u = layout.vertices[1].uv.x * GlyphAtlasPage::kSide;
    const float v = layout.vertices[1].uv.y * GlyphAtlasPage::kSide;
    const int32_t left = static_cast<int32_t>(a.topLeft.x);
    // A top edge at y = 40 in layout space is row 48 - 40 = 8 in the image.
    const int32_t top = 48 - static_cast<int32_t>(a.topLeft.y);
    const int32_t width = static_cast<int32_t>(a.topRight.x - a.topLeft.x);
    const int32_t height = static_cast<int32_t>(a.topLeft.y - a.bottomLeft.y);
    int64_t inked = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t coverage =
                page.CoverageAt(static_cast<int32_t>(u) + x, static_cast<int32_t>(v) + y);
            ASSERT_EQ(image.GetPixel(left + x, top + y).r, coverage) << x << "," << y;
            inked += coverage > 0 ? 1 : 0;
        }
    }
    // Without this count, an empty glyph on a black image would pass the comparison.
    EXPECT_GT(inked, 20);
}

}  // namespace
}  // namespace engine::test
