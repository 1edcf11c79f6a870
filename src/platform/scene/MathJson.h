#pragma once

#include <nlohmann/json.hpp>

#include "platform/math/Color.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector.h"

namespace engine {

// The maths value types as they stand in documents: JSON arrays of numbers. A vector is [x, y] /
// [x, y, z] / [x, y, z, w], a quaternion [x, y, z, w], a colour [r, g, b, a], a rectangle
// [x, y, width, height]. Reading throws engine::Exception when the value is not an array of that
// many finite numbers (a float that cannot hold the number counts as not finite).
nlohmann::json VectorToJson(const float* components, size_t count);
// Fills `count` floats from the array; `what` names the value in the error.
void VectorFromJson(const nlohmann::json& json, float* components, size_t count, const char* what);

template <class V>
struct MathJson;

template <glm::length_t N>
struct MathJson<glm::vec<N, float>> {
    static nlohmann::json Write(const glm::vec<N, float>& value) { return VectorToJson(&value[0], N); }
    static glm::vec<N, float> Read(const nlohmann::json& json) {
        glm::vec<N, float> value(0.0f);
        VectorFromJson(json, &value[0], N,
                       N == 2   ? "a vector of 2"
                       : N == 3 ? "a vector of 3"
                                : "a vector of 4");
        return value;
    }
};

template <>
struct MathJson<Quaternion> {
    static nlohmann::json Write(const Quaternion& value) {
        const float components[] = {value.x, value.y, value.z, value.w};
        return VectorToJson(components, 4);
    }
    static Quaternion Read(const nlohmann::json& json) {
        float components[4];
        VectorFromJson(json, components, 4, "a quaternion [x, y, z, w]");
        return {components[3], components[0], components[1], components[2]};
    }
};

template <>
struct MathJson<Color> {
    static nlohmann::json Write(const Color& value) {
        const float components[] = {value.r, value.g, value.b, value.a};
        return VectorToJson(components, 4);
    }
    static Color Read(const nlohmann::json& json) {
        float c[4];
        VectorFromJson(json, c, 4, "a colour [r, g, b, a]");
        return {c[0], c[1], c[2], c[3]};
    }
};

template <>
struct MathJson<Rect> {
    static nlohmann::json Write(const Rect& value) {
        const float components[] = {value.x, value.y, value.width, value.height};
        return VectorToJson(components, 4);
    }
    static Rect Read(const nlohmann::json& json) {
        float c[4];
        VectorFromJson(json, c, 4, "a rectangle [x, y, width, height]");
        return {c[0], c[1], c[2], c[3]};
    }
};

}  // namespace engine
