#include "ui/CameraScreenCanvasFitter.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "ui/ScreenFitting.h"

KEEL_COMPONENT(CameraScreenCanvasFitter);

void CameraScreenCanvasFitter::Awake() {
    m_scaler = GetSceneObject().GetComponent<engine::CanvasScaler>();
    m_resolution.Refresh(GetWorld().GetScreen());
    SetRect();
}

void CameraScreenCanvasFitter::Update() {
    if (m_resolution.Refresh(GetWorld().GetScreen())) {
        SetRect();
    }
}

void CameraScreenCanvasFitter::SetRect() {
    if (engine::CanvasScaler* scaler = m_scaler.Get()) {
        scaler->matchWidthOrHeight = ScreenFitting::CanvasMatch(m_resolution.Width(), m_resolution.Height());
    }
}
