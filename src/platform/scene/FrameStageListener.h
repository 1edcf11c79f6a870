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
    // opaque black at the start of the render phase, rows from the top of the screen).
    virtual void OnRenderPhase(Image& /*framebuffer*/) {}
};

}  // namespace engine
