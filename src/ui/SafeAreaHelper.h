#pragma once

#include "platform/host/ScreenRect.h"
#include "platform/math/Vector.h"
#include "platform/scene/Component.h"

// Keeps its object's UI rectangle inside the horizontal part of the screen's safe area (away from
// notches and rounded corners at the sides) over the screen's full height: its anchors become
// ScreenFitting::SafeAreaAnchors, when made and in every frame in which the safe area or the
// screen size changed. An object without a rect transform is left alone. Main thread only.
class SafeAreaHelper : public engine::Component {
public:
    void RefreshSafeArea();

protected:
    void Awake() override { RefreshSafeArea(); }
    void Update() override { RefreshSafeArea(); }

private:
    engine::ScreenRect m_lastSafeArea;
    engine::Vector2Int m_lastScreenSize{0, 0};
};
