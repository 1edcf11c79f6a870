#include <gtest/gtest.h>

#include "platform/host/Input.h"
#include "support/TestWorld.h"
#include "ui/UIScreenClickListener.h"

namespace {

using keel::test::TestWorld;

struct IdleScreen {
    TestWorld world;
    KSN::UIScreenClickListener* listener;
    int calls = 0;

    IdleScreen() : listener(&world->CreateObject("Idle").AddComponent<KSN::UIScreenClickListener>()) {
        listener->OnLongTimeNoClickScreenCall = [this] { ++calls; };
    }

    // Whole seconds, one frame each, so the count adds up exactly.
    void Seconds(int seconds) { world.Frames(seconds, 1.0); }
};

TEST(UIScreenClickListenerTest, TouchRestartsTheCountAndIdlenessRepeatsTheCall) {
    IdleScreen screen;
    screen.Seconds(118);
    screen.world->GetInput().BeginTouch(0, 10, 10);
    screen.Seconds(1);  // 119 s: a finger is down
    screen.world->GetInput().EndTouch(0);
    screen.Seconds(119);  // the ended touch's frame resets it once more, then 118 s pass
    EXPECT_EQ(screen.calls, 0);
    screen.Seconds(2);
    EXPECT_EQ(screen.calls, 1);

    screen.Seconds(240);
    EXPECT_EQ(screen.calls, 3);
}

TEST(UIScreenClickListenerTest, MouseTimeScaleZeroAndAStoppedCheckLeaveTheCount) {
    IdleScreen screen;
    screen.world->GetInput().PressMouseButton(0);
    screen.Seconds(120);
    EXPECT_EQ(screen.calls, 1);  // the mouse is no touch

    screen.world->GetTime().SetTimeScale(0.0);
    screen.Seconds(300);
    EXPECT_EQ(screen.calls, 1);
    screen.world->GetTime().SetTimeScale(1.0);

    screen.listener->m_StartCheck = false;
    screen.Seconds(300);
    EXPECT_EQ(screen.calls, 1);
    screen.listener->m_StartCheck = true;
    screen.Seconds(120);
    EXPECT_EQ(screen.calls, 2);
}

}  // namespace
