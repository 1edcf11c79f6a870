#pragma once

#include <cstdint>

#include "platform/host/ScreenPoint.h"

namespace engine {

enum class TouchPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3 };

// One finger on the screen as seen in one frame.
struct Touch {
    int32_t fingerId = 0;
    ScreenPoint position;
    TouchPhase phase = TouchPhase::Began;
};

}  // namespace engine
