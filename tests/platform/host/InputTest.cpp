/*
 * Drives an Input the way a host would, with press, release and touch events, and checks what a
 * frame then reads. Events gather until Snapshot turns them into the state of one frame, so each
 * test alternates between feeding events and taking a snapshot. Keys and buttons are compared as
 * held, down and up together, which also catches an edge that stays on too long. Touches are read
 * by index and by phase, and the first finger is read a second time as the mouse.
 */
#include "platform/host/Input.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace engine {
namespace {

// One frame's answers for a key or button. The defaulted comparison lets a single EXPECT_EQ check
// all three, so a wrong edge cannot hide behind a right held state.
struct KeyFrame {
    bool held;
    bool down;
    bool up;
    bool operator==(const KeyFrame&) const = default;
};

KeyFrame Read(const Input& input, KeyCode key) {
    return KeyFrame{input.GetKey(key), input.GetKeyDown(key), input.GetKeyUp(key)};
}

KeyFrame ReadButton(const Input& input, int32_t button) {
    return KeyFrame{input.GetMouseButton(button), input.GetMouseButtonDown(button),
                    input.GetMouseButtonUp(button)};
}

TEST(InputTest, KeyEdgesLastOneFrame) {
    Input input;
    input.PressKey(KeyCode::A);
    // The parentheses around KeyFrame keep the preprocessor from splitting the macro argument at
    // the commas inside the braces.
    EXPECT_EQ(Read(input, KeyCode::A), (KeyFrame{false, false, false})) << "visible only after a snapshot";
    input.Snapshot();
    EXPECT_EQ(Read(input, KeyCode::A), (KeyFrame{true, true, false}));
    input.PressKey(KeyCode::A);  // auto-repeat is no new press
    input.Snapshot();
    EXPECT_EQ(Read(input, KeyCode::A), (KeyFrame{true, false, false}));
    input.ReleaseKey(KeyCode::A);
    input.Snapshot();
    EXPECT_EQ(Read(input, KeyCode::A), (KeyFrame{false, false, true}));
    input.Snapshot();
    EXPECT_EQ(Read(input, KeyCode::A), (KeyFrame{false, false, false}));
    EXPECT_EQ(Read(input, KeyCode::B), (KeyFrame{false, false, false}));
}

TEST(InputTest, PressAndReleaseBetweenSnapshotsStillReadsAsDownAndUp) {
    Input input;
    input.PressKey(KeyCode::Escape);
    input.ReleaseKey(KeyCode::Escape);
    input.PressMouseButton(1);
    input.ReleaseMouseButton(1);
    input.Snapshot();
    // The key is already released, yet held is true for this one frame, so code that polls only
    // GetKey still sees the short press.
    EXPECT_EQ(Read(input, KeyCode::Escape), (KeyFrame{true, true, true}));
    EXPECT_EQ(ReadButton(input, 1), (KeyFrame{true, true, true}));
    // Mouse button 1 can be read as a key too, and both views share the same edges.
    EXPECT_EQ(Read(input, KeyCode::Mouse1), (KeyFrame{true, true, true}));
    input.Snapshot();
    EXPECT_EQ(Read(input, KeyCode::Escape), (KeyFrame{false, false, false}));
    EXPECT_EQ(ReadButton(input, 1), (KeyFrame{false, false, false}));
    // Reading an unknown button answers false, while pressing one throws.
    EXPECT_FALSE(input.GetMouseButton(99));
    EXPECT_THROW(input.PressMouseButton(7), std::out_of_range);
}

TEST(InputTest, TouchesReportEachPhaseAndTheFirstFingerDrivesTheMouse) {
    Input input;
    input.BeginTouch(5, 10, 20);
    input.Snapshot();
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(ReadButton(input, 0), (KeyFrame{true, true, false}));
    EXPECT_EQ(input.MousePosition(), (ScreenPoint{10, 20}));

    input.BeginTouch(6, 50, 60);
    input.Snapshot();
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(input.MousePosition(), (ScreenPoint{10, 20})) << "only the first finger moves the mouse";

    // Finger 6 ends here but keeps index 1 for one more frame, so that its Ended phase can be
    // read; the snapshot after that drops it.
    input.MoveTouch(5, 11, 21);
    input.EndTouch(6);
    input.Snapshot();
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(input.GetTouch(0).position, (ScreenPoint{11, 21}));
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Ended);
    EXPECT_EQ(input.MousePosition(), (ScreenPoint{11, 21}));

    input.EndTouch(5);
    input.Snapshot();
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).fingerId, 5);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(ReadButton(input, 0), (KeyFrame{false, false, true}));
    input.Snapshot();
    EXPECT_EQ(input.TouchCount(), 0);
    EXPECT_THROW(input.GetTouch(0), std::out_of_range);
    // Finger 5 left with the last snapshot, so moving it is an error and not a silent new touch.
    EXPECT_THROW(input.MoveTouch(5, 0, 0), std::invalid_argument);
}

TEST(InputTest, ATapBetweenSnapshotsBeginsInOneFrameAndEndsInTheNext) {
    Input input;
    input.BeginTouch(1, 3, 4);
    input.EndTouch(1);
    input.BeginTouch(1, 7, 8);  // the same finger again, still before the snapshot
    EXPECT_THROW(input.BeginTouch(1, 0, 0), std::invalid_argument);
    input.Snapshot();
    // Both touches belong to finger 1. The finished tap stays an entry of its own at its own
    // position, and its Ended phase waits one frame so that Began is not lost.
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(0).position, (ScreenPoint{3, 4}));
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
    input.Snapshot();
    ASSERT_EQ(input.TouchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Stationary);
    input.Snapshot();
    EXPECT_EQ(input.TouchCount(), 1);
}

}  // namespace
}  // namespace engine
