/*
 * Carries runs of floats to and from JSON arrays for the MathJson types, refusing an array of the
 * wrong length or with an unfit element.
 */
#include "platform/scene/MathJson.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/core/Exception.h"

namespace engine {

nlohmann::json VectorToJson(const float* components, size_t count) {
    nlohmann::json array = nlohmann::json::array();
    for (size_t i = 0; i < count; ++i) {
        array.push_back(components[i]);
    }
    return array;
}

void VectorFromJson(const nlohmann::json& json, float* components, size_t count, const char* what) {
    if (!json.is_array() || json.size() != count) {
        throw Exception(std::string("expected ") + what + ", not " + json.dump());
    }
    for (size_t i = 0; i < count; ++i) {
        // A non-number becomes NaN, so the finite check below refuses it too. 1e39 is finite as a
        // double but beyond a float, where the cast would be undefined.
        const double number = json[i].is_number() ? json[i].get<double>() : std::nan("");
        if (!std::isfinite(number) || std::abs(number) > std::numeric_limits<float>::max()) {
            throw Exception(std::string("expected ") + what + " of finite numbers, not " + json.dump());
        }
        components[i] = static_cast<float>(number);
    }
}

}  // namespace engine
