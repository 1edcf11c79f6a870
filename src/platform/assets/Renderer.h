#pragma once

#include <vector>

#include "platform/assets/Material.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace engine {

// What draws an object: the materials it draws with, shared with everyone who uses them (assets of
// a bundle, asset references in documents). A slot may be empty. Lives with the asset layer since
// its fields are assets. Main thread only.
class Renderer final : public Component {
public:
    std::vector<Ref<Material>> sharedMaterials;

    // The first material; null when there is none.
    Material* GetSharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials.front().Get(); }
};

}  // namespace engine
