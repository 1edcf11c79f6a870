/*
 * Checks the parse that turns link tags into coloured text plus a list of links, each with a name
 * and a range of vertex indices into the drawn text. Most tests compare the output text and the
 * links, reduced to plain values, with literal expectations. The others cover targets that are
 * refused, markup inside link text, and inputs large enough to expose a parse whose time is not
 * linear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Text.h"
#include "support/TestWorld.h"
#include "ui/HyperlinkMarkup.h"

namespace {

struct Link {
    int32_t start;
    int32_t end;
    std::string name;
    bool operator==(const Link&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints
// name@start..end and not raw bytes.
void PrintTo(const Link& link, std::ostream* out) {
    *out << link.name << "@" << link.start << ".." << link.end;
}

// Drops the boxes, which these tests do not compare, so that links can be checked as plain values.
std::vector<Link> Links(const HyperlinkMarkup::Output& output) {
    std::vector<Link> links;
    for (const HyperlinkInfo& info : output.links) {
        links.push_back({info.startIndex, info.endIndex, info.name});
    }
    return links;
}

struct MarkupCase {
    const char* what;
    std::string text;
    std::string drawn;
    std::vector<Link> links;
};

TEST(HyperlinkMarkupTest, TagsBecomeColouredTextWithVertexIndicesOfCodePoints) {
    // Indices count four vertices per code point of the drawn text, tags included. In the first
    // case "go <color=blue>" is 15 code points, so the link starts at 15 * 4 = 60, and the last
    // vertex of "p", code point 18, is 18 * 4 + 3 = 75. An empty link ends just before it starts:
    // 48 and 47.
    const std::vector<MarkupCase> cases{
        {"one link", "go <a href=shop>Shop</a> now", "go <color=blue>Shop</color> now", {{60, 75, "shop"}}},
        {"two links in order",
         "<a href=a>x</a>, <a href=b>yz</a>",
         "<color=blue>x</color>, <color=blue>yz</color>",
         {{48, 51, "a"}, {140, 147, "b"}}},
        {"no tags", "plain <b>text</b>", "plain <b>text</b>", {}},
        {"chinese before the link",
         "去<a href=shop>商店</a>",
         "去<color=blue>商店</color>",
         {{52, 59, "shop"}}},
        {"ill-formed byte repaired first",
         "\xff<a href=x>y</a>",
         "\uFFFD<color=blue>y</color>",
         {{52, 55, "x"}}},
        {"quotes stay in the target", "<a href=\"q\">y</a>", "<color=blue>y</color>", {{48, 51, "\"q\""}}},
        {"link text across a line break", "<a href=x>a\nb</a>", "<color=blue>a\nb</color>", {{48, 59, "x"}}},
        {"shortest link text", "<a href=x>a</a>b</a>", "<color=blue>a</color>b</a>", {{48, 51, "x"}}},
        {"empty link text", "<a href=x></a>", "<color=blue></color>", {{48, 47, "x"}}},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.what);
        const HyperlinkMarkup::Output output = HyperlinkMarkup::Parse(c.text);
        EXPECT_EQ(output.text, c.drawn);
        EXPECT_EQ(Links(output), c.links);
    }
}

TEST(HyperlinkMarkupTest, TargetWithWhiteSpaceIsNotALink) {
    // The last four are multi-byte in UTF-8, so a test of single bytes for ASCII spaces would miss
    // them.
    for (const std::string space : {" ", "\t", "\n", "\v", "\u0085", "\u00A0", "\u3000", "\u2028"}) {
        const std::string text = "<a href=sh" + space + "op>x</a>";
        const HyperlinkMarkup::Output output = HyperlinkMarkup::Parse(text);
        EXPECT_EQ(output.text, text);
        EXPECT_THAT(output.links, testing::IsEmpty()) << testing::PrintToString(space);
    }
}

TEST(HyperlinkMarkupTest, MarkupInLinkTextOpensNoTag) {
    keel::test::TestWorld world;
    const HyperlinkMarkup::Output output = HyperlinkMarkup::Parse("<a href=x></color><size=99999>big</a>!");
    // A word joiner after each "<" keeps the link text from closing the colour early or opening a
    // size tag. The 25 characters start at code point 12, so the last vertex is 36 * 4 + 3 = 147.
    EXPECT_EQ(output.text, "<color=blue><\u2060/color><\u2060size=99999>big</color>!");
    // The joiners are drawn characters too: 23 code points of link text and 2 joiners.
    EXPECT_EQ(Links(output), (std::vector<Link>{{48, 147, "x"}}));

    auto& label = world->CreateObject("Label").AddComponent<engine::Text>();
    label.text = output.text;
    // The label strips just the colour pair added by the parse and shows the broken-up tags as
    // text.
    EXPECT_EQ(label.PlainText(), "<\u2060/color><\u2060size=99999>big!");
}

// Appends whole pieces until the size is reached, so the result may run past it by less than one
// piece and never ends inside a tag.
std::string Repeat(std::string_view piece, size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text.append(piece);
    }
    return text;
}

// Each text is a megabyte of opening tags that a backtracking parse rescans to the end of the text
// from every one of them: some 10^11 steps, far beyond the test's time-out, where a linear parse
// takes milliseconds. No clock is read; the time-out is the bound.
TEST(HyperlinkMarkupTest, HostileMegabyteParsesInLinearTime) {
    constexpr size_t kMegabyte = 1 << 20;
    const std::string unclosed = Repeat("<a href=x>yy", kMegabyte);
    EXPECT_EQ(HyperlinkMarkup::Parse(unclosed).text, unclosed);

    const HyperlinkMarkup::Output closedOnce = HyperlinkMarkup::Parse(unclosed + "</a>");
    ASSERT_EQ(closedOnce.links.size(), 1u);
    EXPECT_EQ(closedOnce.links[0].name, "x");

    const std::string dense = Repeat("<a href=x>y</a>", kMegabyte);
    const HyperlinkMarkup::Output links = HyperlinkMarkup::Parse(dense);
    ASSERT_EQ(links.links.size(), dense.size() / 15);
    // Each 15-byte link is drawn as 21 code points, with its text 12 in. The second link, for
    // example, starts at (21 + 12) * 4 = 132.
    EXPECT_EQ(links.links.back().startIndex, int32_t((links.links.size() - 1) * 21 + 12) * 4);

    // Targets here either contain the space of a following opener or, for the last opener, are
    // empty; neither makes a link.
    const std::string openers = Repeat("<a href=", kMegabyte);
    EXPECT_THAT(HyperlinkMarkup::Parse(openers + ">x</a>").links, testing::IsEmpty());
}

}  // namespace
