#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/LogType.h"
#include "platform/host/Input.h"
#include "platform/scene/SceneObject.h"
#include "support/TestWorld.h"
#include "ui/UIScreenDont.h"

namespace {

using keel::test::TestWorld;

struct Screen {
    TestWorld world;
    engine::SceneObject* mask = nullptr;

    explicit Screen(bool withMask) {
        auto& blocker = world->CreateObject("Blocker").AddComponent<UIScreenDont>();
        if (withMask) {
            mask = &world->CreateObject("Mask");
            blocker.m_Mask = *mask;
        }
    }

    // 'M' for a frame after which the mask is shown, '.' otherwise. The button goes down before
    // each frame of `presses` and up before the next frame, `moveBeforeRelease` pixels to the right.
    std::string Frames(int count, double seconds, std::vector<int> presses = {},
                       float moveBeforeRelease = 0.0f) {
        engine::Input& input = world->GetInput();
        std::string shown;
        for (int frame = 1; frame <= count; ++frame) {
            if (std::ranges::count(presses, frame) > 0) {
                input.SetMousePosition(0, 100);
                input.PressMouseButton(0);
            } else if (std::ranges::count(presses, frame - 1) > 0) {
                input.SetMousePosition(moveBeforeRelease, 100);
                input.ReleaseMouseButton(0);
            }
            world.Frame(seconds);
            shown += mask != nullptr && mask->ActiveSelf() ? 'M' : '.';
        }
        return shown;
    }
};

TEST(UIScreenDontTest, TapShowsTheMaskUntilTheTenthFrameAndSwallowsTapsMeanwhile) {
    for (const double seconds : {0.02, 0.1}) {
        SCOPED_TRACE(seconds);
        Screen screen(true);
        // Hidden from the first frame; shown once the frame of the release is drawn, and hidden
        // in the tenth frame after it.
        EXPECT_EQ(screen.Frames(13, seconds, {2}), ".." + std::string(10, 'M') + ".");
        // A second tap three frames after the first starts nothing; one after the cycle does.
        EXPECT_EQ(screen.Frames(16, seconds, {1, 5, 14}), "." + std::string(10, 'M') + "...MM");
    }
}

TEST(UIScreenDontTest, PressMovedBeforeReleaseIsNoTap) {
    for (const auto& [move, masked] :
         std::vector<std::pair<float, bool>>{{0.05f, true}, {0.1f, false}, {5.0f, false}}) {
        Screen screen(true);
        EXPECT_EQ(screen.Frames(3, 0.02, {1}, move), masked ? ".MM" : "...") << move;
    }
}

TEST(UIScreenDontTest, WithoutAMaskTheCycleRunsAndShowsNothing) {
    Screen screen(false);
    EXPECT_EQ(screen.Frames(30, 0.02, {5, 9}), std::string(30, '.'));
    EXPECT_THAT(keel::test::LogLines(screen.world.log(), engine::LogType::Exception), testing::IsEmpty());
    EXPECT_THAT(keel::test::LogLines(screen.world.log(), engine::LogType::Error), testing::IsEmpty());
}

}  // namespace
