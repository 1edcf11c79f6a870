/*
 * Checks the scripted input of the player: Parse turns JSON text into timed events or an error,
 * and Apply feeds the events that are due into engine::Input. Frame pairs Apply with Snapshot, and
 * the assertions read the state that the snapshot exposes. The tests therefore step through
 * explicit times in ascending order, and each step counts as one frame for touch phases and key
 * edges.
 */
#include "apps/player/InputScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/host/Input.h"

namespace keel::player {
namespace {

using ::testing::HasSubstr;

// The error text is streamed only when the check fails, so GetError is not called on a successful
// outcome.
InputScript ScriptOf(const std::string& text) {
    engine::Outcome<InputScript> script = InputScript::Parse(text, "in.json");
    EXPECT_TRUE(script.IsSuccess()) << script.GetError();
    return std::move(script).TakeValue();
}

// One frame of the player: the script is fed, then the world takes its snapshot.
void Frame(InputScript& script, engine::Input& input, double seconds) {
    script.Apply(input, seconds);
    input.Snapshot();
}

TEST(InputScriptTest, MalformedScriptsNameTheFileAndTheEvent) {
    // Each text is paired with a part of the error it must produce. "exactly one of" covers three
    // mistakes: no action, two actions and an unknown action. Events are counted from 0, so the
    // case with a valid key event first expects its bad tap to be reported as event 1.
    const struct {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"{\"events\": [", "in.json: not valid JSON"},
        {"[]", "expected {\"events\": [...]}"},
        {"{\"events\": {}}", "expected {\"events\": [...]}"},
        {R"({"events": [7]})", "event 0 must be an object"},
        {R"({"events": [{"tap": [1, 2]}]})", "event 0 has no \"at\""},
        {R"({"events": [{"at": 1}]})", "exactly one of"},
        {R"({"events": [{"at": 1, "tap": [1, 2], "key": 27}]})", "exactly one of"},
        {R"({"events": [{"at": 1, "swipe": [1, 2]}]})", "exactly one of"},
        {R"({"events": [{"at": -1, "tap": [1, 2]}]})", "event 0.at cannot be negative"},
        {R"({"events": [{"at": "1", "tap": [1, 2]}]})", "event 0.at must be a number"},
        {R"({"events": [{"at": 0, "key": 27}, {"at": 1, "tap": [1]}]})", "event 1.tap must be a point"},
        {R"({"events": [{"at": 1, "tap": [1, "y"]}]})", "event 0.tap[1] must be a number"},
        {R"({"events": [{"at": 1, "drag": {"from": [0, 0], "to": [1, 1]}}]})",
         "event 0.drag has no \"seconds\""},
        {R"({"events": [{"at": 1, "drag": {"from": [0, 0], "to": [1, 1], "seconds": -2}}]})",
         "cannot be negative"},
        {R"({"events": [{"at": 1, "drag": [0, 0]}]})", "event 0.drag must be an object"},
        {R"({"events": [{"at": 1, "key": 0}]})", "key code from 1 to 329"},
        {R"({"events": [{"at": 1, "key": 600}]})", "key code from 1 to 329"},
        {R"({"events": [{"at": 1, "key": 2.5}]})", "key code"},
    };
    // The failing text is added to each message, since the cases share the same two assertions.
    for (const auto& c : cases) {
        const engine::Outcome<InputScript> script = InputScript::Parse(c.text, "in.json");
        ASSERT_FALSE(script.IsSuccess()) << c.text;
        EXPECT_THAT(script.GetError(), HasSubstr(c.mentions)) << c.text;
    }
    // A file that cannot be read is reported as a failed outcome too, not as an exception.
    EXPECT_FALSE(InputScript::Read("/nonexistent/in.json").IsSuccess());
}

TEST(InputScriptTest, TapAndKeyArriveAtTheirTimeAndEndInTheNextFrame) {
    InputScript script = ScriptOf(R"({"events": [{"at": 0.5, "tap": [30, 40]}, {"at": 0.5, "key": 27}]})");
    engine::Input input;
    // At 0.4 neither event is due, since both wait for 0.5.
    Frame(script, input, 0.4);
    EXPECT_EQ(input.TouchCount(), 0);
    EXPECT_FALSE(input.GetKey(engine::KeyCode::Escape));

    Frame(script, input, 0.5);
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(0).position, (engine::ScreenPoint{30, 40}));
    // A scripted key is pressed and released within one frame, so both edges show in the same
    // snapshot, while the tap's touch lasts into the next frame.
    EXPECT_TRUE(input.GetKeyDown(engine::KeyCode::Escape));
    EXPECT_TRUE(input.GetKeyUp(engine::KeyCode::Escape));
    // Done is already true here although the touch has yet to end: a caller that stops feeding
    // frames at this point would not see the Ended phase.
    EXPECT_TRUE(script.Done());

    Frame(script, input, 0.6);
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Ended);
    // The ended touch is reported for one frame and is gone in the following one.
    Frame(script, input, 0.7);
    EXPECT_EQ(input.TouchCount(), 0);
}

TEST(InputScriptTest, DragMovesAlongItsLineAndLiftsAtTheEnd) {
    InputScript script =
        ScriptOf(R"({"events": [{"at": 1, "drag": {"from": [100, 50], "to": [300, 150], "seconds": 1}}]})");
    engine::Input input;
    Frame(script, input, 1.0);
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(0).position, (engine::ScreenPoint{100, 50}));

    // Half of the one second drag has passed, so the finger is halfway along the line: 100 + 0.5 *
    // 200 = 200 and 50 + 0.5 * 100 = 100.
    Frame(script, input, 1.5);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Moved);
    EXPECT_EQ(input.GetTouch(0).position, (engine::ScreenPoint{200, 100}));
    EXPECT_FALSE(script.Done());

    // A frame late: the finger is lifted at the end, not beyond it.
    Frame(script, input, 2.25);
    // The drag was due to end at 1 + 1 = 2.0. At 2.25 an unclamped position would be 100 + 1.25 *
    // 200 = 350, but the touch ends at 300.
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, engine::TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(0).position, (engine::ScreenPoint{300, 150}));
    EXPECT_TRUE(script.Done());
    Frame(script, input, 2.3);
    EXPECT_EQ(input.TouchCount(), 0);
}

}  // namespace
}  // namespace keel::player
