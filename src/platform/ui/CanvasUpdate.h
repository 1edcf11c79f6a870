#pragma once

#include <vector>

#include "platform/math/Vector.h"
#include "platform/scene/FrameStageListener.h"
#include "platform/ui/TextureCache.h"

namespace engine {

class Canvas;
class Image;

// The canvases' part of the frame, the first step of the render phase after the cameras: every
// root canvas is laid over the screen, every dirty mesh is rebuilt, and the sorting canvases are
// drawn into the frame's pixels in their order (DrawOrder). One for the process, listening to the
// world while at least one canvas is enabled. Main thread only.
class CanvasUpdate final : public FrameStageListener {
public:
    static CanvasUpdate& Instance();

    void Add(Canvas& canvas);
    void Remove(Canvas& canvas);

    // The active sorting canvases, drawn first to last: world-space, then screen-space-camera, then
    // overlay canvases, each kind by sortingOrder, equal ones in the order they were enabled. A
    // ray cast takes the last one first.
    std::vector<Canvas*> DrawOrder() const;
    // Lays the root canvases over a screen of this size and rebuilds the dirty meshes.
    void Update(const Vector2& screenSize);

    void OnRenderBegin(Image& framebuffer, bool drawPixels) override;
    void OnOverlayRender(Image& framebuffer, bool drawPixels) override;

private:
    CanvasUpdate() = default;

    std::vector<Canvas*> m_canvases;
    TextureCache m_textures;
};

}  // namespace engine
