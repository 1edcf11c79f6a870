#pragma once

#include "platform/math/Matrix4x4.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector.h"

namespace engine {

class SceneObject;

// The placement of a scene object: position, rotation and scale relative to its parent (local), and
// the same in the world. Every scene object has exactly one, made with it and never shared; it is
// not one of the object's components. The parent and the sibling order are the scene object's
// (Parent(), SetParent, sibling index): children are drawn in sibling order.
//
// The local-to-world matrix and its inverse are cached. A change of any local value marks this
// transform and every transform below it dirty; a dirty transform recomputes its matrix from its
// parent's when it is next read, and the inverse when that is next read. Invariant: a dirty transform's descendants are all dirty, so marking stops at the first
// transform that already is. Euler angles are degrees applied about Z, then X, then Y (Quaternion.h).
// Main thread only.
class Transform {
public:
    explicit Transform(SceneObject& owner) : m_owner(owner) {}
    virtual ~Transform() = default;
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& GetSceneObject() const { return m_owner; }
    // The parent object's transform; null for a root.
    Transform* Parent() const;

    Vector3 LocalPosition() const { return m_localPosition + AnchorOffset(); }
    void SetLocalPosition(const Vector3& position);
    const Quaternion& LocalRotation() const { return m_localRotation; }
    void SetLocalRotation(const Quaternion& rotation);
    const Vector3& LocalScale() const { return m_localScale; }
    void SetLocalScale(const Vector3& scale);
    // Each angle in [0, 360).
    Vector3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(QuaternionFromEuler(degrees)); }

    Vector3 Position() const { return Vector3(LocalToWorldMatrix()[3]); }
    void SetPosition(const Vector3& position);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& rotation);
    // The world scale read off the world matrix with the world rotation taken out: exact while no
    // ancestor combines a rotation with a non-uniform scale, an approximation otherwise.
    Vector3 LossyScale() const;

    // Inline while cached: ray casts read them for every graphic.
    const Matrix4x4& LocalToWorldMatrix() const { return m_dirty ? RecomputeLocalToWorld() : m_localToWorld; }
    const Matrix4x4& WorldToLocalMatrix() const {
        return m_dirty || m_inverseOutdated ? RecomputeWorldToLocal() : m_worldToLocal;
    }
    Vector3 TransformPoint(const Vector3& point) const {
        return engine::TransformPoint(LocalToWorldMatrix(), point);
    }
    Vector3 InverseTransformPoint(const Vector3& point) const {
        return engine::TransformPoint(WorldToLocalMatrix(), point);
    }
    Vector3 TransformDirection(const Vector3& direction) const {
        return engine::TransformDirection(LocalToWorldMatrix(), direction);
    }

    // Moves the object below `parent` (null: to the roots), as the last sibling. With `keepWorld`
    // the world position, rotation and scale stay as they were and the local values change; without
    // it the local values stay. Refuses cycles (std::invalid_argument). Below a RectTransform a
    // plain transform is replaced by one (SceneObject::GetTransform), and this one is gone: use the
    // object's GetTransform() afterwards.
    void SetParent(Transform* parent, bool keepWorld = true);

    size_t SiblingIndex() const;
    // Clamped to the siblings there are.
    void SetSiblingIndex(size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // True for a RectTransform.
    virtual bool IsRect() const { return false; }

protected:
    // Marks this transform and the subtree below it for recomputation of the world matrix.
    void MarkDirty();
    // What a RectTransform adds to the stored position: the point of the parent's rectangle its
    // anchors and pivot place it at. Zero for a plain transform.
    virtual Vector3 AnchorOffset() const { return Vector3(0.0f); }
    // The stored position without the anchor offset (a RectTransform's anchoredPosition3D).
    const Vector3& StoredPosition() const { return m_localPosition; }
    void SetStoredPosition(const Vector3& position);

private:
    friend class SceneObject;

    // Takes over the local values of the transform an object had before this one replaced it.
    void CopyLocalValues(const Transform& other);
    void SetLocalMatrix(const Matrix4x4& local);
    const Matrix4x4& RecomputeLocalToWorld() const;
    const Matrix4x4& RecomputeWorldToLocal() const;

    SceneObject& m_owner;
    Vector3 m_localPosition{0.0f};
    Quaternion m_localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 m_localScale{1.0f};
    mutable Matrix4x4 m_localToWorld{1.0f};
    mutable Matrix4x4 m_worldToLocal{1.0f};
    mutable bool m_dirty = true;
    // Set whenever m_localToWorld is recomputed.
    mutable bool m_inverseOutdated = true;
};

}  // namespace engine
