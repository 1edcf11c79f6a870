#pragma once

#include <cstdint>

#include "platform/math/Vector.h"

namespace engine {

class Camera;
class SceneObject;

// What the event system knows of one pointer (the mouse, or a finger) while it sends that pointer's
// events; the handlers receive it and may read everything. Positions are screen pixels, origin at
// the bottom left. The object fields are the objects that took each kind of event (null when none
// did): they stay valid for the duration of a handler call only. Main thread only.
class PointerEventData {
public:
    enum class InputButton : int32_t { Left = 0, Right = 1, Middle = 2 };

    int32_t pointerId = 0;
    Vector2 position{0.0f};
    // The movement since the previous event of this pointer.
    Vector2 delta{0.0f};
    Vector2 pressPosition{0.0f};
    InputButton button = InputButton::Left;
    // The cameras that the press target and the entered object were hit through; null for an
    // overlay canvas (and when there is no such object).
    Camera* pressEventCamera = nullptr;
    Camera* enterEventCamera = nullptr;
    SceneObject* pointerEnter = nullptr;
    SceneObject* pointerPress = nullptr;
    SceneObject* pointerDrag = nullptr;
    bool dragging = false;
    int32_t clickCount = 0;
    bool eligibleForClick = false;
};

}  // namespace engine
