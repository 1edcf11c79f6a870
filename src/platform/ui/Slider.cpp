/*
 * Keeps a number within a range and turns it into anchors for the fill and handle rects. Pointer
 * events enter through SetValueAt, which converts a screen point to a value and passes it to
 * SetValue, which limits, stores and then redraws. Reading limits again, so the fields may be
 * written directly, but the rects then stay as they were until UpdateVisuals runs.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/RectTransformUtility.h"

KEEL_COMPONENT(engine::Slider, minValue, maxValue, value, fillRect, handleRect, direction);

namespace engine {

float Slider::Limited(float candidate) const {
    const float low = std::min(minValue, maxValue);
    const float high = std::max(minValue, maxValue);
    // NaN is handled first because std::clamp would return it unchanged.
    return std::isnan(candidate) ? low : std::clamp(candidate, low, high);
}

void Slider::SetValue(float newValue) {
    value = Limited(newValue);
    UpdateVisuals();
}

int Slider::Axis() const {
    return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1;
}

bool Slider::Reversed() const {
    return direction == Direction::RightToLeft || direction == Direction::TopToBottom;
}

void Slider::UpdateVisuals() {
    // Anchors count from the left or bottom, so a reversed slider mirrors the share: at 0.25,
    // RightToLeft gives 0.75 and the fill spans 0.75 to 1.
    const float shown = Reversed() ? 1.0f - NormalizedValue() : NormalizedValue();
    if (SceneObject* fill = fillRect.Get()) {
        RectTransform& rect = fill->AddRectTransform();
        Vector2 low(0.0f);
        Vector2 high(1.0f);
        (Reversed() ? low : high)[Axis()] = shown;
        rect.SetAnchorMin(low);
        rect.SetAnchorMax(high);
    }
    if (SceneObject* handle = handleRect.Get()) {
        RectTransform& rect = handle->AddRectTransform();
        Vector2 low(0.0f);
        Vector2 high(1.0f);
        low[Axis()] = shown;
        high[Axis()] = shown;
        rect.SetAnchorMin(low);
        rect.SetAnchorMax(high);
    }
}

void Slider::SetValueAt(const Vector2& screenPoint, const Camera* eventCamera) {
    // A handle without a parent falls through to the slider's own rect, not to the fill's parent.
    SceneObject* track = handleRect ? handleRect->Parent() : fillRect ? fillRect->Parent() : nullptr;
    const RectTransform& rect = (track != nullptr ? *track : GetSceneObject()).AddRectTransform();
    const std::optional<Vector2> local =
        RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, screenPoint, eventCamera);
    const float length = rect.GetRect().Size()[Axis()];
    // Written as a negation so that a NaN length is rejected along with zero, before the division
    // below.
    if (!local || !(length > 0.0f)) {
        return;
    }
    const float along = std::clamp(((*local)[Axis()] - rect.GetRect().Min()[Axis()]) / length, 0.0f, 1.0f);
    // Undoes the mirroring in UpdateVisuals: over 0..10, a RightToLeft press a quarter of the way
    // from the left gives 0.75 and stores 7.5.
    const float normalised = Reversed() ? 1.0f - along : along;
    const float low = std::min(minValue, maxValue);
    SetValue(low + normalised * (std::max(minValue, maxValue) - low));
}

float Slider::Value() const {
    return Limited(value);
}

float Slider::NormalizedValue() const {
    const float low = std::min(minValue, maxValue);
    const float span = std::max(minValue, maxValue) - low;
    return span > 0.0f ? (Value() - low) / span : 0.0f;
}

}  // namespace engine
