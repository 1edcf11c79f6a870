#pragma once

#include "platform/scene/Component.h"
#include "platform/math/Vector.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerHandlers.h"

namespace engine {

// A slider showing a value within [minValue, maxValue]; values beyond the range show as the nearest
// end, so a progress above the maximum shows as full. A range given with its ends swapped counts as
// the same range.
//
// It shows the value through two rect transforms it drives: fillRect spans from the start end to
// the value (its anchors along the slider's direction are 0 and the normalised value) and
// handleRect sits at the value (both anchors there); across the direction they span 0..1. They
// follow every SetValue and each time the slider is enabled. A press or a drag of the pointer on
// it sets the value of the point along the handle's parent rect (the fill's parent without a
// handle, the slider's own rect without either). Main thread only.
class Slider final : public Component, public IPointerDownHandler, public IDragHandler {
public:
    enum class Direction : int32_t { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    float minValue = 0.0f;
    float maxValue = 1.0f;
    // The value as stored by a scene document or SetValue; read it through Value().
    float value = 0.0f;
    Ref<SceneObject> fillRect;
    Ref<SceneObject> handleRect;
    Direction direction = Direction::LeftToRight;

    // Stores `newValue` limited to the range; NaN stores the lower end.
    void SetValue(float newValue);
    // The stored value limited to the current range (the range may have changed since).
    float Value() const;
    // Where Value() lies in the range, from 0 (lower end) to 1 (upper end); 0 for an empty range.
    float NormalizedValue() const;

    // Sets the anchors of fillRect and handleRect from the value.
    void UpdateVisuals();

    void OnPointerDown(PointerEventData& data) override { SetValueAt(data.position, data.pressEventCamera); }
    void OnDrag(PointerEventData& data) override { SetValueAt(data.position, data.pressEventCamera); }

protected:
    void OnEnable() override { UpdateVisuals(); }

private:
    float Limited(float candidate) const;
    int Axis() const;
    bool Reversed() const;
    void SetValueAt(const Vector2& screenPoint, const Camera* eventCamera);
};

}  // namespace engine
