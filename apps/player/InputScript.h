#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/host/KeyCode.h"
#include "platform/host/ScreenPoint.h"

namespace engine {
class Input;
}

namespace keel::player {

// Taps, drags and keys at given times, fed to the world's input as the frames pass, so a run with
// interaction is the same every time. The file is JSON:
//
//   {"events": [{"at": 1.5, "tap": [960, 540]},
//               {"at": 2, "drag": {"from": [100, 500], "to": [700, 500], "seconds": 0.5}},
//               {"at": 3, "key": 27}]}
//
// `at` is seconds since the first frame; points are screen pixels from the bottom left; a key is
// its KeyCode value. A tap is a finger down and up before the same frame (Began in it, Ended in the
// next); a drag puts a finger down at `from`, moves it in a straight line at every frame and lifts
// it at `to` once `seconds` have passed; a key is pressed and released before one frame. Each
// event has a finger of its own, so events may overlap. Main thread only.
class InputScript {
public:
    // A failure names the file (or `name`) and the event that is wrong.
    static engine::Outcome<InputScript> Read(const std::filesystem::path& file);
    static engine::Outcome<InputScript> Parse(std::string_view text, const std::string& name);

    // Feeds `input` what is due `seconds` after the first frame; call before each frame.
    void Apply(engine::Input& input, double seconds);
    // Whether every event has been fed completely.
    bool Done() const;

    struct Event {
        enum class Kind { Tap, Drag, Key };
        Kind kind = Kind::Tap;
        double at = 0.0;
        engine::ScreenPoint from;
        engine::ScreenPoint to;
        double seconds = 0.0;
        engine::KeyCode key = engine::KeyCode::None;
        int32_t fingerId = 0;
        bool started = false;
        bool finished = false;
    };

private:
    explicit InputScript(std::vector<Event> events) : m_events(std::move(events)) {}
    static void Advance(Event& event, engine::Input& input, double seconds);

    std::vector<Event> m_events;
};

}  // namespace keel::player
