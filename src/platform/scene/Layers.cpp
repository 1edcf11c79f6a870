#include "platform/scene/Layers.h"

#include <array>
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
    if (!World::HasInstance()) {
        return nullptr;
    }
    const nlohmann::json& settings = World::Instance().GetApplication().Settings();
    const auto found = settings.find("layers");
    return found != settings.end() && found->is_object() ? &*found : nullptr;
}

bool IsLayerIndex(const nlohmann::json& value) {
    return value.is_number_integer() && value.get<int>() >= 0 && value.get<int>() < 32;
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
        if (found != layers->end() && IsLayerIndex(*found)) {
            return found->get<int>();
        }
    }
    return NoLayer;
}

std::string Layers::LayerToName(int layer) {
    for (const auto& [builtinName, index] : kBuiltinLayers) {
        if (index == layer) {
            return std::string(builtinName);
        }
    }
    if (const nlohmann::json* layers = PackageLayers()) {
        for (const auto& [name, value] : layers->items()) {
            if (IsLayerIndex(value) && value.get<int>() == layer) {
                return name;
            }
        }
    }
    return {};
}

}  // namespace engine
