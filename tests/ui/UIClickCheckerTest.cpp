#include <gtest/gtest.h>

#include "platform/host/Input.h"
#include "platform/host/Screen.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GraphicRaycaster.h"
#include "support/TestWorld.h"
#include "ui/UIClickChecker.h"

namespace {

// A graphic over the whole canvas that counts the ray casts that reach it.
class CountingGraphic : public engine::Graphic {
public:
    bool Raycast(const engine::Vector2& screenPoint, const engine::Camera* eventCamera) const override {
        ++casts;
        return Graphic::Raycast(screenPoint, eventCamera);
    }
    mutable int casts = 0;
};

TEST(UIClickCheckerTest, CastsForANewSingleTouchOnly) {
    keel::test::TestWorld world;
    world->GetScreen().SetResolution(400, 300);
    engine::SceneObject& canvas = world->CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    engine::SceneObject& cover = world->CreateObject("Cover", &canvas);
    engine::RectTransform& rect = cover.AddRectTransform();
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 1});
    rect.SetSizeDelta({0, 0});
    auto& graphic = cover.AddComponent<CountingGraphic>();
    world.Frame();

    engine::Input& input = world->GetInput();
    input.BeginTouch(0, 50, 50);
    world.Frame();
    GameDll::UIClickChecker::Update();  // no event system: nothing to cast with
    EXPECT_EQ(graphic.casts, 0);
    input.EndTouch(0);
    world.Frame();

    world->CreateObject("EventSystem").AddComponent<engine::EventSystem>();
    // The event system casts in the frames too, so each count is taken after the frame.
    input.BeginTouch(1, 60, 60);
    world.Frame();
    int before = graphic.casts;
    GameDll::UIClickChecker::Update();
    EXPECT_EQ(graphic.casts, before + 1);  // one finger, down this frame

    world.Frame();
    before = graphic.casts;
    GameDll::UIClickChecker::Update();
    EXPECT_EQ(graphic.casts, before);  // the finger stays: no longer new

    input.BeginTouch(2, 70, 70);
    world.Frame();
    before = graphic.casts;
    GameDll::UIClickChecker::Update();
    EXPECT_EQ(graphic.casts, before);  // two fingers: not a single touch
}

}  // namespace
