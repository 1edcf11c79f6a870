#pragma once

#include "platform/scene/Camera.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "ui/NativeResolution.h"

// Beside a camera: limits the camera's viewport to aspect ratios between 16:9 and 20:9, with bars
// above and below a narrower screen and at the sides of a wider one (ScreenFitting::CameraViewport),
// when made and whenever the resolution changes (applied in the next frame's Update). Without a
// camera on its object it does nothing. Main thread only.
class CameraScreenFitter : public engine::Component {
protected:
    void Awake() override;
    void Update() override;

private:
    void SetRect();

    engine::Ref<engine::Camera> m_camera;
    NativeResolution m_resolution;
};
