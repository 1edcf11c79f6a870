/*
 * Runs coroutines on a component and steps the world frame by frame to pin down when each kind of
 * wait ends. Starting a routine runs it up to its first wait, and later steps happen inside Frame,
 * so the tests count frames and compare recorded events. The coroutines report through references
 * to the test's own variables. Other cases cover nesting, errors passing from child to awaiter,
 * stopping through handles or object state, and waiting for background tasks.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Task.h"
#include "platform/scene/Awaitables.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

struct Host : engine::Component {};

class RoutineTest : public ::testing::Test {
protected:
    RoutineTest() : host(world->CreateObject("host").AddComponent<Host>()) {}

    // The host is created in this world during construction, so the world has to be declared
    // first.
    TestWorld world;
    Host& host;
    std::vector<std::string> events;
};

// A coroutine keeps a reference parameter as a reference and copies nothing, so the vector must
// live until the routine has taken its last step.
engine::Routine Steps(std::vector<std::string>& events) {
    events.push_back("first");
    co_await engine::NextFrame();
    events.push_back("second");
    co_await engine::NextFrame();
    events.push_back("third");
}

TEST_F(RoutineTest, RunsToItsFirstWaitAtOnceThenOneStepPerFrame) {
    const engine::RoutineHandle handle = host.StartRoutine(Steps(events));
    EXPECT_EQ(events, (std::vector<std::string>{"first"}));
    EXPECT_TRUE(world->Routines().IsRunning(handle));
    world.Frame();
    EXPECT_EQ(events.size(), 2u);
    world.Frame();
    EXPECT_EQ(events.size(), 3u);
    // The routine ends in the same frame as its last step; no further frame is needed to clear it
    // away.
    EXPECT_FALSE(world->Routines().IsRunning(handle));
    EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

engine::Routine FrameEnds(std::vector<std::string>& events, int count) {
    for (int i = 0; i < count; ++i) {
        co_await engine::EndOfFrame();
        events.push_back("end " + std::to_string(i));
    }
}

engine::Routine NextFrameThenItsEnd(std::vector<std::string>& events) {
    co_await engine::NextFrame();
    events.push_back("next");
    co_await engine::EndOfFrame();
    events.push_back("next's end");
}

TEST_F(RoutineTest, EndOfFrameWaitsEndInTheFrameTheyAreReachedIn) {
    host.StartRoutine(FrameEnds(events, 2));
    world.Frame();
    world.Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"end 0", "end 1"}))
        << "a wait registered between frames ends in the next, one registered at the end of a frame at the next's";

    host.StartRoutine(NextFrameThenItsEnd(events));
    world.Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"end 0", "end 1", "next", "next's end"}))
        << "a wait registered earlier in the frame ends at its own end";
    // One frame more shows that nothing is resumed twice and that the finished routines have been
    // dropped.
    world.Frame();
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

engine::Routine Grandchild(std::vector<std::string>& events) {
    events.push_back("grandchild.begin");
    co_await engine::NextFrame();
    events.push_back("grandchild.end");
}

engine::Routine Child(std::vector<std::string>& events) {
    events.push_back("child.begin");
    // Awaiting a routine starts it at once, without waiting for a frame, so all three "begin"
    // entries appear within StartRoutine.
    co_await Grandchild(events);
    events.push_back("child.end");
}

engine::Routine Parent(std::vector<std::string>& events) {
    events.push_back("parent.begin");
    co_await Child(events);
    events.push_back("parent.end");
}

TEST_F(RoutineTest, NestedRoutinesRunToTheirEndBeforeTheAwaiterResumes) {
    host.StartRoutine(Parent(events));
    EXPECT_EQ(events, (std::vector<std::string>{"parent.begin", "child.begin", "grandchild.begin"}));
    // One frame is enough for all three ends: when a child finishes, its awaiter continues in that
    // same frame.
    world.Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"parent.begin", "child.begin", "grandchild.begin", "grandchild.end",
                                                "child.end", "parent.end"}));
}

engine::Routine Thrower() {
    // The wait makes the error arise while a frame is running and not inside StartRoutine.
    co_await engine::NextFrame();
    throw std::runtime_error("deep failure");
}

engine::Routine Rethrows(std::vector<std::string>& events) {
    co_await Thrower();
    events.push_back("never");
}

TEST_F(RoutineTest, AnUncaughtErrorAtTheTopReachesTheEngineLog) {
    host.StartRoutine(Rethrows(events));
    world.Frame();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(world.log().Contains("deep failure"));
    EXPECT_EQ(world.log().Count(engine::LogType::Exception), 1u);
    EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

engine::Routine CatchesChild(std::string& caught) {
    try {
        co_await Thrower();
    } catch (const std::runtime_error& error) {
        caught = error.what();
    }
    // C++ forbids co_await inside a catch handler, so the second wait has to follow the try block.
    // It shows that the routine can go on waiting normally after a caught error.
    co_await engine::NextFrame();
    caught += " handled";
}

TEST_F(RoutineTest, TheAwaiterCanCatchItsChildsError) {
    std::string caught;
    host.StartRoutine(CatchesChild(caught));
    world.Frames(2);
    EXPECT_EQ(caught, "deep failure handled");
}

engine::Routine Forever(int& steps) {
    for (;;) {
        // Counts before waiting, so the total is one for the start plus one for each frame in
        // which the routine was resumed.
        ++steps;
        co_await engine::NextFrame();
    }
}

TEST_F(RoutineTest, StopsWithItsObjectOnDeactivationAndDestruction) {
    int steps = 0;
    host.StartRoutine(Forever(steps));
    world.Frame();
    host.GetSceneObject().SetActive(false);
    // Reactivating at once, with no frame between, must not revive the routine: steps stays at 2,
    // one from the start and one from the frame.
    host.GetSceneObject().SetActive(true);
    world.Frames(3);
    EXPECT_EQ(steps, 2) << "deactivation stopped it for good";

    host.StartRoutine(Forever(steps));
    // The start above has already raised steps to 3, so the next frame must add nothing.
    world->Destroy(host.GetSceneObject());
    world.Frame();
    EXPECT_EQ(world->Routines().RunningCount(), 0u);
    EXPECT_EQ(steps, 3) << "a routine of an object being destroyed does not resume";
}

TEST_F(RoutineTest, StopRoutineEndsOneRoutineAndASecondStopDoesNothing) {
    int stopped = 0;
    int kept = 0;
    const auto handle = host.StartRoutine(Forever(stopped));
    host.StartRoutine(Forever(kept));
    host.StopRoutine(handle);
    // The handle now refers to a stopped routine; using it again must not touch the other one,
    // which reaches 1 + 2 = 3.
    host.StopRoutine(handle);
    world.Frames(2);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(kept, 3);
    host.StopAllRoutines();
    world.Frame();
    EXPECT_EQ(kept, 3);
}

engine::Routine DeactivatesItsOwnObject(engine::SceneObject& object, int& after) {
    co_await engine::NextFrame();
    // Stops the very routine that is running. It still runs on to its next wait, so the first
    // increment happens and the second never does.
    object.SetActive(false);
    ++after;
    co_await engine::NextFrame();
    ++after;
}

TEST_F(RoutineTest, ARoutineThatDeactivatesItsObjectFinishesItsStepAndStops) {
    int after = 0;
    host.StartRoutine(DeactivatesItsOwnObject(host.GetSceneObject(), after));
    world.Frames(3);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

engine::Routine WaitsSeconds(double seconds, bool& done, bool real) {
    if (real) {
        co_await engine::RealSeconds(seconds);
    } else {
        co_await engine::Seconds(seconds);
    }
    done = true;
}

TEST_F(RoutineTest, SecondsFollowGameTimeAndStandStillAtScaleZero) {
    bool game = false;
    bool real = false;
    host.StartRoutine(WaitsSeconds(1.0, game, false));
    host.StartRoutine(WaitsSeconds(1.0, real, true));
    world->GetTime().SetTimeScale(0.0);
    // 20 frames of 0.25 make 5 real seconds but no game time. After the scale returns to 1, three
    // frames give 0.75 and the fourth completes the second.
    world.Frames(20, 0.25);
    EXPECT_FALSE(game);
    EXPECT_TRUE(real);
    world->GetTime().SetTimeScale(1.0);
    world.Frames(3, 0.25);
    EXPECT_FALSE(game);
    world.Frame(0.25);
    EXPECT_TRUE(game);
}

engine::Routine WaitsUntil(const bool& flag, int& resumedAtFrame, engine::World& world) {
    // The lambda captures a reference to the caller's flag, so it sees changes the test makes
    // between frames.
    co_await engine::Until([&flag] { return flag; });
    resumedAtFrame = static_cast<int>(world.GetTime().frameCount());
}

TEST_F(RoutineTest, UntilResumesInTheFrameAfterTheConditionHolds) {
    bool flag = false;
    int resumedAt = 0;
    host.StartRoutine(WaitsUntil(flag, resumedAt, world.world()));
    world.Frames(3);
    flag = true;
    world.Frame();
    EXPECT_EQ(resumedAt, 4);
}

// The tasks are taken by value, so the coroutine holds its own task objects across its waits.
engine::Routine AwaitsTasks(engine::Task<int> good, engine::Task<int> bad, int& result, std::string& error) {
    result = co_await good;
    try {
        co_await bad;
    } catch (const std::runtime_error& failure) {
        error = failure.what();
    }
}

TEST_F(RoutineTest, AwaitsABackgroundTaskForItsValueOrError) {
    auto good = engine::Task<int>::Run([] { return 42; });
    auto bad = engine::Task<int>::Run([]() -> int { throw std::runtime_error("task failed"); });
    // Waiting here makes both tasks finished before the routine starts, so the outcome depends on
    // frames and not on thread timing. Waiting on the failed task does not throw; its error comes
    // out at co_await.
    good.Wait();
    bad.Wait();
    int result = 0;
    std::string error;
    host.StartRoutine(AwaitsTasks(good, bad, result, error));
    EXPECT_EQ(result, 0) << "a wait always ends at a frame boundary";
    // Even a finished task costs one frame per await: the first frame delivers 42 and reaches the
    // second await, and the next one delivers the error.
    world.Frame();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(error.empty());
    world.Frame();
    EXPECT_EQ(error, "task failed");
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectRunsNothing) {
    host.GetSceneObject().SetActive(false);
    const auto handle = host.StartRoutine(Steps(events));
    // A refused start gives an empty handle, and not even the part before the first wait runs.
    EXPECT_FALSE(handle);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(world.log().Count(engine::LogType::Error), 1u);
}

}  // namespace
