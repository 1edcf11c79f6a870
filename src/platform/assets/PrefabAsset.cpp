/*
 * Decodes a template exactly as a scene and instantiates it with references resolved through its
 * bundle.
 */
#include "platform/assets/PrefabAsset.h"

#include "platform/assets/BundleScope.h"
#include "platform/assets/SceneAsset.h"
#include "platform/scene/SceneDocument.h"

namespace engine {

PrefabAsset::Data PrefabAsset::Decode(std::vector<std::uint8_t> bytes) {
    return SceneAsset::Decode(std::move(bytes));
}

std::vector<SceneObject*> PrefabAsset::Instantiate(World& world, SceneObject* parent) const {
    // Built anew for each call and lent by pointer, so it lasts only until this returns.
    const BundleScope scope(GetBundle());
    return SceneDocument::Instantiate(world, m_document, parent, &scope);
}

}  // namespace engine
