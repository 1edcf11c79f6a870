#pragma once

#include <functional>
#include <vector>

#include "platform/scene/Component.h"

namespace engine {

// A camera of the scene. The world renders the active cameras once per frame, lowest depth first;
// image hooks (screen effects) run in the order they were added, each time the camera renders.
class Camera final : public Component {
public:
    using ImageHook = std::function<void(Camera&)>;

    float depth = 0.0f;

    void AddImageHook(ImageHook hook) { m_imageHooks.push_back(std::move(hook)); }
    void Render();
    int64_t RenderedFrames() const { return m_renderedFrames; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<ImageHook> m_imageHooks;
    int64_t m_renderedFrames = 0;
};

}  // namespace engine
