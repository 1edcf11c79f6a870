#pragma once

#include "platform/math/Rect.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"

// Keeps the update screen's controls out of a notch, on the canvas object of the screen, at Awake
// and in every Update (a new resolution or safe area shows in the same frame's drawing). The
// canvas is a camera canvas whose camera's viewport (CameraScreenFitter) makes the bars above and
// below or at the sides, so the canvas covers the game's picture only; `safeArea`, a child of the
// canvas, covers the part of it within the horizontal extent of the screen's safe area (clamped to
// the screen). Unlike SafeAreaHelper, which takes its parent for the whole screen, it works inside
// a letterboxed or pillarboxed viewport. A canvas without a camera covers the whole screen. A
// missing `safeArea` leaves nothing to fit. Main thread only.
class UpdateScreenLayout final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> safeArea;

    // The safe area's anchors within the frame (both in the same units), clamped to 0..1.
    static engine::Rect AnchorsWithin(const engine::Rect& frame, const engine::Rect& area);

protected:
    void Awake() override { Fit(); }
    void Update() override { Fit(); }

private:
    // The screen pixels the canvas covers.
    engine::Rect CanvasPixels() const;
    void Fit();
};
