/*
 * Builds a rotation from Euler angles as a product of three single-axis turns.
 */
#include "platform/math/Quaternion.h"

#include <glm/trigonometric.hpp>

namespace engine {

Quaternion QuaternionFromEuler(const Vector3& degrees) {
    const Vector3 radians = glm::radians(degrees);
    const Quaternion aboutX = glm::angleAxis(radians.x, Vector3(1, 0, 0));
    const Quaternion aboutY = glm::angleAxis(radians.y, Vector3(0, 1, 0));
    const Quaternion aboutZ = glm::angleAxis(radians.z, Vector3(0, 0, 1));
    // The rightmost factor acts first, so swapping factors changes the rotation.
    return aboutY * aboutX * aboutZ;
}

}  // namespace engine
