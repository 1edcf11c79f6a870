#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/ui/Text.h"
#include "support/TestWorld.h"

namespace {

struct PlainCase {
    const char* name;
    const char* text;
    const char* plain;
};

void PrintTo(const PlainCase& row, std::ostream* out) {
    *out << row.name;
}

class TextPlainTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(TextPlainTest, KeepsMarkupInTextAndDropsItFromPlainText) {
    keel::test::TestWorld world;
    auto& label = world->CreateObject("Label").AddComponent<engine::Text>();
    label.text = GetParam().text;
    EXPECT_EQ(label.text, GetParam().text);
    EXPECT_EQ(label.PlainText(), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextPlainTest,
    ::testing::Values(
        PlainCase{"ErrorDialog", "更新失败\n<size=16>bad file</size><size=16>  at Main</size>",
                  "更新失败\nbad file  at Main"},
        PlainCase{"BoldItalicColor", "<b>b</b> <i>i</i> <color=red>r</color> <color=#00ff00cc>g</color>",
                  "b i r g"},
        PlainCase{"ComparisonIsText", "a < b > c", "a < b > c"},
        PlainCase{"TemplateArgumentsAreText", "std::vector<int> at <lambda>", "std::vector<int> at <lambda>"},
        PlainCase{"MalformedTagsAreText", "<size=>x<size=1a>y<color=#12>z<color=>",
                  "<size=>x<size=1a>y<color=#12>z<color=>"},
        PlainCase{"UnclosedBracket", "<size=16", "<size=16"}),
    [](const ::testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

TEST(TextTest, WithoutRichTextMarkupIsPlainText) {
    keel::test::TestWorld world;
    auto& label = world->CreateObject("Label").AddComponent<engine::Text>();
    label.supportRichText = false;
    label.text = "<size=16>x</size>";
    EXPECT_EQ(label.PlainText(), "<size=16>x</size>");
}

}  // namespace
