/*
 * Drives a LogViewer with simulated taps on a 1000 by 500 screen. The fixture turns a quadrant
 * number into a press and a release, and the tests check when the tap sequence unlocks the viewer
 * and which log lines it then holds.
 */
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/host/Input.h"
#include "platform/host/Screen.h"
#include "platform/ui/LogViewer.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

class LogViewerTest : public ::testing::Test {
protected:
    LogViewerTest() : viewer(world->CreateObject("viewer").AddComponent<engine::LogViewer>()) {
        world->GetScreen().SetResolution(1000, 500);
        world.Frame();
    }

    // Taps the centre of a quadrant (1 top left, 2 top right, 3 bottom left, 4 bottom right).
    void Tap(int quadrant) {
        // The screen splits at x = 500 and y = 250, and y grows upwards, so the top quadrants have
        // the larger y.
        const float x = quadrant == 1 || quadrant == 3 ? 250.0f : 750.0f;
        const float y = quadrant <= 2 ? 375.0f : 125.0f;
        engine::Input& input = world->GetInput();
        input.SetMousePosition(x, y);
        input.PressMouseButton(0);
        // Press and release fall in separate frames, so the next call is seen as a new press.
        world.Frame();
        input.ReleaseMouseButton(0);
        world.Frame();
    }

    // Must stay declared before viewer, whose initialiser creates an object in this world.
    TestWorld world;
    engine::LogViewer& viewer;
};

TEST_F(LogViewerTest, UnlocksOnTheSequenceAndStartsOverAfterAWrongTap) {
    viewer.SetUnlockSequence({1, 1, 4, 2});
    // The 3 is wrong after 1, 1 and discards them. The next 1, 1, 4 are three of the four steps,
    // so the viewer is still locked until the final 2.
    for (const int quadrant : {1, 1, 3, 1, 1, 4}) {
        Tap(quadrant);
    }
    EXPECT_FALSE(viewer.IsUnlocked());
    Tap(2);
    ASSERT_TRUE(viewer.IsUnlocked());
    engine::Log::Info("after unlocking");
    EXPECT_EQ(viewer.Lines(), (std::vector<std::string>{"after unlocking"}));
}

TEST_F(LogViewerTest, KeepsOnlyTheNewestLinesAndNeverUnlocksWithoutASequence) {
    for (int i = 0; i < 4; ++i) {
        Tap(1);
    }
    EXPECT_FALSE(viewer.IsUnlocked());
    viewer.SetUnlockSequence({3});
    Tap(3);
    for (size_t i = 0; i < engine::LogViewer::kMaxLines + 10; ++i) {
        engine::Log::Info("line " + std::to_string(i));
    }
    const auto lines = viewer.Lines();
    ASSERT_EQ(lines.size(), engine::LogViewer::kMaxLines);
    EXPECT_EQ(lines.front(), "line 10");
}

TEST(LogViewerQuadrantTest, QuadrantsCountFromTheTopLeft) {
    EXPECT_EQ(engine::LogViewer::QuadrantOf(10, 90, 100, 100), 1);
    EXPECT_EQ(engine::LogViewer::QuadrantOf(90, 90, 100, 100), 2);
    EXPECT_EQ(engine::LogViewer::QuadrantOf(10, 10, 100, 100), 3);
    EXPECT_EQ(engine::LogViewer::QuadrantOf(90, 10, 100, 100), 4);
}

}  // namespace
