#include "platform/ui/RectTransformUtility.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "platform/scene/RectTransform.h"

namespace engine {

std::optional<Vector3> RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect,
                                                                                const Vector2& screenPoint) {
    const Vector3 origin(screenPoint, 0.0f);
    const Vector3 along(0.0f, 0.0f, 1.0f);
    const Vector3 normal = rect.TransformDirection(along);
    const float facing = glm::dot(normal, along);
    if (!(std::abs(facing) > 1e-6f * glm::length(normal))) {
        return std::nullopt;
    }
    const float distance = glm::dot(rect.Position() - origin, normal) / facing;
    return origin + along * distance;
}

std::optional<Vector2> RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                                                const Vector2& screenPoint) {
    const std::optional<Vector3> world = ScreenPointToWorldPointInRectangle(rect, screenPoint);
    if (!world) {
        return std::nullopt;
    }
    return Vector2(rect.InverseTransformPoint(*world));
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect,
                                                        const Vector2& screenPoint) {
    const std::optional<Vector2> local = ScreenPointToLocalPointInRectangle(rect, screenPoint);
    return local && rect.GetRect().Contains(*local);
}

}  // namespace engine
