#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glm/common.hpp>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/text/FontChain.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextLayout.h"
#include "ui/HyperlinkBoxes.h"
#include "ui/HyperlinkMarkup.h"

namespace {

using engine::Rect;
using engine::Vector2;

CharacterQuad Glyph(float x, int32_t line) {
    const float top = -20.0f * line;
    return {{x, top - 16}, {x + 10, top}, line};
}

CharacterQuad Blank(float x, int32_t line) {
    return {{x, -20.0f * line}, {x, -20.0f * line}, line};
}

// A centred label of two lines: "ab cd" on line 0 from x 50, then "ef g" on line 1 from x 75, so
// the second line starts right of where a link from "c" starts on the first.
const std::vector<CharacterQuad> kCentred{
    Glyph(50, 0), Glyph(60, 0), Blank(70, 0), Glyph(70, 0), Glyph(80, 0),  // a b _ c d
    Glyph(75, 1), Glyph(85, 1), Blank(95, 1), Glyph(95, 1),                // e f _ g
};

struct BoxCase {
    const char* what;
    int32_t startIndex;
    int32_t endIndex;
    std::vector<Rect> boxes;
};

TEST(HyperlinkBoxesTest, OneBoxPerLineFromTheQuadsWithArea) {
    const std::vector<BoxCase> cases{
        {"wrapped link in a centred label", 3 * 4, 6 * 4 + 3, {Rect{70, -16, 20, 16}, Rect{75, -36, 20, 16}}},
        {"spaces add nothing", 1 * 4, 3 * 4 + 3, {Rect{60, -16, 20, 16}}},
        {"link running past the mesh", 7 * 4, 40 * 4 + 3, {Rect{95, -36, 10, 16}}},
        {"first vertex beyond the mesh", 9 * 4, 10 * 4 + 3, {}},
        {"empty link text", 2 * 4, 2 * 4 - 1, {}},
        {"only a blank", 2 * 4, 2 * 4 + 3, {}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HyperlinkInfo> links{{c.startIndex, c.endIndex, "l", {Rect{1, 1, 1, 1}}}};
        HyperlinkBoxes::Build(links, kCentred);
        EXPECT_EQ(links[0].boxes, c.boxes);
    }
}

TEST(HyperlinkBoxesTest, ClickFindsTheFirstLinkWithABoxUnderIt) {
    std::vector<HyperlinkInfo> links{{0, 1 * 4 + 3, "first", {}}, {3 * 4, 6 * 4 + 3, "wrapped", {}}};
    HyperlinkBoxes::Build(links, kCentred);
    const std::vector<std::pair<Vector2, std::optional<std::string>>> clicks{
        {{52, -8}, "first"},       {{85, -8}, "wrapped"},  // line 0 part
        {{80, -28}, "wrapped"},                            // line 1 part
        {{72, -18}, std::nullopt},                         // between a's line-0 box and the wrapped one's
        {{72, -28}, std::nullopt},  // left of the line-1 part, inside one box over both lines
        {{71, -8}, "wrapped"},
    };
    for (const auto& [point, expected] : clicks) {
        EXPECT_EQ(HyperlinkBoxes::Find(links, point), expected) << point.x << "," << point.y;
    }
}

engine::FontChain SystemFonts() {
    engine::Outcome<engine::FontChain> fonts = engine::FontChain::SystemDefault();
    if (!fonts.IsSuccess()) {
        throw engine::Exception("the test fonts are missing: " + fonts.GetError());
    }
    return std::move(fonts).TakeValue();
}

Vector2 CentreOf(const CharacterQuad& quad) {
    return (quad.min + quad.max) * 0.5f;
}

// A link that wraps in a centred label: its second line starts right of where its first line
// starts, and the word after the link sits on that second line inside the two lines' hull.
TEST(HyperlinkBoxesTest, WrappedLinkOfACentredLabelGetsOneBoxPerLine) {
    engine::FontChain fonts = SystemFonts();
    engine::GlyphAtlas atlas;
    engine::TextLayout layout(fonts, atlas);
    engine::TextSettings settings;
    settings.fontSize = 20;
    settings.alignment = engine::TextAnchor::UpperCenter;
    const float firstLineWidth = layout.Lay("go to the", settings, {0, 0, 10000, 100}).preferredWidth;

    HyperlinkMarkup::Output output = HyperlinkMarkup::Parse("<a href=shop>go to the shop</a> ok");
    const std::vector<CharacterQuad> quads =
        HyperlinkBoxes::QuadsOf(layout.Lay(output.text, settings, {0, -200, firstLineWidth + 4, 200}));
    ASSERT_EQ(quads.size(), output.text.size());  // one quad per code point of an ASCII text
    const size_t go = output.text.find("go");
    const size_t shop = output.text.find("shop");
    const size_t ok = output.text.rfind("ok");
    ASSERT_EQ(quads[go].line, 0);
    ASSERT_EQ(quads[shop].line, 1);
    ASSERT_EQ(quads[ok].line, 1);
    ASSERT_GT(quads[shop].min.x, quads[go].min.x);

    HyperlinkBoxes::Build(output.links, quads);
    ASSERT_EQ(output.links.size(), 1u);
    const std::vector<Rect>& boxes = output.links[0].boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_GE(boxes[0].YMin(), boxes[1].YMax() - 1);  // the first line's box lies above the second's
    EXPECT_EQ(HyperlinkBoxes::Find(output.links, CentreOf(quads[go])), "shop");
    EXPECT_EQ(HyperlinkBoxes::Find(output.links, CentreOf(quads[shop + 3])), "shop");
    EXPECT_EQ(HyperlinkBoxes::Find(output.links, CentreOf(quads[ok])), std::nullopt);
    const Rect hull =
        Rect::MinMax(glm::min(boxes[0].Min(), boxes[1].Min()), glm::max(boxes[0].Max(), boxes[1].Max()));
    EXPECT_TRUE(hull.Contains(CentreOf(quads[ok])));  // where one box over both lines would open the link
}

}  // namespace
