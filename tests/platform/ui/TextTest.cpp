/*
 * Follows a Text label from its string to pixels: which markup is dropped from the plain text, how
 * the layout answers to the fields and the rect, what a scene document sets, and when the mesh is
 * built again. Layout results are indexed by code point of the full string, tags included, with
 * four vertices for each. Most of the expected indices below come from counting characters that
 * way.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "UiTestScene.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIImage.h"
#include "support/GoldenImage.h"
#include "support/TestWorld.h"

namespace {

struct PlainCase {
    const char* name;
    const char* text;
    // What PlainText() must return for the text before it.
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
    // Reading the field gives back the markup as it was written; only PlainText() leaves it out.
    EXPECT_EQ(label.text, GetParam().text);
    EXPECT_EQ(label.PlainText(), GetParam().plain);
}

// A tag is dropped only if it is known and its value is well formed. Unknown names such as <int>,
// sizes that are empty or not a number, a colour of two digits and a bracket that is not closed
// all stay as visible text.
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
    // With the switch off even a well-formed tag is kept as text.
    label.supportRichText = false;
    label.text = "<size=16>x</size>";
    EXPECT_EQ(label.PlainText(), "<size=16>x</size>");
}

// The label's layout follows its fields and its rect transform, with the vertex index rule links
// use: "go <color=blue>" is 15 code points, so the link text starts at vertex 60.
TEST(TextTest, LaysOutInItsRectWithFourVerticesPerCodePoint) {
    keel::test::TestWorld world;
    engine::SceneObject& object = world->CreateObject("Label");
    engine::RectTransform& rect = object.AddRectTransform();
    rect.SetSizeDelta({400, 100});
    auto& label = object.AddComponent<engine::Text>();
    label.text = "go <color=blue>Shop</color> now";
    const engine::TextLayoutResult& layout = label.Layout();
    // The string is plain ASCII, so its byte size equals its code points: 31, or 124 vertices. The
    // tags are counted too, though they are not shown.
    ASSERT_EQ(layout.vertices.size(), 4 * label.text.size());
    // "go " is 3 code points and the tag 12, which puts the S at index 15 and its first vertex at
    // 4 * 15 = 60.
    EXPECT_EQ(layout.characters[15].character, U'S');
    EXPECT_EQ(layout.vertices[60].color, (engine::Color32{0, 0, 255, 255}));
    // The rect is 400 wide and its pivot is in the middle, so its left edge is at -200.
    EXPECT_GE(layout.characters[0].bottomLeft.x, -200.0f) << "inside the rect, pivot at its centre";
    const float oneLine = label.PreferredHeight();
    EXPECT_GT(oneLine, 0.0f);

    // Three quarters of the width the text asks for cannot hold it on one line, whatever the
    // font's measures are.
    rect.SetSizeDelta({label.PreferredWidth() * 0.75f, 100});
    EXPECT_EQ(label.Layout().lineCount, 2) << "a narrower rect wraps";
    EXPECT_FLOAT_EQ(label.PreferredHeight(), 2 * oneLine);
    label.horizontalOverflow = engine::HorizontalWrapMode::Overflow;
    EXPECT_EQ(label.Layout().lineCount, 1) << "a changed field lays out again";
}

// A label as a scene document gives it: its rect block and its fields, choices as integers.
TEST(TextTest, ReadFromASceneDocument) {
    keel::test::TestWorld world;
    const auto roots =
        engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(R"({"objects": [
      {"name": "Info", "rect": {"sizeDelta": [300, 40]}, "components": [{"type": "engine.Text", "fields": {
        "text": "正在下载<size=20>40%</size>", "fontSize": 18, "alignment": 4, "fontStyle": 1,
        "horizontalOverflow": 1, "verticalOverflow": 1, "lineSpacing": 1.5, "color": [1, 0, 0, 1]}}]}]})"));
    auto* label = roots.at(0)->GetComponent<engine::Text>();
    ASSERT_NE(label, nullptr);
    // The document gives alignment 4 and fontStyle 1 as bare numbers, so these checks tie the
    // numbers to the enumerators.
    EXPECT_EQ(label->alignment, engine::TextAnchor::MiddleCenter);
    EXPECT_EQ(label->fontStyle, engine::FontStyle::Bold);
    EXPECT_EQ(label->horizontalOverflow, engine::HorizontalWrapMode::Overflow);
    EXPECT_EQ(label->lineSpacing, 1.5f);
    const engine::TextLayoutResult& layout = label->Layout();
    // Four Chinese characters, 9 for the opening tag, 3 for "40%" and 7 for the closing tag make
    // 23 code points; the byte size would be larger.
    ASSERT_EQ(layout.vertices.size(), 4u * 23u);
    EXPECT_EQ(layout.vertices[0].color, (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(layout.characters[0].faceIndex, 1) << "Chinese from the CJK face";
    // Index 15 is the percent sign, the last visible character (4 + 9 + 2). In a centred line its
    // right edge and the left edge of character 0 lie equally far from the pivot, so they add up
    // to about 0.
    EXPECT_NEAR(layout.characters[0].bottomLeft.x + layout.characters[15].bottomRight.x, 0.0f, 2.0f)
        << "centred on the pivot";
}

// A label on a canvas: glyphs from the atlas, tinted, centred in its rect, drawn in the frame. The
// mesh is kept while nothing changes, and a field written directly lays the text out again.
TEST(TextTest, ALabelOnACanvasDrawsItsGlyphs) {
    keel::test::UiTestScene scene(240, 90);
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    engine::SceneObject& root = canvas.GetSceneObject();
    // Added before the label, so that it is drawn behind the text.
    scene.Add<engine::UIImage>(root, "Background", {0, 0, 240, 90}).SetColor({0.1f, 0.12f, 0.2f, 1});
    auto& label = scene.Add<engine::Text>(root, "Info", {10, 10, 220, 70});
    label.text = "<b>更新</b> Downloading <color=#ffd040>patch_12</color>，请稍候。";
    label.fontSize = 16;
    label.alignment = engine::TextAnchor::MiddleCenter;
    label.color = {0.92f, 0.92f, 0.95f, 1};
    scene.Frame();
    // The text is too long for the label's 220 units at this size and wraps once.
    EXPECT_EQ(label.Layout().lineCount, 2);
    EXPECT_TRUE(
        keel::test::GoldenImage::FromEnvironment().Check(scene.world().Framebuffer(), "ui_text_label"));

    // A second frame with nothing changed; the build count must still be 1 from the first.
    scene.Frame();
    EXPECT_EQ(label.MeshBuilds(), 1) << "an unchanged label keeps its mesh";
    // Assigning the field calls nothing on the label, so the change has to be noticed by the next
    // frame.
    label.text = "x";
    scene.Frame();
    EXPECT_EQ(label.MeshBuilds(), 2);
    // One character without markup gives one quad.
    EXPECT_EQ(label.UpdateMesh().VertexCount(), 4u);
}

// Enumerations read from a document may hold any number; none is used as an index.
TEST(TextTest, OutOfRangeEnumerationsLayOutAsTheFirstOrTheOther) {
    keel::test::TestWorld world;
    auto& label = world->CreateObject("Label").AddComponent<engine::Text>();
    // Too narrow for the text on one line and too low for several, so wrapping or truncating would
    // show in the counts below.
    label.GetRectTransform().SetSizeDelta({30, 10});
    // With the pivot in the corner the rect's left edge is at x = 0, where a line aligned to the
    // left has to start.
    label.GetRectTransform().SetPivot({0, 0});
    label.text = "aaaa bbbb cccc";
    label.alignment = static_cast<engine::TextAnchor>(42);
    // No expectation below looks at the style; the layout just has to cope with the number.
    label.fontStyle = static_cast<engine::FontStyle>(-7);
    label.horizontalOverflow = static_cast<engine::HorizontalWrapMode>(9);
    label.verticalOverflow = static_cast<engine::VerticalWrapMode>(-1);
    const engine::TextLayoutResult& layout = label.Layout();
    EXPECT_EQ(layout.lineCount, 1) << "not Wrap is Overflow";
    // All 14 characters keep their quads, 56 vertices, so nothing was cut off at the edge of the
    // rect.
    EXPECT_EQ(layout.vertices.size(), 4 * label.text.size()) << "not Truncate is Overflow";
    EXPECT_EQ(layout.characters[0].bottomLeft.x, 0.0f) << "an unknown anchor is upper left";
}

}  // namespace
