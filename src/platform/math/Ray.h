#pragma once

#include "platform/math/Vector.h"

namespace engine {

// A half-line: the points origin + direction * t for t >= 0. The direction of a ray made by the
// engine (Camera::ScreenPointToRay) has length 1.
struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};

    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
