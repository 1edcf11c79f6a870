#include "ui/CameraScreenFitter.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "ui/ScreenFitting.h"

KEEL_COMPONENT(CameraScreenFitter);

void CameraScreenFitter::Awake() {
    m_camera = GetSceneObject().GetComponent<engine::Camera>();
    m_resolution.Refresh(GetWorld().GetScreen());
    SetRect();
}

void CameraScreenFitter::Update() {
    if (m_resolution.Refresh(GetWorld().GetScreen())) {
        SetRect();
    }
}

void CameraScreenFitter::SetRect() {
    if (engine::Camera* camera = m_camera.Get()) {
        camera->rect = ScreenFitting::CameraViewport(m_resolution.Width(), m_resolution.Height());
    }
}
