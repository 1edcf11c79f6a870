#include "services/CounterManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace GameDll {
namespace {

constexpr int32_t kLongestInterval = std::numeric_limits<int32_t>::max();

// A world on the driven clock and a timer service advanced after every frame, as the boot root
// does, with a record of which callback ran in which update.
class TimerWorld {
public:
    // No fixed steps: the world would run billions of them in the longest frames below.
    TimerWorld() { world->GetTime().SetFixedDeltaTime(1e12); }

    void Step(double seconds = 0.02) {
        world.Frame(seconds);
        ++updates;
        timers.Update();
    }
    void Steps(int count) {
        for (int i = 0; i < count; ++i) {
            Step();
        }
    }
    // A callback that notes "UPDATE:name".
    std::function<void()> Record(const std::string& name) {
        return [this, name] { events.push_back(std::to_string(updates) + ":" + name); };
    }

    keel::test::TestWorld world;
    CounterManager timers;
    int updates = 0;
    std::vector<std::string> events;
};

struct TimingCase {
    const char* name;
    int32_t interval;
    int32_t count;
    double frameSeconds;
    int frames;
    // The updates, counted from 1, in which the callback runs.
    std::vector<int> firings;
    // When set, the length of the first frame.
    double firstFrameSeconds = 0.0;
    double timeScale = 1.0;
};

void PrintTo(const TimingCase& timing, std::ostream* out) {
    *out << timing.name;
}

class CounterTimingTest : public ::testing::TestWithParam<TimingCase> {
protected:
    TimerWorld t;
};

TEST_P(CounterTimingTest, FiresInTheExpectedUpdates) {
    const TimingCase& timing = GetParam();
    t.world->GetTime().SetTimeScale(timing.timeScale);
    std::vector<int> firings;
    t.timers.AddCounter(timing.interval, timing.count, [&] { firings.push_back(t.updates); });

    for (int frame = 0; frame < timing.frames; ++frame) {
        const bool first = frame == 0 && timing.firstFrameSeconds > 0.0;
        t.Step(first ? timing.firstFrameSeconds : timing.frameSeconds);
    }

    EXPECT_EQ(firings, timing.firings);
}

// Name, interval (ms), count, frame (s), frames, updates that fire; then optionally the first
// frame's length (s) and the time scale.
INSTANTIATE_TEST_SUITE_P(
    Timers, CounterTimingTest,
    ::testing::Values(
        TimingCase{"OnceAt20msFiresInUpdate50AndEnds", 1000, 1, 0.02, 150, {50}},
        TimingCase{"ThreeTimesAt100ms", 500, 3, 0.1, 40, {5, 10, 15}},
        TimingCase{"CountZeroRepeats", 500, 0, 0.1, 30, {5, 10, 15, 20, 25, 30}},
        TimingCase{"NegativeCountRepeats", 500, -1, 0.1, 30, {5, 10, 15, 20, 25, 30}},
        TimingCase{"ZeroIntervalFiresEveryUpdate", 0, 2, 0.02, 10, {1, 2}},
        TimingCase{"NegativeIntervalFiresEveryUpdate", -5, 3, 0.02, 10, {1, 2, 3}},
        // One firing for the 3 s frame; the 2 s beyond the interval are dropped, not carried over.
        TimingCase{"LongFrameFiresOnceAndDropsTheExcess", 1000, 3, 0.5, 4, {1, 3}, 3.0},
        // 16 whole milliseconds a frame.
        TimingCase{"SixtyFramesPerSecondRunsSlow", 1000, 1, 1.0 / 60.0, 100, {63}},
        TimingCase{"HalfTimeScale", 1000, 1, 0.02, 150, {100}, 0.0, 0.5},
        TimingCase{"PausedGameTime", 100, 1, 0.02, 100, {}, 0.0, 0.0},
        // 10^9 ms a frame: the past time saturates in update 3 instead of overflowing.
        TimingCase{"LongestIntervalIsReached", kLongestInterval, 1, 1e6, 5, {3}},
        TimingCase{"FrameBeyondTheMillisecondRange", kLongestInterval, 1, 1e7, 2, {1}}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.name); });

class CounterManagerTest : public ::testing::Test {
protected:
    TimerWorld t;
};

TEST_F(CounterManagerTest, RemoveCounterStopsOnlyThatTimer) {
    t.timers.AddCounter(20, 0, t.Record("a"));
    const int64_t b = t.timers.AddCounter(20, 0, t.Record("b"));
    const int64_t c = t.timers.AddCounter(20, 0, t.Record("c"));
    t.timers.AddCounter(20, 2, nullptr);
    t.timers.RemoveCounter(c + 1000);
    t.timers.RemoveCounter(0);
    ASSERT_NO_THROW(t.Step());

    t.timers.RemoveCounter(b);
    t.Step();
    t.timers.RemoveCounter(b);
    ASSERT_NO_THROW(t.Step());

    EXPECT_EQ(t.events, (std::vector<std::string>{"1:a", "1:b", "1:c", "2:a", "2:c", "3:a", "3:c"}));
}

TEST_F(CounterManagerTest, DestroyEndsEveryTimerAndIdsContinue) {
    const int64_t first = t.timers.AddCounter(100, 0, t.Record("old"));
    const int64_t second = t.timers.AddCounter(20, 0, t.Record("old"));
    t.Steps(4);
    t.events.clear();

    t.timers.Destroy();
    // Reuses a destroyed timer's storage, which had 80 ms counted: a fresh timer starts from 0.
    const int64_t third = t.timers.AddCounter(100, 1, t.Record("new"));
    t.Steps(10);

    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, second + 1);
    EXPECT_EQ(t.timers.AddCounter(20, 1, nullptr), third + 1);
    EXPECT_EQ(t.events, (std::vector<std::string>{"9:new"}));
    EXPECT_TRUE(t.world.log().Contains("CounterManager Destroy"));
}

TEST_F(CounterManagerTest, CallbackRemovingItsOwnTimerFiresOnce) {
    // Captures on the heap, read after the removal: the running callback must stay alive.
    const std::string longName = "repeating timer that removes itself";
    int64_t repeating = 0;
    int64_t single = 0;
    repeating = t.timers.AddCounter(20, 3, [&, name = longName] {
        t.timers.RemoveCounter(repeating);
        t.events.push_back(std::to_string(t.updates) + ":" + name);
    });
    // Runs out and removes itself in the same firing: its storage must be freed once only.
    single = t.timers.AddCounter(20, 1, [&] {
        t.timers.RemoveCounter(single);
        t.Record("single")();
    });
    t.Step();
    t.timers.AddCounter(20, 0, t.Record("x"));
    t.timers.AddCounter(20, 0, t.Record("y"));
    t.Steps(2);

    EXPECT_EQ(t.events, (std::vector<std::string>{"1:" + longName, "1:single", "2:x", "2:y", "3:x", "3:y"}));
}

TEST_F(CounterManagerTest, TimerRemovedByAnotherCallbackIsNotFiredLaterInThatUpdate) {
    int64_t early = 0;
    int64_t late = 0;
    early = t.timers.AddCounter(20, 0, t.Record("early"));
    t.timers.AddCounter(20, 0, [&] {
        t.Record("remover")();
        t.timers.RemoveCounter(early);
        t.timers.RemoveCounter(late);
        t.timers.RemoveCounter(late + 1000);
    });
    late = t.timers.AddCounter(20, 0, t.Record("late"));
    t.timers.AddCounter(20, 0, t.Record("after"));
    t.Steps(2);

    EXPECT_EQ(t.events,
              (std::vector<std::string>{"1:early", "1:remover", "1:after", "2:remover", "2:after"}));
}

TEST_F(CounterManagerTest, TimerAddedInsideACallbackFirstCountsInTheNextUpdate) {
    t.timers.AddCounter(0, 1, [&] {
        t.Record("adder")();
        t.timers.AddCounter(20, 1, t.Record("added"));
        const int64_t gone = t.timers.AddCounter(0, 0, t.Record("gone"));
        t.timers.RemoveCounter(gone);
    });
    t.timers.AddCounter(20, 1, t.Record("behind"));
    t.Steps(3);

    EXPECT_EQ(t.events, (std::vector<std::string>{"1:adder", "1:behind", "2:added"}));
}

TEST_F(CounterManagerTest, DestroyInsideACallbackEndsTheUpdate) {
    t.timers.AddCounter(20, 0, t.Record("before"));
    t.timers.AddCounter(20, 1, [&] {
        t.Record("destroyer")();
        t.timers.Destroy();
        t.timers.AddCounter(20, 1, t.Record("fresh"));
    });
    t.timers.AddCounter(20, 0, t.Record("behind"));
    t.Steps(3);

    EXPECT_EQ(t.events, (std::vector<std::string>{"1:before", "1:destroyer", "2:fresh"}));
    EXPECT_TRUE(t.world.log().Contains("CounterManager Destroy"));
}

TEST_F(CounterManagerTest, ThrowingCallbackEndsTheUpdateAtItsTimer) {
    bool thrown = false;
    t.timers.AddCounter(0, 1, [&] {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("game fault");
        }
        t.Record("thrower")();
    });
    t.timers.AddCounter(40, 1, t.Record("behind"));

    EXPECT_THROW(t.Step(), std::runtime_error);
    // The thrower had not counted its firing, so it fires again; the timer behind it lost a frame.
    t.Steps(2);

    EXPECT_EQ(t.events, (std::vector<std::string>{"2:thrower", "3:behind"}));
}

TEST_F(CounterManagerTest, UpdateFromACallbackDoesNothing) {
    t.timers.AddCounter(0, 1, [&] { t.timers.Update(); });
    t.timers.AddCounter(20, 0, t.Record("behind"));
    t.Steps(2);

    EXPECT_EQ(t.events, (std::vector<std::string>{"1:behind", "2:behind"}));
}

// Destroys the timer it names when the callback holding it is released.
struct RemoveOnRelease {
    CounterManager& timers;
    int64_t id;
    ~RemoveOnRelease() { timers.RemoveCounter(id); }
};

TEST_F(CounterManagerTest, CallbacksAreReleasedWhenTheirTimersEnd) {
    auto removed = std::make_shared<int>();
    auto expired = std::make_shared<int>();
    auto destroyed = std::make_shared<int>();
    const std::weak_ptr<int> removedWatch = removed;
    const std::weak_ptr<int> expiredWatch = expired;
    const std::weak_ptr<int> destroyedWatch = destroyed;
    const int64_t removedId = t.timers.AddCounter(1000, 1, [removed] {});
    t.timers.AddCounter(0, 1, [expired] {});
    t.timers.AddCounter(1000, 1, [destroyed] {});
    const int64_t chained = t.timers.AddCounter(20, 0, t.Record("chained"));
    const int64_t holder =
        t.timers.AddCounter(1000, 1, [guard = std::make_shared<RemoveOnRelease>(t.timers, chained)] {});
    removed.reset();
    expired.reset();
    destroyed.reset();

    t.timers.RemoveCounter(removedId);
    EXPECT_TRUE(removedWatch.expired());
    t.Step();
    EXPECT_TRUE(expiredWatch.expired());
    EXPECT_FALSE(destroyedWatch.expired());
    // Releasing the holder's callback removes the chained timer as well.
    t.timers.RemoveCounter(holder);
    t.Step();
    t.timers.Destroy();
    EXPECT_TRUE(destroyedWatch.expired());
    EXPECT_EQ(t.events, (std::vector<std::string>{"1:chained"}));
}

}  // namespace
}  // namespace GameDll
