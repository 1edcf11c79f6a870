/*
 * Checks the small components and the event hub that call back into the game as frames pass. The
 * hub tests subscribe lambdas, raise events and destroy the hub, once from outside and once from
 * inside a raise. The frame tests put one component on an object, step a TestWorld by fixed times
 * and count the calls. Their expected counts depend on whether a limit is met by reaching it or
 * only by passing it, so the frame lengths are chosen to land exactly on or just beyond it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/BaseEvent.h"
#include "boot/DelayDestroy.h"
#include "boot/PreFrameReflush.h"
#include "boot/UIDelayDestroy.h"
#include "boot/UIUpdater.h"
#include "boot/Updater.h"
#include "platform/scene/Ref.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

TEST(BaseEventTest, RaisesInOrderAndForgetsSubscriptionsOnDestroy) {
    std::vector<std::string> calls;
    // Raising an event with no subscribers must do nothing.
    BaseEvent::GetInstance().OnPlatformMessageReceived.Invoke("login", "value");
    BaseEvent::GetInstance().OnPlatformMessageReceived.Add(
        [&calls](const std::string& cmd, const std::string& value) { calls.push_back("a:" + cmd + "=" + value); });
    BaseEvent::GetInstance().OnPlatformMessageReceived.Add(
        [&calls](const std::string& cmd, const std::string&) { calls.push_back("b:" + cmd); });
    BaseEvent::GetInstance().OnPlatformMessageReceived.Invoke("pay", "1");
    EXPECT_EQ(calls, (std::vector<std::string>{"a:pay=1", "b:pay"}));

    bool paused = false;
    BaseEvent::GetInstance().OnApplicationPause.Add([&paused](bool value) { paused = value; });
    // GetInstance after Destroy yields a hub without the old subscriptions. This also drops the
    // lambdas, which refer to locals of this test and must not be called once it has returned.
    BaseEvent::Destroy();
    BaseEvent::GetInstance().OnApplicationPause.Invoke(true);
    BaseEvent::GetInstance().OnPlatformMessageReceived.Invoke("pay", "2");
    EXPECT_FALSE(paused);
    EXPECT_EQ(calls.size(), 2u);
}

// A logic restart can come from inside a raise (a pause handler that restarts the game): the old
// game's later handlers of that raise must not run once the hub is gone.
TEST(BaseEventTest, AHubDestroyedByAHandlerCallsNoFurtherHandlerOfThatRaise) {
    std::vector<std::string> calls;
    BaseEvent::GetInstance().OnApplicationPause.Add([&calls](bool) { calls.push_back("first"); });
    BaseEvent::GetInstance().OnApplicationPause.Add([&calls](bool) {
        calls.push_back("destroying");
        BaseEvent::Destroy();
    });
    BaseEvent::GetInstance().OnApplicationPause.Add(
        [&calls](bool) { calls.push_back("after the teardown"); });
    BaseEvent::GetInstance().OnApplicationPause.Invoke(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "destroying"}));
    // Asking for the hub again after the raise gives one with no handlers left over.
    EXPECT_EQ(BaseEvent::GetInstance().OnApplicationPause.Count(), 0u);
}

TEST(FrameHooksTest, UpdaterAndPreFrameReflushCallTheirCallbacks) {
    TestWorld world;
    auto& object = world->CreateObject("hooks");
    auto& updater = object.AddComponent<GameDll::Updater>();
    auto& reflush = object.AddComponent<PreFrameReflush>();
    int updates = 0;
    int fixed = 0;
    int reflushes = 0;
    updater.onUpdate = [&updates] { ++updates; };
    updater.onFixedUpdate = [&fixed] { ++fixed; };
    world.Frames(2, 0.02);
    EXPECT_EQ(reflushes, 0);
    reflush.RegisterFrameCall([&reflushes] { ++reflushes; });
    EXPECT_TRUE(reflush.inited);
    world.Frames(3, 0.04);
    EXPECT_EQ(updates, 5);
    // The two frames of 0.02 s account for 1 fixed update and the three of 0.04 s for 6. Ordinary
    // updates follow the frame count instead: 2 + 3 = 5.
    EXPECT_EQ(fixed, 1 + 6);
    // The callback was registered after the first two frames, so it sees the last three, once
    // each.
    EXPECT_EQ(reflushes, 3);
}

TEST(FrameHooksTest, DelayDestroyDestroysInTheFrameTheSumReachesItsTime) {
    TestWorld world;
    auto& object = world->CreateObject("temporary");
    object.AddComponent<DelayDestroy>();
    // A Ref turns false once its object is destroyed, where a plain reference would dangle.
    engine::Ref<engine::SceneObject> ref(object);
    // Three frames make 0.75 s and the object lives. The fourth makes 1.0 s and it is gone within
    // that same frame, so reaching the time is enough.
    world.Frames(3, 0.25);
    EXPECT_TRUE(ref);
    world.Frame(0.25);
    EXPECT_FALSE(ref);
}

TEST(FrameHooksTest, UIUpdaterDropsTheExcessOfEachInterval) {
    TestWorld world;
    auto& updater = world->CreateObject("updater").AddComponent<KSN::UIUpdater>();
    // A total time of 0 switches finishing off, which leaves the interval as the only limit under
    // test.
    updater.m_TotalTime = 0.0f;
    std::vector<int> intervalFrames;
    int frames = 0;
    int finishes = 0;
    updater.m_FrameCall = [&frames] { ++frames; };
    // The + 1 counts the current frame, on the footing that m_FrameCall has not yet run for it.
    updater.m_IntervalCall = [&] { intervalFrames.push_back(frames + 1); };
    updater.m_FinishCall = [&finishes] { ++finishes; };
    world.Frames(7, 0.4);
    // Each interval takes three frames of 0.4 s, 1.2 s in all, because the count starts again from
    // zero and carries no remainder over.
    EXPECT_EQ(intervalFrames, (std::vector<int>{3, 6}));
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(finishes, 0) << "a total time of 0 never finishes";
}

TEST(FrameHooksTest, UIUpdaterFinishesOnceAndRestarts) {
    TestWorld world;
    auto& updater = world->CreateObject("updater").AddComponent<KSN::UIUpdater>();
    int frames = 0;
    int finishes = 0;
    updater.m_FrameCall = [&frames] { ++frames; };
    updater.m_FinishCall = [&finishes] { ++finishes; };
    // The fourth frame, at 1.0 s, still makes a frame call. The fifth, at 1.25 s, finishes, and
    // the sixth does nothing.
    world.Frames(6, 0.25);
    EXPECT_EQ(frames, 4) << "the frame passing the total time only finishes";
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(updater.m_IsFinish);
    // Restarting sets the time back as well, since the next frame makes a frame call again instead
    // of finishing.
    updater.StartUpdater();
    world.Frame(0.25);
    EXPECT_EQ(frames, 5);
}

TEST(FrameHooksTest, UIDelayDestroyCallsBackAfterItsDelayUntilOpenedAgain) {
    TestWorld world;
    auto& view = world->CreateObject("view").AddComponent<UIDelayDestroy>();
    int closed = 0;
    view.m_ClosedCall = [&closed] { ++closed; };
    view.m_StartClosing = true;
    world.Frame(0.5);
    EXPECT_FALSE(view.m_StartClosing) << "the first frame resets the closing state";

    view.CloseUI();
    // Four frames of 0.5 s make exactly 2.0 s, which is not yet enough. The fifth and sixth frames
    // each call back, as closing does not end with the first call.
    world.Frames(4, 0.5);
    EXPECT_EQ(closed, 0) << "2.0 s is not more than the delay";
    world.Frame(0.5);
    world.Frame(0.5);
    EXPECT_EQ(closed, 2) << "the callback repeats while closing";

    view.OpenUI();
    world.Frame(0.5);
    // Opening cancels the time gathered so far, and closing twice in a row neither shortens the
    // delay nor doubles the callback: it again takes a fifth frame to get one more call.
    view.CloseUI();
    view.OpenUI();
    view.CloseUI();
    view.CloseUI();
    world.Frames(4, 0.5);
    EXPECT_EQ(closed, 2);
    world.Frame(0.5);
    EXPECT_EQ(closed, 3);
}

}  // namespace
