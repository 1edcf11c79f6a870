/*
 * Translates between layer names and indices, asking the built-in table first and then the
 * "layers" object in the application's settings, which is looked up again whenever the table has
 * no match.
 */
#include "platform/scene/Layers.h"

#include <array>
#include <cstdint>
#include <utility>

#include "platform/host/Application.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 5> kBuiltinLayers{{
    {"Default", 0},
    {"TransparentFX", 1},
    {"Ignore Raycast", 2},
    {"Water", 4},
    {"UI", 5},
}};

const nlohmann::json* PackageLayers() {
    // Before a World exists only the built-in layers can be found.
    if (!World::HasInstance()) {
        return nullptr;
    }
    const nlohmann::json& settings = World::Instance().GetApplication().Settings();
    const auto found = settings.find("layers");
    return found != settings.end() && found->is_object() ? &*found : nullptr;
}

// Compared at full width: as an int, 4294967304 would wrap to 8. (Above the int64_t range a number
// wraps to a negative one, which is refused as well.)
bool IsLayerIndex(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() < 32;
}

}  // namespace

int Layers::NameToLayer(std::string_view name) {
    for (const auto& [builtinName, index] : kBuiltinLayers) {
        if (builtinName == name) {
            return index;
        }
    }
    if (const nlohmann::json* layers = PackageLayers()) {
        const auto found = layers->find(std::string(name));
        // An index outside 0 to 31 counts as no entry: {"Hero": 40} gives NoLayer.
        if (found != layers->end() && IsLayerIndex(*found)) {
            return found->get<int>();
        }
    }
    return NoLayer;
}

std::string Layers::LayerToName(int layer) {
    // Built-in names win, so with {"Lake": 4} in the settings index 4 is still "Water".
    for (const auto& [builtinName, index] : kBuiltinLayers) {
        if (index == layer) {
            return std::string(builtinName);
        }
    }
    if (const nlohmann::json* layers = PackageLayers()) {
        // nlohmann walks the keys in sorted order, so with {"Villain": 8, "Hero": 8} index 8 gives
        // "Hero".
        for (const auto& [name, value] : layers->items()) {
            if (IsLayerIndex(value) && value.get<int>() == layer) {
                return name;
            }
        }
    }
    return {};
}

}  // namespace engine
