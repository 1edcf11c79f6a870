#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/HyperlinkBoxes.h"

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

// A centred label of two lines: "ab cd" on line 0 from x 50, then "ef g" on line 1 from x 55, so
// the second line starts right of the first's link characters' left edge.
const std::vector<CharacterQuad> kCentred{
    Glyph(50, 0), Glyph(60, 0), Blank(70, 0), Glyph(70, 0), Glyph(80, 0),  // a b _ c d
    Glyph(55, 1), Glyph(65, 1), Blank(75, 1), Glyph(75, 1),                // e f _ g
};

struct BoxCase {
    const char* what;
    int32_t startIndex;
    int32_t endIndex;
    std::vector<Rect> boxes;
};

TEST(HyperlinkBoxesTest, OneBoxPerLineFromTheQuadsWithArea) {
    const std::vector<BoxCase> cases{
        {"wrapped link in a centred label", 3 * 4, 6 * 4 + 3, {Rect{70, -16, 20, 16}, Rect{55, -36, 20, 16}}},
        {"spaces add nothing", 1 * 4, 3 * 4 + 3, {Rect{60, -16, 20, 16}}},
        {"link running past the mesh", 7 * 4, 40 * 4 + 3, {Rect{75, -36, 10, 16}}},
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
        {{60, -28}, "wrapped"},                            // line 1 part
        {{72, -18}, std::nullopt},                         // between a's line-0 box and the wrapped one's
        {{85, -28}, std::nullopt},  // right of the wrapped line-1 box, inside one box over both lines
        {{71, -8}, "wrapped"},
    };
    for (const auto& [point, expected] : clicks) {
        EXPECT_EQ(HyperlinkBoxes::Find(links, point), expected) << point.x << "," << point.y;
    }
}

}  // namespace
