#pragma once

#include <vector>

#include "platform/math/Vector.h"
#include "platform/scene/FrameStageListener.h"
#include "platform/ui/TextureCache.h"

namespace engine {

class Camera;
class Canvas;
class Image;

// The canvases' part of the frame. First in the render phase, before any camera renders, every
// root canvas is laid over its area (Canvas::FitToScreen) and every dirty mesh is rebuilt; then each
// camera draws the canvases it renders (DrawOrder(camera)) into its pixel rect, and after all
// cameras the overlay canvases are drawn over the frame in their order. One for the process,
// listening to the world while at least one canvas is enabled. Main thread only.
class CanvasUpdate final : public FrameStageListener {
public:
    static CanvasUpdate& Instance();

    void Add(Canvas& canvas);
    void Remove(Canvas& canvas);

    // The active sorting canvases of a known render mode (Canvas::HasKnownRenderMode), first to
    // last: those drawn by cameras by their camera's depth (world-space ones by their worldCamera's,
    // 0 without one), then the overlay canvases; each group by sortingOrder, then the farthest from
    // its camera first, equal ones in the order they were enabled. A ray cast takes the last one
    // first.
    std::vector<Canvas*> DrawOrder() const;
    // The active sorting canvases this camera draws, first to last: by sortingOrder, then the
    // farthest from the camera first.
    std::vector<Canvas*> DrawOrder(const Camera& camera) const;
    // Lays the root canvases over a screen of this size and rebuilds the dirty meshes.
    void Update(const Vector2& screenSize);

    void OnRenderBegin(Image& framebuffer, bool drawPixels) override;
    void OnCameraRender(Camera& camera, Image& framebuffer, bool drawPixels) override;
    void OnOverlayRender(Image& framebuffer, bool drawPixels) override;

private:
    CanvasUpdate() = default;

    std::vector<Canvas*> m_canvases;
    TextureCache m_textures;
};

}  // namespace engine
