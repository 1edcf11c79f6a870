#pragma once

#include "platform/scene/Component.h"

namespace engine {

// A slider showing a value within [minValue, maxValue]; values beyond the range show as the nearest
// end, so a progress above the maximum shows as full. A range given with its ends swapped counts as
// the same range. Main thread only.
class Slider final : public Component {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    // The value as stored by a scene document or SetValue; read it through Value().
    float value = 0.0f;

    // Stores `newValue` limited to the range; NaN stores the lower end.
    void SetValue(float newValue);
    // The stored value limited to the current range (the range may have changed since).
    float Value() const;
    // Where Value() lies in the range, from 0 (lower end) to 1 (upper end); 0 for an empty range.
    float NormalizedValue() const;

private:
    float Limited(float candidate) const;
};

}  // namespace engine
