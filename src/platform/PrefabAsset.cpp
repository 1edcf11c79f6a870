#include "platform/PrefabAsset.h"

#include "platform/SceneAsset.h"
#include "platform/SceneDocument.h"

namespace engine {

PrefabAsset::Data PrefabAsset::Decode(std::vector<std::uint8_t> bytes) {
    return SceneAsset::Decode(std::move(bytes));
}

std::vector<SceneObject*> PrefabAsset::Instantiate(World& world, SceneObject* parent) const {
    return SceneDocument::Instantiate(world, m_document, parent);
}

}  // namespace engine
