#include "platform/scene/Transform.h"

#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/matrix_decompose.hpp>

#include "platform/scene/SceneObject.h"

namespace engine {
namespace {

float Degrees0To360(float radians) {
    const float degrees = std::fmod(glm::degrees(radians), 360.0f);
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}

// The angles of R = Ry * Rx * Rz (QuaternionFromEuler's order), glm's matrices indexed [column][row].
Vector3 EulerFromRotation(const glm::mat3& r) {
    // Row 1 of R is (cos x sin z, cos x cos z, -sin x).
    const float cosX = std::sqrt(r[0][1] * r[0][1] + r[1][1] * r[1][1]);
    const float x = std::atan2(-r[2][1], cosX);
    if (cosX < 1e-6f) {
        // Looking straight up or down: Y and Z turn about the same axis; all of it goes to Y.
        return {Degrees0To360(x), Degrees0To360(std::atan2(-r[0][2], r[0][0])), 0.0f};
    }
    return {Degrees0To360(x), Degrees0To360(std::atan2(r[2][0], r[2][2])),
            Degrees0To360(std::atan2(r[0][1], r[1][1]))};
}

// Normalised only when it is not of unit length already: normalising a unit quaternion again can
// change its last bits, and a rotation read back from a document must be the one written.
Quaternion NearUnit(const Quaternion& rotation) {
    const float lengthSquared = glm::dot(rotation, rotation);
    return std::abs(lengthSquared - 1.0f) < 1e-6f ? rotation : glm::normalize(rotation);
}

}  // namespace

Transform* Transform::Parent() const {
    SceneObject* parent = m_owner.Parent();
    return parent == nullptr ? nullptr : &parent->GetTransform();
}

void Transform::SetLocalPosition(const Vector3& position) {
    SetStoredPosition(position - AnchorOffset());
}

void Transform::SetStoredPosition(const Vector3& position) {
    m_localPosition = position;
    MarkDirty();
}

void Transform::SetLocalRotation(const Quaternion& rotation) {
    m_localRotation = NearUnit(rotation);
    MarkDirty();
}

void Transform::SetLocalScale(const Vector3& scale) {
    m_localScale = scale;
    MarkDirty();
}

Vector3 Transform::LocalEulerAngles() const {
    return EulerFromRotation(glm::mat3_cast(m_localRotation));
}

void Transform::SetPosition(const Vector3& position) {
    const Transform* parent = Parent();
    SetLocalPosition(parent == nullptr ? position : parent->InverseTransformPoint(position));
}

Quaternion Transform::Rotation() const {
    const Transform* parent = Parent();
    return parent == nullptr ? m_localRotation : parent->Rotation() * m_localRotation;
}

void Transform::SetRotation(const Quaternion& rotation) {
    const Transform* parent = Parent();
    SetLocalRotation(parent == nullptr ? rotation : glm::inverse(parent->Rotation()) * rotation);
}

Vector3 Transform::LossyScale() const {
    const glm::mat3 unrotated = glm::mat3_cast(glm::inverse(Rotation())) * glm::mat3(LocalToWorldMatrix());
    return {unrotated[0][0], unrotated[1][1], unrotated[2][2]};
}

const Matrix4x4& Transform::RecomputeLocalToWorld() const {
    const Matrix4x4 local = ComposeTrs(LocalPosition(), m_localRotation, m_localScale);
    const Transform* parent = Parent();
    m_localToWorld = parent == nullptr ? local : parent->LocalToWorldMatrix() * local;
    m_dirty = false;
    m_inverseOutdated = true;
    return m_localToWorld;
}

const Matrix4x4& Transform::RecomputeWorldToLocal() const {
    m_worldToLocal = glm::inverse(LocalToWorldMatrix());
    m_inverseOutdated = false;
    return m_worldToLocal;
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    const Matrix4x4 world = LocalToWorldMatrix();
    // The move can replace this transform by a RectTransform: only the owner is used after it.
    SceneObject& owner = m_owner;
    owner.SetParent(parent == nullptr ? nullptr : &parent->m_owner);
    if (keepWorld) {
        owner.GetTransform().SetLocalMatrix(parent == nullptr ? world : parent->WorldToLocalMatrix() * world);
    }
}

void Transform::SetLocalMatrix(const Matrix4x4& local) {
    Vector3 scale;
    Quaternion rotation;
    Vector3 translation;
    Vector3 skew;
    Vector4 perspective;
    glm::decompose(local, scale, rotation, translation, skew, perspective);
    m_localScale = scale;
    m_localRotation = NearUnit(rotation);
    SetLocalPosition(translation);
}

size_t Transform::SiblingIndex() const {
    return m_owner.SiblingIndex();
}

void Transform::SetSiblingIndex(size_t index) {
    m_owner.SetSiblingIndex(index);
}

void Transform::SetAsLastSibling() {
    m_owner.SetSiblingIndex(SIZE_MAX);
}

void Transform::MarkDirty() {
    if (m_dirty) {
        return;
    }
    m_dirty = true;
    for (size_t i = 0; i < m_owner.ChildCount(); ++i) {
        m_owner.Child(i).GetTransform().MarkDirty();
    }
}

void Transform::CopyLocalValues(const Transform& other) {
    m_localRotation = other.m_localRotation;
    m_localScale = other.m_localScale;
    SetLocalPosition(other.LocalPosition());
}

}  // namespace engine
