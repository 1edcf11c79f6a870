/*
 * Collects key, mouse and touch events as they arrive and turns them into a fixed picture once per
 * frame. Injecting calls change the live state: held keys, the down and up edges, and the touch
 * list. Snapshot copies that state into the m_frame members, clears the edges and gives each touch
 * its phase. The queries read only the frame copies, so an event stays invisible until the next
 * Snapshot.
 */
#include "platform/host/Input.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace engine {

std::optional<size_t> Input::Slot(KeyCode key) {
    const auto value = static_cast<int32_t>(key);
    if (value < 0 || static_cast<size_t>(value) >= kKeySlots) {
        return std::nullopt;
    }
    return static_cast<size_t>(value);
}

size_t Input::RequireSlot(KeyCode key) {
    const auto slot = Slot(key);
    if (!slot) {
        throw std::out_of_range("not a key: " + std::to_string(static_cast<int32_t>(key)));
    }
    return *slot;
}

KeyCode Input::MouseKey(int32_t button) {
    if (button < 0 || button >= MouseButtonCount) {
        throw std::out_of_range("not a mouse button: " + std::to_string(button));
    }
    // Relies on the mouse key codes being consecutive from Mouse0, so button 2 is Mouse0 + 2.
    return static_cast<KeyCode>(static_cast<int32_t>(KeyCode::Mouse0) + button);
}

bool Input::Has(const KeySet& keys, KeyCode key) {
    const auto slot = Slot(key);
    return slot && keys.test(*slot);
}

void Input::PressKey(KeyCode key) {
    const size_t slot = RequireSlot(key);
    // Only a change of state records an edge, so a repeated press while the key is held does not
    // report down again.
    if (!m_held.test(slot)) {
        m_held.set(slot);
        m_wentDown.set(slot);
    }
}

void Input::ReleaseKey(KeyCode key) {
    const size_t slot = RequireSlot(key);
    if (m_held.test(slot)) {
        m_held.reset(slot);
        m_wentUp.set(slot);
    }
}

void Input::PressMouseButton(int32_t button) {
    PressKey(MouseKey(button));
}

void Input::ReleaseMouseButton(int32_t button) {
    ReleaseKey(MouseKey(button));
}

void Input::SetMousePosition(float x, float y) {
    m_mouse = ScreenPoint{x, y};
}

void Input::BeginTouch(int32_t fingerId, float x, float y) {
    // An ended touch may still be in the list waiting for its report, so the same finger id can
    // begin again beside it; only entries not ended count as down.
    const bool alreadyDown = std::any_of(m_touches.begin(), m_touches.end(), [&](const LiveTouch& live) {
        return live.touch.fingerId == fingerId && !live.ended;
    });
    if (alreadyDown) {
        throw std::invalid_argument("finger " + std::to_string(fingerId) + " is already down");
    }
    // Must be worked out before the push below, because the new touch would itself count as a
    // finger that is down.
    const bool firstFinger =
        std::none_of(m_touches.begin(), m_touches.end(), [](const LiveTouch& live) { return !live.ended; });
    m_touches.push_back(LiveTouch{Touch{fingerId, ScreenPoint{x, y}, TouchPhase::Began}});
    if (firstFinger) {
        m_primaryFinger = fingerId;
        SetMousePosition(x, y);
        PressMouseButton(0);
    }
}

void Input::MoveTouch(int32_t fingerId, float x, float y) {
    LiveTouch& live = ActiveTouch(fingerId);
    live.touch.position = ScreenPoint{x, y};
    live.moved = true;
    if (m_primaryFinger == fingerId) {
        SetMousePosition(x, y);
    }
}

void Input::EndTouch(int32_t fingerId) {
    ActiveTouch(fingerId).ended = true;
    // No other finger takes over the mouse. If fingers 1 and 2 are down and 1 lifts, the mouse
    // stays where it was until every finger is up and a new one begins.
    if (m_primaryFinger == fingerId) {
        m_primaryFinger.reset();
        ReleaseMouseButton(0);
    }
}

Input::LiveTouch& Input::ActiveTouch(int32_t fingerId) {
    const auto found = std::find_if(m_touches.begin(), m_touches.end(), [&](const LiveTouch& live) {
        return live.touch.fingerId == fingerId && !live.ended;
    });
    if (found == m_touches.end()) {
        throw std::invalid_argument("finger " + std::to_string(fingerId) + " is not down");
    }
    return *found;
}

// A touch that began since the last snapshot reports Began first, even when it has ended already;
// its end is then reported in the following frame.
TouchPhase Input::Report(LiveTouch& live) {
    // The flag is cleared whichever phase is returned, so a move made before Began is reported
    // does not show up as Moved a frame later; the position already includes it.
    const bool moved = std::exchange(live.moved, false);
    if (std::exchange(live.began, false)) {
        return TouchPhase::Began;
    }
    if (live.ended) {
        live.endReported = true;
        return TouchPhase::Ended;
    }
    return moved ? TouchPhase::Moved : TouchPhase::Stationary;
}

void Input::Snapshot() {
    // Adding the down edges keeps a quick tap visible: press and release between snapshots leaves
    // m_held clear, yet the key reads as held for this one frame.
    m_frameHeld = m_held | m_wentDown;
    m_frameDown = std::exchange(m_wentDown, KeySet{});
    m_frameUp = std::exchange(m_wentUp, KeySet{});
    m_frameMouse = m_mouse;

    // Drops touches whose Ended went out in the previous frame. Doing this before the loop gives
    // each ended touch exactly one frame with that phase.
    std::erase_if(m_touches, [](const LiveTouch& live) { return live.endReported; });
    m_frameTouches.clear();
    for (LiveTouch& live : m_touches) {
        live.touch.phase = Report(live);
        m_frameTouches.push_back(live.touch);
    }
}

bool Input::GetKey(KeyCode key) const {
    return Has(m_frameHeld, key);
}

bool Input::GetKeyDown(KeyCode key) const {
    return Has(m_frameDown, key);
}

bool Input::GetKeyUp(KeyCode key) const {
    return Has(m_frameUp, key);
}

bool Input::GetMouseButton(int32_t button) const {
    // The range check comes first because MouseKey throws for a bad button, while a query has to
    // answer false.
    return button >= 0 && button < MouseButtonCount && GetKey(MouseKey(button));
}

bool Input::GetMouseButtonDown(int32_t button) const {
    return button >= 0 && button < MouseButtonCount && GetKeyDown(MouseKey(button));
}

bool Input::GetMouseButtonUp(int32_t button) const {
    return button >= 0 && button < MouseButtonCount && GetKeyUp(MouseKey(button));
}

const Touch& Input::GetTouch(int32_t index) const {
    if (index < 0 || index >= TouchCount()) {
        throw std::out_of_range("no touch " + std::to_string(index) + " in this frame");
    }
    return m_frameTouches[static_cast<size_t>(index)];
}

}  // namespace engine
