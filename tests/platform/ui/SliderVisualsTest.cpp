/*
 * Checks both directions between a Slider's value and its picture. In the first test the value is
 * set and the anchors of the fill and the handle are read back; in the second a pointer presses
 * and drags on the bar, and the value follows from where the pointer is along the track.
 */
#include <gtest/gtest.h>

#include "UiTestScene.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneDocument.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Slider.h"

namespace {

using engine::Slider;
using engine::Vector2;

TEST(SliderVisualsTest, FillAndHandleFollowTheValueInEachDirection) {
    const struct {
        Slider::Direction direction;
        // Anchors expected at a value of 0.25. The reversed directions measure from the far end,
        // so their fill runs from 1 - 0.25 = 0.75 to 1. Of the handle only the coordinate along
        // the track is compared.
        Vector2 fillMin, fillMax, handle;
    } cases[] = {
        {Slider::Direction::LeftToRight, {0, 0}, {0.25f, 1}, {0.25f, 0}},
        {Slider::Direction::RightToLeft, {0.75f, 0}, {1, 1}, {0.75f, 0}},
        {Slider::Direction::BottomToTop, {0, 0}, {1, 0.25f}, {0, 0.25f}},
        {Slider::Direction::TopToBottom, {0, 0.75f}, {1, 1}, {0, 0.75f}},
    };
    keel::test::UiTestScene scene;
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    engine::SceneObject& bar = scene.Place(canvas.GetSceneObject(), "Bar", {0, 0, 200, 20});
    engine::SceneObject& fill = scene.Place(bar, "Fill", {0, 0, 0, 0});
    engine::SceneObject& handle = scene.Place(bar, "Handle", {0, 0, 10, 10});
    auto& slider = bar.AddComponent<Slider>();
    slider.fillRect = fill;
    slider.handleRect = handle;
    for (const auto& c : cases) {
        slider.direction = c.direction;
        // From the second case on the value is already 0.25 and only the direction has changed, so
        // SetValue() must place the visuals even when the number stays the same. They are read at
        // once, with no frame between.
        slider.SetValue(0.25f);
        const int direction = static_cast<int>(c.direction);
        EXPECT_EQ(fill.GetRectTransform()->AnchorMin(), c.fillMin) << direction;
        EXPECT_EQ(fill.GetRectTransform()->AnchorMax(), c.fillMax) << direction;
        const engine::RectTransform& handleRect = *handle.GetRectTransform();
        // Picks x for the horizontal directions and y for the vertical ones. The comparison relies
        // on LeftToRight and RightToLeft coming first in the enumeration.
        EXPECT_EQ(handleRect.AnchorMin()[c.direction <= Slider::Direction::RightToLeft ? 0 : 1],
                  c.handle[c.direction <= Slider::Direction::RightToLeft ? 0 : 1])
            << direction;
        // Equal anchors along the track pin the handle to one point, so it moves without being
        // stretched.
        EXPECT_EQ(handleRect.AnchorMin()[c.direction <= Slider::Direction::RightToLeft ? 0 : 1],
                  handleRect.AnchorMax()[c.direction <= Slider::Direction::RightToLeft ? 0 : 1]);
    }
}

TEST(SliderVisualsTest, APressAndADragSetTheValueOfThePointAlongTheTrack) {
    keel::test::UiTestScene scene;
    auto& events = scene.world().CreateObject("EventSystem").AddComponent<engine::EventSystem>();
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    // The Graphic gives the ray cast something to hit. The bar covers x from 100 to 300, and the
    // fill area below has the same size, so pointer positions convert directly.
    auto& background = scene.Add<engine::Graphic>(canvas.GetSceneObject(), "Bar", {100, 100, 200, 20});
    engine::SceneObject& bar = background.GetSceneObject();
    engine::SceneObject& area = scene.Place(bar, "FillArea", {0, 0, 200, 20});
    engine::SceneObject& fill = scene.Place(area, "Fill", {0, 0, 0, 0});
    auto& slider = bar.AddComponent<Slider>();
    slider.minValue = 0.0f;
    slider.maxValue = 10.0f;
    slider.fillRect = fill;
    // Lays the scene out before the first pointer event.
    scene.Frame();

    // (150 - 100) / 200 = 0.25 of the range 0 to 10, hence 2.5; the move to x = 250 gives 0.75 and
    // 7.5.
    events.PointerDown(1, {150, 110});
    EXPECT_FLOAT_EQ(slider.Value(), 2.5f);
    events.PointerMove(1, {250, 110});
    EXPECT_FLOAT_EQ(slider.Value(), 7.5f);
    // x = 400 is outside the bar, yet the drag still belongs to the slider, and the share of 1.5
    // is limited to 1.
    events.PointerMove(1, {400, 110});
    EXPECT_FLOAT_EQ(slider.Value(), 10.0f) << "beyond the end: the end";
    events.PointerUp(1, {400, 110});
    EXPECT_FLOAT_EQ(fill.GetRectTransform()->AnchorMax().x, 1.0f);
}

}  // namespace
