#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math/Color.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Ray.h"
#include "platform/math/Rect.h"
#include "platform/math/RectInt.h"
#include "platform/math/Vector.h"
#include "platform/scene/Component.h"

namespace engine {

class Image;

// A camera of the scene: what part of the screen it draws (rect, a viewport in 0..1 of the screen),
// how it sees the world (perspective or orthographic, along +Z of its transform) and what it
// clears first. The world renders the active cameras once per frame, lowest depth first (World.h):
// each clears its pixel rect, the layers above the scene draw what it sees into it
// (FrameStageListener::OnCameraRender), then its image hooks (screen effects) run in the order they
// were added.
//
// Spaces, all left-handed with Y up:
//   camera space    the camera's position and rotation taken out (its scale is not): the camera at
//                   the origin looking along +Z, +X to the right of the picture;
//   clip space      ProjectionMatrix() * camera space; x / w and y / w run -1..1 across the
//                   viewport, z / w from -1 at the near plane to 1 at the far plane;
//   viewport point  (0, 0) at the bottom left of the viewport, (1, 1) at its top right, z the
//                   distance in front of the camera along its forward axis (camera-space z);
//   screen point    pixels of the screen, origin at its bottom left, z as for a viewport point.
// The pixel rect is `rect` clamped to the screen and scaled to it, its edges rounded to whole
// pixels: the pixels a camera clears and draws, and the rectangle its viewport points span.
// Main thread only.
class Camera final : public Component {
public:
    using ImageHook = std::function<void(Camera&)>;
    enum class ClearFlags : int32_t { SolidColor = 0, DepthOnly = 1, Nothing = 2 };

    // SolidColor fills the pixel rect with backgroundColor; DepthOnly and Nothing keep the pixels
    // the cameras before drew (the rasteriser keeps no depth yet, so the two are the same).
    ClearFlags clearFlags = ClearFlags::SolidColor;
    Color backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    // The layers it draws: bit n for layer n (Layers.h). All of them by default.
    int32_t cullingMask = -1;
    bool orthographic = false;
    // Half the viewport's height in world units, for an orthographic camera.
    float orthographicSize = 5.0f;
    // The vertical field of view in degrees, for a perspective camera.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    float depth = 0.0f;

    // Whether the camera draws objects of this layer.
    bool SeesLayer(int layer) const;
    // Whether its projection is one to see through: finite, with 0 < nearClipPlane < farClipPlane
    // and 0 < fieldOfView < 180 for a perspective camera, nearClipPlane < farClipPlane and
    // orthographicSize > 0 for an orthographic one. A camera without one (values from a document)
    // still clears its pixel rect, but draws nothing into it, and ray casts through it hit nothing.
    bool HasProjection() const;

    // On the world's screen, or on a screen of the given size.
    RectInt PixelRect() const;
    RectInt PixelRect(int32_t screenWidth, int32_t screenHeight) const;
    // The pixel rect's width / height, 1 while it is empty.
    float Aspect() const;

    Matrix4x4 WorldToCameraMatrix() const;
    Matrix4x4 ProjectionMatrix() const;

    Vector3 WorldToViewportPoint(const Vector3& world) const;
    // The point at viewport (x, y) and distance z in front of the camera.
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    // The ray from the near plane through the screen point: from the camera's eye for a perspective
    // camera, along the forward axis for an orthographic one.
    Ray ScreenPointToRay(const Vector2& screen) const;

    void AddImageHook(ImageHook hook) { m_imageHooks.push_back(std::move(hook)); }
    // Fills the pixel rect of the framebuffer (rows from the top of the screen) for SolidColor.
    void Clear(Image& framebuffer) const;
    // Whether Clear sets every pixel of the framebuffer.
    bool ClearsWholeFrame(const Image& framebuffer) const;
    // The end of the camera's render: counts it and runs the image hooks.
    void FinishRender();
    int64_t RenderedFrames() const { return m_renderedFrames; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    // Camera space to world space: the camera's position and rotation.
    Matrix4x4 CameraToWorldMatrix() const;

    std::vector<ImageHook> m_imageHooks;
    int64_t m_renderedFrames = 0;
};

}  // namespace engine
