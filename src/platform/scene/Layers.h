#pragma once

#include <string>
#include <string_view>

namespace engine {

// The engine's layer-name table: the built-in layers (0 "Default", 1 "TransparentFX",
// 2 "Ignore Raycast", 4 "Water", 5 "UI") and the package's own from the app.json setting
// "layers" ({"Hero": 8}), indices 0 to 31.
class Layers {
public:
    static constexpr int NoLayer = -1;

    // NoLayer for a name that is not in the table.
    static int NameToLayer(std::string_view name);
    // Empty for an index without a name.
    static std::string LayerToName(int layer);
};

}  // namespace engine
