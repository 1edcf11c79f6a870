#pragma once

namespace engine {

// A position on the screen in pixels, origin at the bottom left.
struct ScreenPoint {
    float x = 0;
    float y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

}  // namespace engine
