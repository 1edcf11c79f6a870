#pragma once

namespace engine {

class Image;

// A layer above the scene that takes part in the frame at two fixed points (the UI: pointer events
// and canvases). World::AddStageListener registers one; it must be removed before it is freed.
// Main thread only.
class FrameStageListener {
public:
    virtual ~FrameStageListener() = default;
    // Right after the input snapshot, before the fixed steps.
    virtual void OnInputPhase() {}
    // In the render phase, after the cameras: draws into the frame's pixels (screen sized, cleared to
    // opaque black at the start of the render phase, rows from the top of the screen). Without
    // `drawPixels` nobody looks at this frame (World::SetFramePixelsWanted): the listener brings
    // its layout up to date, for the next input phase, and draws nothing.
    virtual void OnRenderPhase(Image& /*framebuffer*/, bool /*drawPixels*/) {}
};

}  // namespace engine
