/*
 * Checks that a routine wrapped by SafeCoroutineRunner::Run stops at its first error and hands it
 * to the callback instead of the log. The sample routines note their progress in steps, the
 * callback from Collect gathers what it receives in errors, and world.Frames moves the waiting
 * routines on. Each test then compares how far the chain got with what was reported.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "boot/SafeCoroutineRunner.h"
#include "platform/scene/Awaitables.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

struct Host : engine::Component {};

class SafeCoroutineRunnerTest : public ::testing::Test {
protected:
    // The host is created from the world, so world must stay declared before host: members are
    // initialised in the order of their declaration.
    SafeCoroutineRunnerTest() : host(world->CreateObject("host").AddComponent<Host>()) {}

    // The callback holds this, so it may only be called while the fixture lives. Every callback
    // made here appends to the same list, which lets a test count the reports of several routines
    // together.
    SafeCoroutineRunner::ExceptionCallback Collect() {
        return [this](std::exception_ptr error) { errors.push_back(std::move(error)); };
    }

    TestWorld world;
    Host& host;
    std::vector<std::string> steps;
    std::vector<std::exception_ptr> errors;
};

// A type of its own, so the tests can tell that the original error arrives and not a general one
// built from its text.
struct StepFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The error comes after two waits, in a step resumed by the frames and not by the caller of
// StartRoutine. The "four" behind the throw would show up in steps if the routine went on.
engine::Routine FourSteps(std::vector<std::string>& steps) {
    steps.push_back("one");
    co_await engine::NextFrame();
    steps.push_back("two");
    co_await engine::Seconds(0.05);
    steps.push_back("three");
    throw StepFailure("step three failed");
    steps.push_back("four");
}

TEST_F(SafeCoroutineRunnerTest, AnErrorInTheThirdStepStopsTheRoutineAndIsReportedOnce) {
    host.StartRoutine(SafeCoroutineRunner::Run(FourSteps(steps), Collect()));
    world.Frames(10);
    EXPECT_EQ(steps, (std::vector<std::string>{"one", "two", "three"}));
    // Fatal on purpose: with no error reported, errors[0] below would read past the end.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(errors[0]), StepFailure);
    EXPECT_FALSE(world.log().Contains("step three failed")) << "a guarded error does not reach the log";
}

engine::Routine Grandchild(std::vector<std::string>& steps, const StepFailure*& thrown) {
    steps.push_back("grandchild");
    co_await engine::NextFrame();
    static StepFailure failure("grandchild failed");
    thrown = &failure;
    throw failure;
}

engine::Routine Middle(std::vector<std::string>& steps, const StepFailure*& thrown) {
    steps.push_back("child");
    co_await Grandchild(steps, thrown);
    steps.push_back("child after");
}

engine::Routine Outer(std::vector<std::string>& steps, const StepFailure*& thrown) {
    steps.push_back("outer");
    co_await Middle(steps, thrown);
    steps.push_back("outer after");
}

// The error passes through two waiting parents. Neither "child after" nor "outer after" may
// appear, and a single report shows that the levels do not each call back.
TEST_F(SafeCoroutineRunnerTest, AnErrorThreeLevelsDownReachesTheCallbackOnceAsTheInnermostError) {
    const StepFailure* thrown = nullptr;
    host.StartRoutine(SafeCoroutineRunner::Run(Outer(steps, thrown), Collect()));
    world.Frames(5);
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "child", "grandchild"}));
    ASSERT_EQ(errors.size(), 1u);
    try {
        std::rethrow_exception(errors[0]);
    } catch (const StepFailure& error) {
        EXPECT_STREQ(error.what(), "grandchild failed");
    }
    // No parent may stay behind waiting for a child that has ended by an error.
    EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

engine::Routine Succeeds(std::vector<std::string>& steps) {
    co_await engine::NextFrame();
    steps.push_back("done");
}

TEST_F(SafeCoroutineRunnerTest, ANormalEndAndAnEmptyRoutineNeverCallBack) {
    host.StartRoutine(SafeCoroutineRunner::Run(Succeeds(steps), Collect()));
    // A default-built Routine has no body to run; it must count as a normal end, without an error
    // and without remaining in the running count.
    host.StartRoutine(SafeCoroutineRunner::Run(engine::Routine(), Collect()));
    world.Frames(3);
    EXPECT_EQ(steps, (std::vector<std::string>{"done"}));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(world->Routines().RunningCount(), 0u);
}

// A null callback is allowed and the error is then swallowed: three steps run, and no exception
// entry reaches the log.
TEST_F(SafeCoroutineRunnerTest, WithoutACallbackAnErrorStillStopsTheChainSilently) {
    host.StartRoutine(SafeCoroutineRunner::Run(FourSteps(steps), nullptr));
    world.Frames(10);
    EXPECT_EQ(steps.size(), 3u);
    EXPECT_EQ(world.log().Count(engine::LogType::Exception), 0u);
}

TEST_F(SafeCoroutineRunnerTest, DestroyingTheHostStopsTheChainWithoutACallback) {
    host.StartRoutine(SafeCoroutineRunner::Run(FourSteps(steps), Collect()));
    // Destroyed before any call to Frames, while the chain stands at its first wait, so "two"
    // never comes. Being stopped this way is not an error, hence no callback.
    world->Destroy(host.GetSceneObject());
    world.Frames(10);
    EXPECT_EQ(steps, (std::vector<std::string>{"one"}));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
