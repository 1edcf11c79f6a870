#pragma once

#include <glm/gtc/quaternion.hpp>

#include "platform/math/Vector.h"

namespace engine {

// Rotations. Quaternion * Vector3 rotates the vector; a * b applies b first, then a.
using Quaternion = glm::quat;

// The rotation of Euler angles in degrees: about Z first, then about X, then about Y (a positive
// angle about X turns +Y towards +Z).
Quaternion QuaternionFromEuler(const Vector3& degrees);

}  // namespace engine
