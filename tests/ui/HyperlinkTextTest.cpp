/*
 * Checks the link label as a whole: assigned text is parsed and laid out, links get boxes in local
 * coordinates, and a click inside a box reports the link's target to listeners and to the log. The
 * fixture places the label so that local and screen points coincide, which lets tests aim clicks
 * straight at the boxes. Several tests first measure a piece of text and then shrink the rect
 * around it, so that line breaks fall in a known place whatever the font's metrics are. The last
 * one compares a drawing with a stored image.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/raster/Rasteriser.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextPainter.h"
#include "support/GoldenImage.h"
#include "support/TestWorld.h"
#include "ui/HyperlinkText.h"

namespace {

using engine::Rect;
using engine::Vector2;
using keel::test::LogLines;
using testing::ElementsAre;
using testing::IsEmpty;

// A root label whose rect runs from (0, 0) to (width, height): local points are screen points.
struct LinkLabel {
    // Declared first and so destroyed last; label points at a component that lives in this world.
    keel::test::TestWorld world;
    HyperlinkText* label;
    std::vector<std::string> clicked;

    LinkLabel(float width, float height) {
        engine::SceneObject& object = world->CreateObject("Label");
        engine::RectTransform& rect = object.AddRectTransform();
        // Zero anchors, pivot and position put the rect's lower left corner at the screen origin,
        // which the click tests rely on.
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({0, 0});
        rect.SetSizeDelta({width, height});
        label = &object.AddComponent<HyperlinkText>();
        label->fontSize = 20;
        label->alignment = engine::TextAnchor::UpperCenter;
        // The listener captures this, so a LinkLabel must stay where it was built.
        label->onHrefClick().Add([this](const std::string& target) { clicked.push_back(target); });
    }

    // Calls the handler directly, with no event system or hit test on the rect in between, so
    // points outside the label can be tried too.
    void Click(Vector2 screen) {
        engine::PointerEventData data;
        data.position = screen;
        label->OnPointerClick(data);
    }
};

TEST(HyperlinkTextTest, DrawsLinksBlueAndFollowsItsText) {
    LinkLabel scene(400, 100);
    scene.label->text = "go <a href=shop>Shop</a> now";
    EXPECT_EQ(scene.label->OutputText(), "go <color=blue>Shop</color> now");
    EXPECT_EQ(scene.label->GetHyperlinkInfo(), "go <a href=shop>Shop</a> now");
    ASSERT_EQ(scene.label->HrefInfos().size(), 1u);
    EXPECT_EQ(scene.label->HrefInfos()[0].startIndex, 60);
    EXPECT_EQ(scene.label->HrefInfos()[0].endIndex, 75);
    // Four glyphs on one line merge into a single box.
    EXPECT_THAT(scene.label->HrefInfos()[0].boxes, testing::SizeIs(1));

    // New text must replace the parsed links as well, or clicks would still find the old ones.
    scene.label->text = "no links";
    EXPECT_THAT(scene.label->HrefInfos(), IsEmpty());
    EXPECT_EQ(scene.label->text, "no links");
}

TEST(HyperlinkTextTest, WrappedLinkIsClickedOnEitherLineAndNowhereElse) {
    LinkLabel scene(1000, 200);
    scene.label->text = "go to the";
    const float firstLine = scene.label->PreferredWidth();
    // A little wider than "go to the", so the line breaks before "shop" and the link spans two
    // lines.
    scene.label->GetSceneObject().GetRectTransform()->SetSizeDelta({firstLine + 4, 200});
    scene.label->text = "<a href=shop>go to the shop</a> ok";

    // Taken as a copy, so the points stay fixed while clicks are handled.
    const std::vector<Rect> boxes = scene.label->HrefInfos().at(0).boxes;
    ASSERT_EQ(boxes.size(), 2u);
    scene.Click(boxes[0].Center());
    scene.Click(boxes[1].Center());
    EXPECT_THAT(scene.clicked, ElementsAre("shop", "shop"));
    // Makes sure the next point lies right of the first line's left edge; one box spanning both
    // lines would then wrongly catch it.
    ASSERT_LT(boxes[0].x, boxes[1].x - 2);
    scene.Click({boxes[1].x - 2, boxes[1].Center().y});       // the second line, left of the link
    scene.Click({boxes[0].Center().x, boxes[0].YMax() + 5});  // above the text
    EXPECT_THAT(scene.clicked, ElementsAre("shop", "shop"));
    EXPECT_THAT(LogLines(scene.world.log(), "超链接信息：shop"), testing::SizeIs(2));
}

TEST(HyperlinkTextTest, LinkOnATruncatedLineHasNoBox) {
    LinkLabel scene(1000, 200);
    scene.label->text = "first line";
    const float firstLine = scene.label->PreferredWidth();
    // Wide enough for "first line" and, at font size 20, tall enough for one line, so "away" wraps
    // onto a line that is cut off.
    scene.label->GetSceneObject().GetRectTransform()->SetSizeDelta({firstLine + 4, 26});
    scene.label->text = "first line <a href=cut>away</a>";

    ASSERT_EQ(scene.label->HrefInfos().size(), 1u);
    EXPECT_THAT(scene.label->HrefInfos()[0].boxes, IsEmpty());
    // The middle of the line that is still drawn, which holds no link.
    scene.Click({firstLine / 2, 13});
    EXPECT_THAT(scene.clicked, IsEmpty());
}

TEST(HyperlinkTextTest, DisabledLabelLogsNoClick) {
    LinkLabel scene(400, 100);
    scene.label->text = "<a href=x>link</a>";
    const Vector2 inside = scene.label->HrefInfos().at(0).boxes.at(0).Center();
    scene.label->SetEnabled(false);
    scene.Click(inside);
    scene.label->SetEnabled(true);
    scene.Click(inside);
    // The listener hears both clicks, but the log gains a line just for the one made while the
    // label was enabled.
    EXPECT_THAT(scene.clicked, ElementsAre("x", "x"));
    EXPECT_THAT(LogLines(scene.world.log(), "超链接信息：x"), testing::SizeIs(1));
}

// The wrapped link of a centred label drawn with its boxes laid over it in translucent green.
TEST(HyperlinkTextTest, WrappedLinkWithItsBoxesDrawsAsItsGolden) {
    LinkLabel scene(1000, 90);
    scene.label->color = {1, 1, 1, 1};
    scene.label->text = "Visit the grand";
    const float width = scene.label->PreferredWidth() + 4;
    scene.label->GetSceneObject().GetRectTransform()->SetSizeDelta({width, 90});
    scene.label->text = "Visit the <a href=bazaar>grand bazaar shop</a> today";
    // Copied before the text is swapped below, since the swapped text has no links and would leave
    // none to draw.
    const std::vector<Rect> boxes = scene.label->HrefInfos().at(0).boxes;
    ASSERT_EQ(boxes.size(), 2u);

    const std::string tagged = scene.label->text;
    scene.label->text = scene.label->OutputText();  // what the label draws
    const auto imageWidth = static_cast<int32_t>(width);
    engine::Image image(imageWidth, 90, {20, 20, 30, 255});
    engine::Rasteriser rasteriser(image);
    // Label space has y pointing up and the image has y pointing down; the height of 90 must match
    // the image and the rect.
    const engine::Matrix4x4 toImage = engine::TextPainter::FlipToImage(90);
    engine::TextPainter::Draw(rasteriser, scene.label->Layout(), engine::FontRegistry::Instance().Atlas(),
                              toImage);
    const engine::Color32 overlay{60, 220, 90, 90};
    for (const Rect& box : boxes) {
        // The same flip by hand: a box from y 60 to 80 covers image rows 10 to 30.
        const float top = 90 - box.YMax();
        const float bottom = 90 - box.YMin();
        rasteriser.DrawQuad({engine::RasterVertex{{box.XMin(), top}, overlay, {0, 0}},
                             engine::RasterVertex{{box.XMax(), top}, overlay, {1, 0}},
                             engine::RasterVertex{{box.XMax(), bottom}, overlay, {1, 1}},
                             engine::RasterVertex{{box.XMin(), bottom}, overlay, {0, 1}}});
    }
    // Drawing must be flushed before the image is compared.
    rasteriser.Flush();
    scene.label->text = tagged;
    EXPECT_TRUE(keel::test::GoldenImage::FromEnvironment().Check(image, "hyperlink_wrapped_boxes"));
}

}  // namespace
