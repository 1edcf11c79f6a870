/*
 * Turns a JSON script into timed events and plays them into the input as the run advances. Parse
 * checks the whole document first, so a script with one bad event yields a failure and no events;
 * the helpers throw ScriptError and Parse is where it is caught. After that, Apply passes each
 * due, unfinished event to Advance, which keeps its progress in the event's started and finished
 * flags. Time comes from the caller, so the script holds no clock.
 */
#include "apps/player/InputScript.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/host/Input.h"

namespace keel::player {

namespace {

using Json = nlohmann::json;

// Thrown inside parsing only; Parse turns it into the failure.
struct ScriptError {
    std::string message;
};

double NumberOf(const Json& value, const std::string& what) {
    // The type is tested first because get throws the JSON library's own exception on a
    // non-number, which Parse does not catch.
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
        throw ScriptError{what + " must be a number"};
    }
    return value.get<double>();
}

engine::ScreenPoint PointOf(const Json& value, const std::string& what) {
    if (!value.is_array() || value.size() != 2) {
        throw ScriptError{what + " must be a point [x, y]"};
    }
    // The text in `what` grows with each level, so a bad coordinate is reported by its path, as in
    // "event 2.drag.from[0] must be a number".
    return {static_cast<float>(NumberOf(value[0], what + "[0]")),
            static_cast<float>(NumberOf(value[1], what + "[1]"))};
}

const Json& MemberOf(const Json& object, const char* name, const std::string& what) {
    if (!object.contains(name)) {
        throw ScriptError{what + " has no \"" + name + "\""};
    }
    return object.at(name);
}

InputScript::Event DragOf(const Json& drag, const std::string& what) {
    if (!drag.is_object()) {
        throw ScriptError{what + " must be an object with \"from\", \"to\" and \"seconds\""};
    }
    InputScript::Event event;
    event.kind = InputScript::Event::Kind::Drag;
    event.from = PointOf(MemberOf(drag, "from", what), what + ".from");
    event.to = PointOf(MemberOf(drag, "to", what), what + ".to");
    event.seconds = NumberOf(MemberOf(drag, "seconds", what), what + ".seconds");
    if (event.seconds < 0.0) {
        throw ScriptError{what + ".seconds cannot be negative"};
    }
    return event;
}

engine::KeyCode KeyOf(const Json& value, const std::string& what) {
    constexpr auto kLastKey = static_cast<int64_t>(engine::KeyCode::Mouse6);
    // Tested in this order so that get runs only on an integer; a fraction such as 27.0 is refused
    // too. The upper bound is Mouse6, so mouse buttons can be scripted as keys.
    if (!value.is_number_integer() || value.get<int64_t>() <= 0 || value.get<int64_t>() > kLastKey) {
        throw ScriptError{what + " must be a key code from 1 to " + std::to_string(kLastKey)};
    }
    return static_cast<engine::KeyCode>(value.get<int64_t>());
}

InputScript::Event EventOf(const Json& entry, size_t index) {
    const std::string what = fmt::format("event {}", index);
    if (!entry.is_object()) {
        throw ScriptError{what + " must be an object"};
    }
    // Counting the members catches extra ones without naming them: "at" with both "tap" and "key"
    // gives 3 - 1 = 2 and is refused. One unknown member passes here and falls to the last branch
    // below; a lone "tap" passes too, and MemberOf then reports the missing "at".
    const size_t kinds = entry.size() - (entry.contains("at") ? 1 : 0);
    if (kinds != 1) {
        throw ScriptError{what + " needs \"at\" and exactly one of \"tap\", \"drag\" or \"key\""};
    }
    InputScript::Event event;
    if (entry.contains("tap")) {
        // The kind stays at its default, Tap, and the duration at 0, which makes Advance lift the
        // finger in the same call that puts it down.
        event.from = event.to = PointOf(entry.at("tap"), what + ".tap");
    } else if (entry.contains("drag")) {
        // This replaces the whole event, so `at` and the finger must be filled in after the
        // branches, not before.
        event = DragOf(entry.at("drag"), what + ".drag");
    } else if (entry.contains("key")) {
        event.kind = InputScript::Event::Kind::Key;
        event.key = KeyOf(entry.at("key"), what + ".key");
    } else {
        throw ScriptError{what + " needs \"at\" and exactly one of \"tap\", \"drag\" or \"key\""};
    }
    event.at = NumberOf(MemberOf(entry, "at", what), what + ".at");
    if (event.at < 0.0) {
        throw ScriptError{what + ".at cannot be negative"};
    }
    // The position in the file is unique, which keeps overlapping touches apart.
    event.fingerId = static_cast<int32_t>(index);
    return event;
}

engine::ScreenPoint Between(const engine::ScreenPoint& from, const engine::ScreenPoint& to, double share) {
    // A frame rarely lands exactly on the end of a drag; the clamp keeps a late one from
    // overshooting the target.
    const auto t = static_cast<float>(std::clamp(share, 0.0, 1.0));
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

}  // namespace

engine::Outcome<InputScript> InputScript::Read(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return engine::Failure{fmt::format("input script {}: cannot be read", file.string())};
    }
    const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return Parse(text, file.string());
}

engine::Outcome<InputScript> InputScript::Parse(std::string_view text, const std::string& name) {
    // The last argument turns exceptions off, so bad text comes back as a discarded value to be
    // tested.
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        return engine::Failure{fmt::format("input script {}: not valid JSON", name)};
    }
    if (!document.is_object() || !document.contains("events") || !document.at("events").is_array()) {
        return engine::Failure{fmt::format("input script {}: expected {{\"events\": [...]}}", name)};
    }
    try {
        std::vector<Event> events;
        for (const Json& entry : document.at("events")) {
            // The size before the push is the entry's index, so messages count events from 0.
            events.push_back(EventOf(entry, events.size()));
        }
        return InputScript(std::move(events));
    } catch (const ScriptError& error) {
        return engine::Failure{fmt::format("input script {}: {}", name, error.message)};
    }
}

void InputScript::Apply(engine::Input& input, double seconds) {
    // The whole list is scanned at each call, so events need not be sorted by time; those due
    // together are fed in file order.
    for (Event& event : m_events) {
        if (!event.finished && seconds >= event.at) {
            Advance(event, input, seconds);
        }
    }
}

bool InputScript::Done() const {
    // True at once for a script with no events.
    return std::all_of(m_events.begin(), m_events.end(), [](const Event& event) { return event.finished; });
}

void InputScript::Advance(Event& event, engine::Input& input, double seconds) {
    switch (event.kind) {
        case Event::Kind::Key:
            input.PressKey(event.key);
            input.ReleaseKey(event.key);
            event.finished = true;
            return;
        case Event::Kind::Tap:
        case Event::Kind::Drag:
            break;
    }
    if (!event.started) {
        input.BeginTouch(event.fingerId, event.from.x, event.from.y);
        event.started = true;
    }
    const double elapsed = seconds - event.at;
    // A zero duration goes straight to the end point and avoids dividing by zero. For a drag of
    // 0.5 s due at 2, a call at 2.25 gives a share of 0.25 / 0.5, the midpoint.
    const engine::ScreenPoint at =
        event.seconds > 0.0 ? Between(event.from, event.to, elapsed / event.seconds) : event.to;
    // No move is sent while the finger is still where it went down, as in a first call exactly at
    // the event's time.
    if (event.kind == Event::Kind::Drag && at != event.from) {
        input.MoveTouch(event.fingerId, at.x, at.y);
    }
    // The move above comes first, so the finger is at `to` when it lifts. If the first call comes
    // after the drag's full duration, the touch begins, moves and ends within that one call.
    if (elapsed >= event.seconds) {
        input.EndTouch(event.fingerId);
        event.finished = true;
    }
}

}  // namespace keel::player
