#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"
#include "support/TestWorld.h"
#include "ui/RedDotController.h"
#include "ui/RedDotView.h"

namespace {

using keel::test::TestWorld;

struct Badge {
    RedDotView* view;
    engine::SceneObject* dot;
    engine::Text* label;
};

Badge MakeBadge(TestWorld& world, const std::string& key, bool withDot = true, bool withLabel = true) {
    engine::SceneObject& object = world->CreateObject("Badge");
    object.SetActive(false);
    auto& view = object.AddComponent<RedDotView>();
    view.nodeName = key;
    view.registerOnAwake = true;
    engine::SceneObject& dot = world->CreateObject("Dot", &object);
    auto& label = world->CreateObject("Count", &object).AddComponent<engine::Text>();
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
    EXPECT_EQ(noLabel.label->text, "");
}

TEST(RedDotViewTest, ClicksStepTheValueAndSaturate) {
    TestWorld world;
    const Badge badge = MakeBadge(world, "mail");
    RedDotController& controller = RedDotController::Instance();
    struct Case {
        int32_t before;
        int32_t button;
        int32_t after;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    for (const Case& c :
         {Case{0, RedDotView::LeftButton, 1}, Case{0, RedDotView::RightButton, -1}, Case{5, 2, 5},
          Case{kMax, RedDotView::LeftButton, kMax}, Case{kMin, RedDotView::RightButton, kMin}}) {
        controller.SetNodeValue("mail", c.before);
        badge.view->OnPointerClick(c.button);
        EXPECT_EQ(controller.GetNodeValue("mail"), c.after) << c.before << " button " << c.button;
        EXPECT_EQ(badge.label->text, std::to_string(c.after));
    }
}

TEST(RedDotViewTest, DestroyedViewHearsNothingMore) {
    TestWorld world;
    const Badge badge = MakeBadge(world, "quest");
    badge.view->Register();  // twice on the same node: both registrations go with the view
    engine::Text* label = badge.label;
    world->Destroy(*badge.view);
    world.Frame();

    label->text = "untouched";
    RedDotController::Instance().SetNodeValue("quest", 7);
    EXPECT_EQ(label->text, "untouched");
    EXPECT_EQ(RedDotController::Instance().Root().GetChild("quest")->ListenerCount(), 0u);
}

}  // namespace
