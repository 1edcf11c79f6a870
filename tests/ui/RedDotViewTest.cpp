/*
 * Checks the view that binds a badge to a counter node: it shows a dot while the value is above
 * zero, writes the value into a label, and steps the value when clicked. Badges are built in a
 * test world, then values go through the shared controller, whose listeners update the views at
 * once, without a frame or an Update. A helper builds each badge inactive and activates it last,
 * because activation triggers the registration. The final test draws three badges and compares
 * them with a stored image.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/Rasteriser.h"
#include "platform/scene/SceneObject.h"
#include "platform/text/TextPainter.h"
#include "platform/ui/ZephText.h"
#include "support/GoldenImage.h"
#include "support/TestWorld.h"
#include "ui/RedDotController.h"
#include "ui/RedDotView.h"

namespace {

using keel::test::TestWorld;

// Plain pointers to things the world owns; they are good only while the world, and the component
// itself, exist.
struct Badge {
    RedDotView* view;
    engine::SceneObject* dot;
    engine::ZephText* label;
};

Badge MakeBadge(TestWorld& world, const std::string& key, bool withDot = true, bool withLabel = true) {
    engine::SceneObject& object = world->CreateObject("Badge");
    // Inactive while it is set up, so that Awake does not run before the key, dot and label are in
    // place.
    object.SetActive(false);
    auto& view = object.AddComponent<RedDotView>();
    view.nodeName = key;
    view.registerOnAwake = true;
    engine::SceneObject& dot = world->CreateObject("Dot", &object);
    auto& label = world->CreateObject("Count", &object).AddComponent<engine::ZephText>();
    // The dot and label objects are created in either case and returned, so a test can check that
    // an unwired one was left alone.
    if (withDot) {
        view.graphic = dot;
    }
    if (withLabel) {
        view.zephtxtCount = label;
    }
    object.SetActive(true);  // Awake registers
    return {&view, &dot, &label};
}

TEST(RedDotViewTest, ShowsTheDotAboveZeroAndTheValueInItsLabel) {
    TestWorld world;
    const Badge badge = MakeBadge(world, "bag");
    RedDotController& controller = RedDotController::Instance();
    // Starts with 3 on purpose: a new leaf is already 0, and setting it to 0 would notify nobody.
    // Each later value differs from the one before, so the view hears them all.
    for (const int32_t value : {3, 0, -1, std::numeric_limits<int32_t>::min()}) {
        controller.SetNodeValue("bag", value);
        EXPECT_EQ(badge.dot->ActiveSelf(), value > 0) << value;
        EXPECT_EQ(badge.label->text, std::to_string(value));
    }
}

TEST(RedDotViewTest, ViewWithoutDotOrLabelUpdatesWhatItHas) {
    TestWorld world;
    const Badge noDot = MakeBadge(world, "a", false, true);
    const Badge noLabel = MakeBadge(world, "b", true, false);
    RedDotController::Instance().SetNodeValue("a", 2);
    RedDotController::Instance().SetNodeValue("b", 2);
    EXPECT_EQ(noDot.label->text, "2");
    EXPECT_TRUE(noLabel.dot->ActiveSelf());
    // The label was never given to the view, so its text stays as created.
    EXPECT_EQ(noLabel.label->text, "");
}

TEST(RedDotViewTest, ClicksStepTheValueAndSaturate) {
    TestWorld world;
    const Badge badge = MakeBadge(world, "mail");
    RedDotController& controller = RedDotController::Instance();
    using Button = engine::PointerEventData::InputButton;
    struct Case {
        int32_t before;
        Button button;
        int32_t after;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    // A left click adds one, a right click takes one away, and the middle button does nothing. At
    // either end of the range the step is dropped, so the value does not wrap round to the other
    // sign.
    for (const Case& c : {Case{0, Button::Left, 1}, Case{0, Button::Right, -1}, Case{5, Button::Middle, 5},
                          Case{kMax, Button::Left, kMax}, Case{kMin, Button::Right, kMin}}) {
        controller.SetNodeValue("mail", c.before);
        engine::PointerEventData click;
        click.button = c.button;
        badge.view->OnPointerClick(click);
        EXPECT_EQ(controller.GetNodeValue("mail"), c.after) << c.before << " button " << int(c.button);
        // The click changes the node, and the label follows through the view's listener.
        EXPECT_EQ(badge.label->text, std::to_string(c.after));
    }
}

TEST(RedDotViewTest, DestroyedViewHearsNothingMore) {
    TestWorld world;
    const Badge badge = MakeBadge(world, "quest");
    badge.view->Register();  // twice on the same node: both registrations go with the view
    // The label sits on a child object, so it outlives the view and can still be read.
    engine::ZephText* label = badge.label;
    // Destroys the component alone, not the badge object; the frame after it lets the destruction
    // take effect.
    world->Destroy(*badge.view);
    world.Frame();

    // A marker text: a listener left behind would overwrite it with "7".
    label->text = "untouched";
    RedDotController::Instance().SetNodeValue("quest", 7);
    EXPECT_EQ(label->text, "untouched");
    EXPECT_EQ(RedDotController::Instance().Root().GetChild("quest")->ListenerCount(), 0u);
}

// Gives the corners clockwise from the top left in image coordinates, where y grows downwards,
// with texture coordinates to match.
std::array<engine::RasterVertex, 4> Box(float left, float top, float right, float bottom,
                                        engine::Color32 color) {
    return {engine::RasterVertex{{left, top}, color, {0, 0}},
            engine::RasterVertex{{right, top}, color, {1, 0}},
            engine::RasterVertex{{right, bottom}, color, {1, 1}},
            engine::RasterVertex{{left, bottom}, color, {0, 1}}};
}

// Three buttons with badges on the values 0, 3 and -1: only 3 shows its dot.
TEST(RedDotViewTest, BadgesOfZeroThreeAndMinusOneDrawAsTheirGolden) {
    TestWorld world;
    const std::vector<std::pair<const char*, int32_t>> nodes{
        {"tabs.none", 0}, {"tabs.three", 3}, {"tabs.less", -1}};
    // Three columns, each 80 wide. The second starts at 80, so its button spans x 88 to 152 and
    // its dot 140 to 156.
    engine::Image image(240, 60, {30, 30, 40, 255});
    engine::Rasteriser rasteriser(image);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Badge badge = MakeBadge(world, nodes[i].first);
        // A screen's badge starts with its dot hidden: registering on a leaf at 0 tells the view
        // nothing, so the badge of 0 keeps that start (and an empty count).
        badge.dot->SetActive(false);
        RedDotController::Instance().SetNodeValue(nodes[i].first, nodes[i].second);
        const float left = 80.0f * static_cast<float>(i);
        rasteriser.DrawQuad(Box(left + 8, 12, left + 72, 52, {90, 90, 110, 255}));
        // The dot is drawn here by hand from its active state, so the picture shows what the view
        // decided.
        if (badge.dot->ActiveSelf()) {
            rasteriser.DrawQuad(Box(left + 60, 4, left + 76, 20, {230, 40, 40, 255}));
        }
        badge.label->fontSize = 20;
        badge.label->alignment = static_cast<int32_t>(engine::TextAnchor::MiddleCenter);
        // This rect has y pointing up: 8 to 48 in a height of 60 flips to image rows 12 to 52,
        // exactly the button drawn above.
        badge.label->SetRect({left + 8, 8, 64, 40});
        // No frame runs in this test, so the mesh is built explicitly after the text, size and
        // rect are set and before it is drawn.
        badge.label->ForceMeshUpdate();
        badge.label->Draw(rasteriser, engine::TextPainter::FlipToImage(60));
    }
    rasteriser.Flush();
    EXPECT_TRUE(keel::test::GoldenImage::FromEnvironment().Check(image, "red_dot_badges"));
}

}  // namespace
