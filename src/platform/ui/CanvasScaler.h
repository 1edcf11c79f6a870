#pragma once

#include <cstdint>

#include "platform/math/Vector.h"
#include "platform/scene/Component.h"

namespace engine {

// How big a canvas's units are on the screen. Beside a root Canvas, which asks it for the scale
// factor whenever it lays itself out over the screen (every canvas update), so a new screen size or
// setting takes effect in the next frame.
//   ConstantPixelSize:  scaleFactor.
//   ScaleWithScreenSize, with w = W / referenceResolution.x and h = H / referenceResolution.y:
//     MatchWidthOrHeight  2 ^ lerp(log2 w, log2 h, matchWidthOrHeight)
//     Expand              min(w, h)  (the whole reference resolution stays on the screen)
//     Shrink              max(w, h)  (the reference resolution fills the screen)
// A reference resolution or screen size that is not positive gives 1. Main thread only.
class CanvasScaler final : public Component {
public:
    enum class ScaleMode : int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    enum class MatchMode : int32_t { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    Vector2 referenceResolution{800.0f, 600.0f};
    MatchMode screenMatchMode = MatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;
    float scaleFactor = 1.0f;

    float ScaleFactorFor(const Vector2& screenSize) const;
};

}  // namespace engine
