#pragma once

#include <array>

#include "platform/math/Rect.h"
#include "platform/scene/Transform.h"

namespace engine {

// A transform that places a rectangle inside its parent's rectangle, in the parent's local units:
//   size          = parentSize * (anchorMax - anchorMin) + sizeDelta
//   rect          = the rectangle of that size with the pivot at the local origin
//   localPosition = parentRect.min + parentSize * lerp(anchorMin, anchorMax, pivot) + anchoredPosition
// where the parent's rectangle is its RectTransform's rect (zero-sized at its origin for a parent
// without one). anchoredPosition3D is the stored position; its z is the local z. Changing any of
// these fields moves the children's rectangles too, so the whole subtree is marked dirty.
// offsetMin/offsetMax are the corners relative to the anchor corners; setting one moves that
// corner only. A child of a RectTransform is a RectTransform: an object gets one when it is made or
// moved below one (SceneObject::GetTransform), from a "rect" block of its scene document, or by
// SceneObject::AddRectTransform (a canvas or graphic on it). Main thread only.
class RectTransform final : public Transform {
public:
    using Transform::Transform;

    bool IsRect() const override { return true; }

    const Vector2& AnchorMin() const { return m_anchorMin; }
    void SetAnchorMin(const Vector2& anchor);
    const Vector2& AnchorMax() const { return m_anchorMax; }
    void SetAnchorMax(const Vector2& anchor);
    const Vector2& Pivot() const { return m_pivot; }
    void SetPivot(const Vector2& pivot);
    const Vector2& SizeDelta() const { return m_sizeDelta; }
    void SetSizeDelta(const Vector2& sizeDelta);

    Vector2 AnchoredPosition() const { return Vector2(StoredPosition()); }
    void SetAnchoredPosition(const Vector2& position);
    const Vector3& AnchoredPosition3D() const { return StoredPosition(); }
    void SetAnchoredPosition3D(const Vector3& position) { SetStoredPosition(position); }

    Vector2 OffsetMin() const;
    void SetOffsetMin(const Vector2& offset);
    Vector2 OffsetMax() const;
    void SetOffsetMax(const Vector2& offset);

    // In this transform's local units, the pivot at the origin.
    Rect GetRect() const;
    // The rectangle's corners in world space: bottom left, top left, top right, bottom right.
    std::array<Vector3, 4> GetWorldCorners() const;

protected:
    Vector3 AnchorOffset() const override;

private:
    // The parent's rectangle, zero-sized at its origin for a parent that is not a RectTransform.
    Rect ParentRect() const;

    Vector2 m_anchorMin{0.5f, 0.5f};
    Vector2 m_anchorMax{0.5f, 0.5f};
    Vector2 m_pivot{0.5f, 0.5f};
    Vector2 m_sizeDelta{100.0f, 100.0f};
};

}  // namespace engine
