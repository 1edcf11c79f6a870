#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host/KeyCode.h"
#include "platform/host/ScreenPoint.h"
#include "platform/host/Touch.h"

namespace engine {

// Injectable input. Tests and the player inject presses, releases, the mouse position and touches
// at any time; the world calls Snapshot once at the start of each frame, and the queries answer for
// that frame only. Nothing is lost between snapshots: a key pressed and released in between reads
// as held, down and up in the next frame, and a touch that begins and ends in between reports
// Began in one frame and Ended in the next. The first finger on the screen also drives mouse
// button 0 and the mouse position, as on a phone. Main thread only.
class Input {
public:
    static constexpr int32_t MouseButtonCount = 7;

    // A key or button that is already in the requested state is left as it is. Keys beyond
    // KeyCode's range and buttons outside [0, MouseButtonCount) throw std::out_of_range.
    void PressKey(KeyCode key);
    void ReleaseKey(KeyCode key);
    void PressMouseButton(int32_t button);
    void ReleaseMouseButton(int32_t button);
    void SetMousePosition(float x, float y);
    // Begin throws std::invalid_argument for a finger that is already down; Move and End for one
    // that is not.
    void BeginTouch(int32_t fingerId, float x, float y);
    void MoveTouch(int32_t fingerId, float x, float y);
    void EndTouch(int32_t fingerId);

    void Snapshot();

    // Unknown keys and buttons read as not pressed.
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool GetMouseButton(int32_t button) const;
    bool GetMouseButtonDown(int32_t button) const;
    bool GetMouseButtonUp(int32_t button) const;
    ScreenPoint MousePosition() const { return m_frameMouse; }
    int32_t TouchCount() const { return static_cast<int32_t>(m_frameTouches.size()); }
    // Touches in the order their fingers went down; throws std::out_of_range for a bad index.
    const Touch& GetTouch(int32_t index) const;

private:
    static constexpr size_t kKeySlots = 512;
    static_assert(static_cast<size_t>(KeyCode::Mouse6) < kKeySlots, "every KeyCode needs a slot");
    using KeySet = std::bitset<kKeySlots>;

    struct LiveTouch {
        Touch touch;
        bool began = true;  // not yet reported
        bool moved = false;
        bool ended = false;
        bool endReported = false;
    };

    static std::optional<size_t> Slot(KeyCode key);
    static size_t RequireSlot(KeyCode key);
    static KeyCode MouseKey(int32_t button);
    static bool Has(const KeySet& keys, KeyCode key);
    LiveTouch& ActiveTouch(int32_t fingerId);
    TouchPhase Report(LiveTouch& live);

    KeySet m_held;
    KeySet m_wentDown;  // since the last snapshot
    KeySet m_wentUp;
    KeySet m_frameHeld;
    KeySet m_frameDown;
    KeySet m_frameUp;
    ScreenPoint m_mouse;
    ScreenPoint m_frameMouse;
    std::vector<LiveTouch> m_touches;
    std::optional<int32_t> m_primaryFinger;
    std::vector<Touch> m_frameTouches;
};

}  // namespace engine
