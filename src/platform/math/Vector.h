#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {

// The engine's vectors are glm's: component-wise arithmetic, dot/cross/length from <glm/geometric.hpp>.
// Conventions of the engine layer: left-handed, Y up, a camera looks along +Z; screen points have
// their origin at the bottom left, image pixels (engine::Image, the rasteriser) at the top left.
using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Vector2Int = glm::ivec2;

}  // namespace engine
