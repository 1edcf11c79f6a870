/*
 * Checks how markup is split from text: Parse returns one styled entry per code point, tags
 * included, and flags those that belong to a tag. A table of cases compares the remaining text and
 * its final style, and separate tests cover the nesting limit, parsing with markup off and invalid
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text/RichText.h"

namespace engine::test {
namespace {

struct MarkupCase {
    const char* name;
    const char* text;
    // What is drawn (markup left out) and the style of its last character.
    const char* plain;
    TextStyle last;
};

void PrintTo(const MarkupCase& row, std::ostream* out) {
    *out << row.name;
}

constexpr Color32 kWhite{255, 255, 255, 255};
// The fields are bold, italic, size and colour. Rows that end in this style show that the tags
// were closed or were taken as text.
constexpr TextStyle kBase{false, false, 14, kWhite};

class RichTextTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(RichTextTest, ReadsMarkupAndLeavesTheRestAsText) {
    const std::vector<StyledCodePoint> parsed = RichText::Parse(GetParam().text, kBase, true);
    std::string plain;
    TextStyle last = kBase;
    for (const StyledCodePoint& character : parsed) {
        if (!character.isMarkup) {
            // The cast keeps the character intact because the table's texts are ASCII; a wider
            // code point would be cut to one byte.
            plain += static_cast<char>(character.codePoint);
            last = character.style;
        }
    }
    EXPECT_EQ(plain, GetParam().plain);
    EXPECT_EQ(last, GetParam().last);
}

// Tags of different kinds close independently: in "<b><i>a</b>b</i>c" the b is still italic and
// the c is plain. A tag that can't be read stays in the text, character by character. The colour's
// last two hex digits are alpha, so 80 gives 128.
INSTANTIATE_TEST_SUITE_P(
    Table, RichTextTest,
    ::testing::Values(
        MarkupCase{"Nested", "<b><i><size=20><color=#ff000080>x", "x", {true, true, 20, {255, 0, 0, 128}}},
        MarkupCase{"ClosedInAnyOrder", "<b><i>a</b>b</i>c", "abc", kBase},
        MarkupCase{"NamedColor", "<color=blue>x", "x", {false, false, 14, {0, 0, 255, 255}}},
        MarkupCase{"UnknownColorNameKeepsColour",
                   "<color=red><color=sparkly>x",
                   "x",
                   {false, false, 14, {255, 0, 0, 255}}},
        MarkupCase{"SizeAtTheLimits", "<size=1>a<size=512>b", "ab", {false, false, 512, kWhite}},
        MarkupCase{"SizeAboveTheLimitIsText", "<size=513>x", "<size=513>x", kBase},
        MarkupCase{"SizeZeroIsText", "<size=0>x", "<size=0>x", kBase},
        MarkupCase{"HugeSizeIsText", "<size=99999999999>x", "<size=99999999999>x", kBase},
        MarkupCase{"NegativeSizeIsText", "<size=-5>x", "<size=-5>x", kBase},
        MarkupCase{"UnmatchedClosingTagsChangeNothing", "</color></size></b></i><b>a</b></b>c", "ac", kBase},
        MarkupCase{
            "ClosingPopsOnlyItsKind", "<size=20><color=red>a</color>b", "ab", {false, false, 20, kWhite}},
        MarkupCase{"NotMarkup", "a < b > c <u>x</u> <lambda>", "a < b > c <u>x</u> <lambda>", kBase},
        MarkupCase{"MalformedColors", "<color=#12>a<color=>b<color=#GGGGGG>c",
                   "<color=#12>a<color=>b<color=#GGGGGG>c", kBase},
        MarkupCase{"BracketInsideTag", "<<b>x", "<x", {true, false, 14, kWhite}}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

TEST(RichTextBoundsTest, NestingDepthIsBounded) {
    std::string text;
    for (size_t i = 0; i < RichText::kMaxDepth + 3; ++i) {
        text += "<i>";
    }
    const std::vector<StyledCodePoint> parsed = RichText::Parse(text + "x", kBase, true);
    size_t markup = 0;
    for (const StyledCodePoint& character : parsed) {
        markup += character.isMarkup ? 1 : 0;
    }
    // Each accepted "<i>" flags its three characters. The three tags past the limit add nine
    // characters of plain text, and the x after them keeps the italic of the tags still open.
    EXPECT_EQ(markup, 3 * RichText::kMaxDepth) << "tags past the depth are text";
    EXPECT_TRUE(parsed.back().style.italic);
}

TEST(RichTextBoundsTest, WithoutRichTextAndWithBrokenUtf8) {
    const std::vector<StyledCodePoint> off = RichText::Parse("<b>x", kBase, false);
    ASSERT_EQ(off.size(), 4u);
    EXPECT_FALSE(off[0].isMarkup);
    EXPECT_FALSE(off[3].style.bold);
    // The byte 0xFF can't occur in UTF-8, so it is replaced by U+FFFD, which is written as EF BF
    // BD. The text after it survives.
    EXPECT_EQ(RichText::PlainText("去<b>商店</b>\xff!"), "去商店\xEF\xBF\xBD!");
}

}  // namespace
}  // namespace engine::test
