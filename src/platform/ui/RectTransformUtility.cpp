/*
 * Converts screen points by intersecting a ray with the rect's plane. Each method builds on the
 * one before: world point, then local point, then the containment test, and a missing intersection
 * passes through as an empty result or false.
 */
#include "platform/ui/RectTransformUtility.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "platform/math/Ray.h"
#include "platform/scene/Camera.h"
#include "platform/scene/RectTransform.h"

namespace engine {

std::optional<Vector3> RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect,
                                                                                const Vector2& screenPoint,
                                                                                const Camera* camera) {
    const Ray ray = camera != nullptr ? camera->ScreenPointToRay(screenPoint)
                                      : Ray{Vector3(screenPoint, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};
    const Vector3 normal = rect.TransformDirection(Vector3(0.0f, 0.0f, 1.0f));
    const float facing = glm::dot(normal, ray.direction);
    // The limit scales with the normal's length, so the rect's scale doesn't shift it. Written as
    // a negation, the test also turns away a zero normal and NaN, before the division below.
    if (!(std::abs(facing) > 1e-6f * glm::length(normal))) {
        return std::nullopt;
    }
    const float distance = glm::dot(rect.Position() - ray.origin, normal) / facing;
    // Without a camera a negative distance is valid: an unrotated overlay rect at z = -5 gives -5
    // and can still be hit.
    if (camera != nullptr && distance < 0.0f) {
        return std::nullopt;
    }
    return ray.GetPoint(distance);
}

std::optional<Vector2> RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                                const Vector2& screenPoint,
                                                                                const Camera* camera) {
    const std::optional<Vector3> world = ScreenPointToWorldPointInRectangle(rect, screenPoint, camera);
    if (!world) {
        return std::nullopt;
    }
    // The point lies in the rect's plane, so dropping the local z loses nothing but rounding
    // error.
    return Vector2(rect.InverseTransformPoint(*world));
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, const Vector2& screenPoint,
                                                        const Camera* camera) {
    const std::optional<Vector2> local = ScreenPointToLocalPointInRectangle(rect, screenPoint, camera);
    return local && rect.GetRect().Contains(*local);
}

}  // namespace engine
