/*
 * Computes a rectangle from its parent's rectangle, the anchors, the pivot and the size delta.
 * Nothing derived is stored here: GetRect and AnchorOffset ask ParentRect on each call, and the
 * offset setters are rewritten as changes of size and anchored position.
 */
#include "platform/scene/RectTransform.h"

#include <glm/common.hpp>

namespace engine {

void RectTransform::SetAnchorMin(const Vector2& anchor) {
    m_anchorMin = anchor;
    MarkDirty();
}

void RectTransform::SetAnchorMax(const Vector2& anchor) {
    m_anchorMax = anchor;
    MarkDirty();
}

void RectTransform::SetPivot(const Vector2& pivot) {
    m_pivot = pivot;
    MarkDirty();
}

void RectTransform::SetSizeDelta(const Vector2& sizeDelta) {
    m_sizeDelta = sizeDelta;
    MarkDirty();
}

void RectTransform::SetAnchoredPosition(const Vector2& position) {
    SetStoredPosition(Vector3(position, StoredPosition().z));
}

Vector2 RectTransform::OffsetMin() const {
    return AnchoredPosition() - m_sizeDelta * m_pivot;
}

void RectTransform::SetOffsetMin(const Vector2& offset) {
    // Measured before the size changes, because OffsetMin depends on it. With pivot 0.5, size
    // delta 100 and position 0, the offset is -50; setting -30 moves it by 20, giving size 80 and
    // position 10, and OffsetMax stays 50.
    const Vector2 moved = offset - OffsetMin();
    m_sizeDelta -= moved;
    SetAnchoredPosition(AnchoredPosition() + moved * (Vector2(1.0f) - m_pivot));
}

Vector2 RectTransform::OffsetMax() const {
    return AnchoredPosition() + m_sizeDelta * (Vector2(1.0f) - m_pivot);
}

void RectTransform::SetOffsetMax(const Vector2& offset) {
    const Vector2 moved = offset - OffsetMax();
    m_sizeDelta += moved;
    SetAnchoredPosition(AnchoredPosition() + moved * m_pivot);
}

Rect RectTransform::GetRect() const {
    // A parent 200 wide with anchors 0 and 1 and a size delta of -20 gives 180; pivot 0.5 then
    // puts the left edge at -90.
    const Vector2 size = ParentRect().Size() * (m_anchorMax - m_anchorMin) + m_sizeDelta;
    return {-m_pivot.x * size.x, -m_pivot.y * size.y, size.x, size.y};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    const Rect rect = GetRect();
    return {
        TransformPoint({rect.XMin(), rect.YMin(), 0.0f}), TransformPoint({rect.XMin(), rect.YMax(), 0.0f}),
        TransformPoint({rect.XMax(), rect.YMax(), 0.0f}), TransformPoint({rect.XMax(), rect.YMin(), 0.0f})};
}

Vector3 RectTransform::AnchorOffset() const {
    const Rect parent = ParentRect();
    const Vector2 anchor = glm::mix(m_anchorMin, m_anchorMax, m_pivot);
    return Vector3(parent.Min() + parent.Size() * anchor, 0.0f);
}

Rect RectTransform::ParentRect() const {
    const Transform* parent = Parent();
    // IsRect makes the downcast valid. GetRect calls back here for the parent, so a query climbs
    // until an ancestor is no rectangle.
    return parent != nullptr && parent->IsRect() ? static_cast<const RectTransform*>(parent)->GetRect()
                                                 : Rect{};
}

}  // namespace engine
