/*
 * Places a camera's viewport on the screen, converts points between world, viewport and screen,
 * and clears the viewport's pixels. The conversions chain through viewport points: the screen side
 * depends on PixelRect, the world side on the transform and the projection fields. Matrices and
 * rectangles are computed anew on each call, so a changed field takes effect at once. While
 * enabled, the camera is registered with its world.
 */
#include "platform/scene/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/host/Screen.h"
#include "platform/raster/Image.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(engine::Camera, clearFlags, backgroundColor, cullingMask, orthographic, orthographicSize,
               fieldOfView, nearClipPlane, farClipPlane, rect, depth);

namespace engine {
namespace {

// A viewport edge (0..1 of the screen; NaN counts as 0) in whole pixels of a side of `size`.
int32_t PixelEdge(float edge, int32_t size) {
    // fmax returns the other operand when one is NaN, so the inner call has to come first to turn
    // NaN into 0.
    const float clamped = std::fmin(std::fmax(edge, 0.0f), 1.0f);
    return static_cast<int32_t>(std::lround(static_cast<double>(clamped) * size));
}

}  // namespace

void Camera::OnEnable() {
    GetWorld().AddCamera(*this);
}

void Camera::OnDisable() {
    GetWorld().RemoveCamera(*this);
}

bool Camera::SeesLayer(int layer) const {
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 or
    // more is undefined.
    return layer >= 0 && layer < 32 && ((static_cast<uint32_t>(cullingMask) >> layer) & 1u) != 0;
}

bool Camera::HasProjection() const {
    // Comparisons with NaN are false, so NaN fields fail here. An orthographic near plane may be
    // negative, which is why it needs its own finiteness test; a perspective one lies between 0
    // and a finite far plane.
    const bool clipPlanes = std::isfinite(farClipPlane) && nearClipPlane < farClipPlane &&
                            (orthographic ? std::isfinite(nearClipPlane) : nearClipPlane > 0.0f);
    const bool extent = orthographic ? orthographicSize > 0.0f && std::isfinite(orthographicSize)
                                     : fieldOfView > 0.0f && fieldOfView < 180.0f;
    return clipPlanes && extent;
}

RectInt Camera::PixelRect() const {
    const Screen& screen = GetWorld().GetScreen();
    return PixelRect(screen.Width(), screen.Height());
}

RectInt Camera::PixelRect(int32_t screenWidth, int32_t screenHeight) const {
    // Edges are rounded, not sizes, so viewports that share an edge meet without a gap: on 1001
    // pixels an edge at 0.5 becomes 501, giving widths of 501 and 500. The max keeps a negative
    // width or height from producing a negative size.
    const int32_t left = PixelEdge(rect.x, screenWidth);
    const int32_t right = std::max(left, PixelEdge(rect.x + rect.width, screenWidth));
    const int32_t bottom = PixelEdge(rect.y, screenHeight);
    const int32_t top = std::max(bottom, PixelEdge(rect.y + rect.height, screenHeight));
    return {left, bottom, right - left, top - bottom};
}

float Camera::Aspect() const {
    const RectInt pixels = PixelRect();
    return pixels.IsEmpty() ? 1.0f : static_cast<float>(pixels.width) / static_cast<float>(pixels.height);
}

Matrix4x4 Camera::CameraToWorldMatrix() const {
    const Transform& transform = GetSceneObject().GetTransform();
    return glm::translate(Matrix4x4(1.0f), transform.Position()) * glm::mat4_cast(transform.Rotation());
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    const Transform& transform = GetSceneObject().GetTransform();
    // The inverse of CameraToWorldMatrix: the opposite steps in reverse order. The conjugate
    // equals the inverse rotation only for a unit quaternion.
    return glm::mat4_cast(glm::conjugate(transform.Rotation())) *
           glm::translate(Matrix4x4(1.0f), -transform.Position());
}

Matrix4x4 Camera::ProjectionMatrix() const {
    const float aspect = Aspect();
    if (orthographic) {
        return glm::orthoLH_NO(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize,
                               orthographicSize, nearClipPlane, farClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Vector4 view = WorldToCameraMatrix() * Vector4(world, 1.0f);
    const Vector4 clip = ProjectionMatrix() * view;
    // z is taken before projection so that ViewportToWorldPoint can use it as a distance. In
    // perspective, w equals that z: a point behind the camera has negative z and mirrored x and y,
    // and one at z = 0 has no finite position.
    return {(clip.x / clip.w + 1.0f) * 0.5f, (clip.y / clip.w + 1.0f) * 0.5f, view.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    // Half the viewport's height in world units at that distance.
    const float halfHeight =
        orthographic ? orthographicSize : viewport.z * std::tan(glm::radians(fieldOfView) * 0.5f);
    const Vector2 halfSize(halfHeight * Aspect(), halfHeight);
    // Maps 0..1 to -1..1 and scales it to world units. With a 90 degree field of view, aspect 2
    // and z = 10, the half size is (20, 10), so viewport (1, 0.5) becomes (20, 0) in camera space.
    const Vector2 view = (Vector2(viewport) * 2.0f - 1.0f) * halfSize;
    return Vector3(CameraToWorldMatrix() * Vector4(view, viewport.z, 1.0f));
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
    const RectInt pixels = PixelRect();
    return {static_cast<float>(pixels.x) + viewport.x * static_cast<float>(pixels.width),
            static_cast<float>(pixels.y) + viewport.y * static_cast<float>(pixels.height), viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
    const RectInt pixels = PixelRect();
    return {(screen.x - static_cast<float>(pixels.x)) / static_cast<float>(pixels.width),
            (screen.y - static_cast<float>(pixels.y)) / static_cast<float>(pixels.height), screen.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    const Vector3 viewport = ScreenToViewportPoint(Vector3(screen, nearClipPlane));
    const Vector3 onNearPlane = ViewportToWorldPoint(viewport);
    const Transform& transform = GetSceneObject().GetTransform();
    // Orthographic rays are all parallel. A perspective ray runs from the eye to the near plane
    // point, which must be in front of the eye or there is no direction to normalise.
    const Vector3 direction =
        orthographic ? transform.Rotation() * Vector3(0.0f, 0.0f, 1.0f) : onNearPlane - transform.Position();
    return {onNearPlane, glm::normalize(direction)};
}

void Camera::Clear(Image& framebuffer) const {
    if (clearFlags != ClearFlags::SolidColor) {
        return;
    }
    const RectInt pixels = PixelRect(framebuffer.Width(), framebuffer.Height());
    const Color32 fill = backgroundColor.ToColor32();
    // Viewport rows count from the bottom, image rows from the top: in an image 100 high, a rect
    // with y = 0 and height 25 fills rows 75 to 99.
    const int32_t firstRow = framebuffer.Height() - pixels.y - pixels.height;
    for (int32_t row = firstRow; row < firstRow + pixels.height; ++row) {
        const auto line =
            framebuffer.Row(row).subspan(static_cast<size_t>(pixels.x), static_cast<size_t>(pixels.width));
        std::fill(line.begin(), line.end(), fill);
    }
}

bool Camera::ClearsWholeFrame(const Image& framebuffer) const {
    // Compares whole pixels rather than `rect`, so a viewport that rounds to the full image counts
    // as well.
    return clearFlags == ClearFlags::SolidColor &&
           PixelRect(framebuffer.Width(), framebuffer.Height()) == framebuffer.Bounds();
}

void Camera::FinishRender() {
    // Counted before the hooks run, so they see this frame in RenderedFrames(). An exception from
    // a hook leaves the loop and skips the later ones.
    ++m_renderedFrames;
    for (size_t i = 0; i < m_imageHooks.size(); ++i) {
        m_imageHooks[i](*this);
    }
}

}  // namespace engine
