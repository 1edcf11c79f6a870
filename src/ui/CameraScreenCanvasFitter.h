#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/CanvasScaler.h"
#include "ui/NativeResolution.h"

// Beside a canvas scaler: makes the canvas scale by height on screens wider than 20:9 and by width
// otherwise (ScreenFitting::CanvasMatch), when made and whenever the resolution changes. Without a
// scaler on its object it does nothing. Main thread only.
class CameraScreenCanvasFitter : public engine::Component {
protected:
    void Awake() override;
    void Update() override;

private:
    void SetRect();

    engine::Ref<engine::CanvasScaler> m_scaler;
    NativeResolution m_resolution;
};
