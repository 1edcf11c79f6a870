/*
 * Builds a transform's matrix with glm.
 */
#include "platform/math/Matrix4x4.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

Matrix4x4 ComposeTrs(const Vector3& translation, const Quaternion& rotation, const Vector3& scale) {
    const Matrix4x4 moved = glm::translate(Matrix4x4(1.0f), translation);
    // glm::scale multiplies on the right, so scaling reaches a vector first.
    return glm::scale(moved * glm::mat4_cast(rotation), scale);
}

}  // namespace engine
