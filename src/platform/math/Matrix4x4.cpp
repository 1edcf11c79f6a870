#include "platform/math/Matrix4x4.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

Matrix4x4 ComposeTrs(const Vector3& translation, const Quaternion& rotation, const Vector3& scale) {
    const Matrix4x4 moved = glm::translate(Matrix4x4(1.0f), translation);
    return glm::scale(moved * glm::mat4_cast(rotation), scale);
}

Vector3 TransformPoint(const Matrix4x4& matrix, const Vector3& point) {
    const Vector4 result = matrix * Vector4(point, 1.0f);
    return result.w == 1.0f ? Vector3(result) : Vector3(result) / result.w;
}

Vector3 TransformDirection(const Matrix4x4& matrix, const Vector3& direction) {
    return Vector3(matrix * Vector4(direction, 0.0f));
}

}  // namespace engine
