#pragma once

namespace engine {

class Camera;
class Image;

// A layer above the scene that takes part in the frame at fixed points (the UI: pointer events
// and canvases; later renderers). World::AddStageListener registers one; it must be removed before
// it is freed. Main thread only.
//
// The render phase hands every listener the frame's pixels: screen sized, rows from the top of the
// screen, opaque black before the first camera renders where no camera clears them. Without
// `drawPixels` nobody looks at this frame (World::SetFramePixelsWanted): the listeners bring their
// layout up to date, for the next input phase, and draw nothing.
class FrameStageListener {
public:
    virtual ~FrameStageListener() = default;
    // Right after the input snapshot, before the fixed steps.
    virtual void OnInputPhase() {}
    // First in the render phase, before any camera renders and before the pixels are cleared: lay
    // out what the cameras will draw; draw nothing.
    virtual void OnRenderBegin(Image& /*framebuffer*/, bool /*drawPixels*/) {}
    // Once for each camera rendered, after it cleared its pixel rect and before its image hooks:
    // draw what this camera sees, inside its pixel rect.
    virtual void OnCameraRender(Camera& /*camera*/, Image& /*framebuffer*/, bool /*drawPixels*/) {}
    // After every camera: draw over the whole frame (the overlay canvases).
    virtual void OnOverlayRender(Image& /*framebuffer*/, bool /*drawPixels*/) {}
};

}  // namespace engine
