#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(engine::Slider, minValue, maxValue, value);

namespace engine {

float Slider::Limited(float candidate) const {
    const float low = std::min(minValue, maxValue);
    const float high = std::max(minValue, maxValue);
    return std::isnan(candidate) ? low : std::clamp(candidate, low, high);
}

void Slider::SetValue(float newValue) {
    value = Limited(newValue);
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
