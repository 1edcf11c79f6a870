/*
 * Turns the size of a canvas's area into pixels per canvas unit, either fixed or relative to a
 * reference resolution.
 */
#include "platform/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(engine::CanvasScaler, uiScaleMode, referenceResolution, screenMatchMode, matchWidthOrHeight,
               scaleFactor);

namespace engine {

float CanvasScaler::ScaleFactorFor(const Vector2& screenSize) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) {
        return scaleFactor;
    }
    // Written as a negated test so that a NaN also ends here, before the divisions and logarithms.
    if (!(referenceResolution.x > 0.0f && referenceResolution.y > 0.0f && screenSize.x > 0.0f &&
          screenSize.y > 0.0f)) {
        return 1.0f;
    }
    const float width = screenSize.x / referenceResolution.x;
    const float height = screenSize.y / referenceResolution.y;
    switch (screenMatchMode) {
        case MatchMode::Expand:
            return std::min(width, height);
        case MatchMode::Shrink:
            return std::max(width, height);
        case MatchMode::MatchWidthOrHeight:
            break;
    }
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending logarithms weighs ratios evenly: width 4 and height 1 at match 0.5 give 2, where a
    // plain lerp would give 2.5.
    return std::exp2(std::lerp(std::log2(width), std::log2(height), match));
}

}  // namespace engine
