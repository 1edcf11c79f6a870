#pragma once

#include "platform/math/Rect.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"

// Fits the update screen to the device's screen, on the canvas object of the screen (whose scaler
// CameraScreenCanvasFitter sets), at Awake and in every Update (a new resolution or safe area
// shows in the same frame's drawing):
//   - `frame`, a child of the canvas, covers the game's picture: bars above and below a screen
//     narrower than 16:9, at the sides of one wider than 20:9 (ScreenFitting::CameraViewport);
//   - `safeArea`, a child of `frame`, covers the part of the frame within the horizontal extent of
//     the screen's safe area (clamped to the screen), so controls keep out of a notch. Unlike
//     SafeAreaHelper, which takes its parent for the whole screen, it works inside a letterboxed
//     or pillarboxed frame.
// Each reference may be missing; what it would fit is left alone. Main thread only.
class UpdateScreenLayout final : public engine::Component {
public:
    engine::Ref<engine::SceneObject> frame;
    engine::Ref<engine::SceneObject> safeArea;

    // The safe area's anchors within the frame (both in screen-normalised units), clamped to 0..1.
    static engine::Rect AnchorsWithin(const engine::Rect& frame, const engine::Rect& area);

protected:
    void Awake() override { Fit(); }
    void Update() override { Fit(); }

private:
    void Fit();
};
