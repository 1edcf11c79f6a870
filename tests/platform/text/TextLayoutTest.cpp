/*
 * Checks where the layout puts characters: line breaks, overflow, quads, preferred sizes,
 * alignment, styles and kerning. Expected widths and heights are mostly measured with the same
 * fixture instead of written as numbers, so the tests do not depend on the exact metrics of the
 * fonts. Positions have y pointing up, and the result lists markup, spaces and line breaks next to
 * the drawn characters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "TextFixture.h"
#include "platform/core/Utf8.h"

namespace engine::test {
namespace {

struct WrapCase {
    const char* name;
    const char* text;
    // The rectangle is as wide as this text on one line.
    const char* fits;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase& row, std::ostream* out) {
    *out << row.name;
}

class TextWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(TextWrapTest, BreaksWhereTheRulesAllow) {
    TextFixture fixture;
    // The rectangle is measured from a text that should just fit, so the expected breaks follow
    // from the characters and not from a pixel width.
    const float width = fixture.WidthOf(GetParam().fits);
    const TextLayoutResult layout = fixture.Lay(GetParam().text, {}, {0, 0, width, 1000});
    EXPECT_EQ(LinesOf(layout), GetParam().lines);
    for (const TextCharacter& character : layout.characters) {
        if (character.isVisible) {
            // The two extra pixels allow for ink that reaches beyond a glyph's advance.
            EXPECT_LE(character.topRight.x, width + 2.0f) << "a glyph runs past the rectangle";
        }
    }
}

// A break that is not allowed moves back to the last allowed one. With room for four ideographs,
// "我们今天，" can't put the comma at a line start, so 天 goes down with it and the line is "我们今". An
// opening bracket that would end a line moves down in the same way. A word with no break inside is
// cut where the width runs out.
INSTANTIATE_TEST_SUITE_P(
    Table, TextWrapTest,
    ::testing::Values(
        WrapCase{"LatinAtSpaces", "the quick brown fox", "the quick brown", {"the quick brown ", "fox"}},
        WrapCase{"SpacesHangAtTheEnd", "aa    bb", "aa", {"aa    ", "bb"}},
        WrapCase{"AfterHyphen", "well-known", "well-kn", {"well-", "known"}},
        WrapCase{"LongWordIsCut", "abcdefghij", "abcde", {"abcde", "fghij"}},
        WrapCase{"LineBreaks", "ab\n\ncd", "abcd", {"ab\n", "\n", "cd"}},
        WrapCase{"MarkupTakesNoWidth", "<color=red>xx</color> <size=14>yy</size>", "xx", {"xx ", "yy"}},
        WrapCase{
            "CjkBetweenIdeographs", "我们今天去商店买东西", "我们今天", {"我们今天", "去商店买", "东西"}},
        WrapCase{"CjkKana", "ひらがなカタカナ", "ひらがな", {"ひらがな", "カタカナ"}},
        WrapCase{"ClosingPunctuationStays", "我们今天，去商店", "我们今天", {"我们今", "天，去商", "店"}},
        WrapCase{"OpeningPunctuationStays", "他说了「你好」", "他说了「", {"他说了", "「你好」"}},
        WrapCase{"MixedBeforeIdeograph", "Hello世界你好", "Hello世", {"Hello世", "界你好"}},
        WrapCase{"MixedAfterIdeograph", "商店shop", "商店sh", {"商店", "shop"}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(TextLayoutTest, OverflowKeepsOneLine) {
    TextFixture fixture;
    TextSettings settings;
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    const TextLayoutResult layout = fixture.Lay("the quick brown fox 我们今天", settings, {0, 0, 10, 1000});
    EXPECT_EQ(LinesOf(layout), std::vector<std::string>{"the quick brown fox 我们今天"});
}

bool IsZeroArea(const TextCharacter& character) {
    return character.bottomLeft == character.topLeft && character.topLeft == character.topRight &&
           character.topRight == character.bottomRight;
}

// The index rule link boxes rely on: every code point, tags and spaces included, has four vertices
// at 4 x its index, in the order bottom left, top left, top right, bottom right.
TEST(TextLayoutTest, FourVerticesPerCodePointInTextOrder) {
    TextFixture fixture;
    const std::string text = "go <color=blue>Shop</color> now\n去<b>商店</b>！";
    const TextLayoutResult layout = fixture.Lay(text, {}, {0, 0, 400, 200});
    const size_t codePoints = Utf8::CodePointCount(text);
    ASSERT_EQ(layout.characters.size(), codePoints);
    ASSERT_EQ(layout.vertices.size(), 4 * codePoints);
    // "go " takes 0 to 2 and the twelve characters of "<color=blue>" take 3 to 14, so the S is at
    // 15.
    EXPECT_EQ(layout.characters[15].character, U'S');
    for (size_t i = 0; i < codePoints; ++i) {
        const TextCharacter& character = layout.characters[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(character.vertexIndex, static_cast<int32_t>(4 * i));
        EXPECT_EQ(layout.vertices[4 * i].position, character.bottomLeft);
        EXPECT_EQ(layout.vertices[4 * i + 1].position, character.topLeft);
        EXPECT_EQ(layout.vertices[4 * i + 2].position, character.topRight);
        EXPECT_EQ(layout.vertices[4 * i + 3].position, character.bottomRight);
        const bool drawn = !character.isMarkup && character.character != U' ' && character.character != U'\n';
        EXPECT_EQ(character.isVisible, drawn);
        if (drawn) {
            EXPECT_LT(character.bottomLeft.x, character.bottomRight.x);
            EXPECT_LT(character.bottomLeft.y, character.topLeft.y);
        } else {
            EXPECT_TRUE(IsZeroArea(character));
        }
    }
    // A zero-area quad sits at the pen: the tag before "Shop" where its first glyph's pen is.
    EXPECT_GT(layout.characters[3].bottomLeft.x, layout.characters[2].bottomLeft.x) << "after the space";
    // Entries 3 and 14 are the first and last characters of the tag.
    EXPECT_EQ(layout.characters[3].bottomLeft, layout.characters[14].bottomLeft)
        << "a tag does not move the pen";
    EXPECT_EQ(layout.vertices[4 * 15].color, (Color32{0, 0, 255, 255}));
    EXPECT_EQ(layout.vertices[4 * 0].color, (Color32{255, 255, 255, 255}));
    EXPECT_EQ(layout.characters[codePoints - 1].lineNumber, 1);
}

TEST(TextLayoutTest, TruncatedLinesHaveNoQuads) {
    TextFixture fixture;
    const float lineHeight = fixture.Lay("x", {}, {0, 0, 100, 100}).preferredHeight;
    const std::string text = "one\ntwo\nthree";
    TextSettings settings;
    // Two lines fit in 2.5 line heights. The third would be cut through, so it is dropped whole: 4
    // + 4 characters are left, which makes 32 vertices.
    const TextLayoutResult cut = fixture.Lay(text, settings, {0, 0, 100, 2.5f * lineHeight});
    EXPECT_EQ(cut.lineCount, 2);
    EXPECT_EQ(cut.vertices.size(), 4u * 8u) << "\"one\\ntwo\\n\"";
    // Dropped characters stay in the list with vertexIndex -1, so code that turns a character into
    // vertices has to test for it first.
    for (size_t i = 8; i < cut.characters.size(); ++i) {
        EXPECT_EQ(cut.characters[i].vertexIndex, -1);
        EXPECT_FALSE(cut.characters[i].isVisible);
        EXPECT_EQ(cut.characters[i].lineNumber, 2);
    }
    // The preferred height counts the dropped line too, so it tells how much room the whole text
    // needs.
    EXPECT_FLOAT_EQ(cut.preferredHeight, 3 * lineHeight);

    settings.verticalOverflow = VerticalWrapMode::Overflow;
    const TextLayoutResult overflowing = fixture.Lay(text, settings, {0, 0, 100, 2.5f * lineHeight});
    EXPECT_EQ(overflowing.lineCount, 3);
    // The text is ASCII, so its 13 bytes are 13 code points and 52 vertices.
    EXPECT_EQ(overflowing.vertices.size(), 4 * text.size());
    // Even the first line is dropped when it does not fit.
    EXPECT_EQ(fixture.Lay(text, {}, {0, 0, 100, 0.5f * lineHeight}).vertices.size(), 0u);
}

TEST(TextLayoutTest, PreferredSizes) {
    TextFixture fixture;
    const float widest = fixture.WidthOf("abcdef");
    const float lineHeight = fixture.Lay("x", {}, {0, 0, 100, 100}).preferredHeight;
    EXPECT_GT(lineHeight, 14.0f);
    const TextLayoutResult narrow = fixture.Lay("ab abcdef", {}, {0, 0, widest, 100});
    EXPECT_FLOAT_EQ(narrow.preferredWidth, fixture.WidthOf("ab abcdef")) << "the unwrapped width";
    EXPECT_FLOAT_EQ(narrow.preferredHeight, 2 * lineHeight) << "the height as wrapped";
    EXPECT_FLOAT_EQ(fixture.Lay("ab\nabcdef\n", {}, {0, 0, 500, 100}).preferredWidth, widest);
    // The line break at the end opens a third, empty line, which counts in the height but not in
    // the width.
    EXPECT_FLOAT_EQ(fixture.Lay("ab\nabcdef\n", {}, {0, 0, 500, 100}).preferredHeight, 3 * lineHeight);
    TextSettings spaced;
    spaced.lineSpacing = 1.5f;
    // Spacing scales the height of both lines: 2 x 1.5 = 3.
    EXPECT_FLOAT_EQ(fixture.Lay("a\nb", spaced, {0, 0, 500, 100}).preferredHeight, 3 * lineHeight);
    EXPECT_FLOAT_EQ(fixture.WidthOf("ab  "), fixture.WidthOf("ab")) << "trailing spaces hang";
}

// The ink of a one-line text against the rectangle: gaps left, right, above and below.
struct Gaps {
    float left, right, top, bottom;
};

Gaps InkGaps(const TextLayoutResult& layout, const Rect& rect) {
    // The extremes start far outside any layout, so the first visible glyph replaces them. Spaces
    // and markup are skipped because their empty quads would distort the ink's bounds.
    float left = 1e9f, right = -1e9f, top = -1e9f, bottom = 1e9f;
    for (const TextCharacter& character : layout.characters) {
        if (character.isVisible) {
            left = std::min(left, character.bottomLeft.x);
            right = std::max(right, character.topRight.x);
            top = std::max(top, character.topLeft.y);
            bottom = std::min(bottom, character.bottomLeft.y);
        }
    }
    return {left - rect.x, rect.XMax() - right, rect.YMax() - top, bottom - rect.y};
}

TEST(TextLayoutTest, AlignmentPlacesLinesInTheRectangle) {
    TextFixture fixture;
    const Rect rect{10, 20, 300, 200};
    const Gaps upperLeft = InkGaps(fixture.Lay("Hxg", {}, rect), rect);
    EXPECT_LT(upperLeft.left, 3.0f);
    EXPECT_LT(upperLeft.top, 6.0f);
    for (int32_t anchor = 0; anchor <= 8; ++anchor) {
        SCOPED_TRACE(anchor);
        TextSettings settings;
        settings.alignment = static_cast<TextAnchor>(anchor);
        const Gaps gaps = InkGaps(fixture.Lay("Hxg", settings, rect), rect);
        // The anchor's remainder by 3 picks the column and its quotient picks the row: 5 is right
        // and middle. Moving a line keeps the sum of its left and right gaps, so a centred line
        // has half of it on each side.
        const float horizontal[] = {upperLeft.left, (upperLeft.left + upperLeft.right) / 2, upperLeft.right};
        EXPECT_NEAR(gaps.left, horizontal[anchor % 3], 1.0f);
        const float lineHeight = fixture.Lay("Hxg", settings, rect).preferredHeight;
        const float vertical[] = {0, (rect.height - lineHeight) / 2, rect.height - lineHeight};
        // Ink starts a little below the top of its line, so the test compares the shift from the
        // upper left case. With a line of 16 in a height of 200, the middle row shifts by 92.
        EXPECT_NEAR(gaps.top - upperLeft.top, vertical[anchor / 3], 1.0f);
    }
    TextSettings outside;
    // A value outside the enum is laid out as upper left.
    outside.alignment = static_cast<TextAnchor>(42);
    const Gaps fallback = InkGaps(fixture.Lay("Hxg", outside, rect), rect);
    EXPECT_EQ(fallback.left, upperLeft.left);
    EXPECT_EQ(fallback.top, upperLeft.top);
}

TEST(TextLayoutTest, StylesBoldItalicSizeAndFallback) {
    TextFixture fixture;
    const Rect rect{0, 0, 1000, 1000};
    // Tags count in the indices: "<b>" puts the bold M at 4, "</b><i>" the italic one at 12, and
    // "</i><size=40>" the large one at 26.
    const TextLayoutResult layout = fixture.Lay("M<b>M</b><i>M</i><size=40>M</size>世", {}, rect);
    const auto width = [&](size_t i) {
        return layout.characters[i].bottomRight.x - layout.characters[i].bottomLeft.x;
    };
    const TextCharacter& plain = layout.characters[0];
    const TextCharacter& bold = layout.characters[4];
    const TextCharacter& italic = layout.characters[12];
    const TextCharacter& large = layout.characters[26];
    EXPECT_GT(width(4), width(0)) << "embolden widens the outline";
    EXPECT_FLOAT_EQ(italic.topLeft.x - italic.bottomLeft.x, 0.2f * (italic.topLeft.y - italic.bottomLeft.y))
        << "the glyph sits on the baseline, so the shear is 0.2 of its height";
    EXPECT_EQ(plain.topLeft.x, plain.bottomLeft.x);
    // 40 / 14 is about 2.86, so 2.5 leaves room for rounding to whole pixels.
    EXPECT_GT(large.topLeft.y - large.bottomLeft.y, 2.5f * (plain.topLeft.y - plain.bottomLeft.y));
    EXPECT_EQ(bold.faceIndex, 0);
    EXPECT_EQ(layout.characters.back().faceIndex, 1) << "an ideograph from the CJK fallback";
    EXPECT_TRUE(layout.characters.back().isVisible);
}

TEST(TextLayoutTest, KerningComesFromTheFace) {
    TextFixture fixture;
    TextSettings large;
    large.fontSize = 48;
    // Measured alone, A and V have no neighbour to kern with, so their sum is wider than the pair.
    EXPECT_LT(fixture.WidthOf("AV", large), fixture.WidthOf("A", large) + fixture.WidthOf("V", large));
    EXPECT_FLOAT_EQ(fixture.WidthOf("A<color=red></color>V", large), fixture.WidthOf("AV", large))
        << "markup between the two keeps the pair";
}

}  // namespace
}  // namespace engine::test
