#pragma once

#include <glm/mat4x4.hpp>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector.h"

namespace engine {

// Column-major 4x4 matrices acting on column vectors (glm's): m * v, and a * b applies b first.
// glm::inverse and glm::transpose apply as they are.
using Matrix4x4 = glm::mat4;

// Scale first, then rotation, then translation: the local-to-parent matrix of a transform.
Matrix4x4 ComposeTrs(const Vector3& translation, const Quaternion& rotation, const Vector3& scale);

// The point (w = 1) through the matrix, divided by the resulting w when that is not 1. Inline, as
// ray casts run it for every graphic.
inline Vector3 TransformPoint(const Matrix4x4& matrix, const Vector3& point) {
    const Vector4 result = matrix * Vector4(point, 1.0f);
    return result.w == 1.0f ? Vector3(result) : Vector3(result) / result.w;
}

// The direction (w = 0) through the matrix: translation does not apply.
inline Vector3 TransformDirection(const Matrix4x4& matrix, const Vector3& direction) {
    return Vector3(matrix * Vector4(direction, 0.0f));
}

}  // namespace engine
