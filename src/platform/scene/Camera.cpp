#include "platform/scene/Camera.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(engine::Camera, depth);

namespace engine {

void Camera::OnEnable() { GetWorld().AddCamera(*this); }

void Camera::OnDisable() { GetWorld().RemoveCamera(*this); }

void Camera::Render() {
    ++m_renderedFrames;
    for (size_t i = 0; i < m_imageHooks.size(); ++i) {
        m_imageHooks[i](*this);
    }
}

}  // namespace engine
