#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetKind.h"
#include "platform/assets/Asset.h"

namespace engine {

class SceneObject;
class World;

// A template (prefab) of a bundle: a scene document whose objects are built on request, as often
// as needed. Owned by the bundle it was loaded from (see AssetBundle); main thread only.
class PrefabAsset final : public Asset {
public:
    using Data = nlohmann::json;
    static constexpr AssetKind kKind = AssetKind::Prefab;
    // The same checks as a scene's (SceneAsset::Decode).
    static Data Decode(std::vector<std::uint8_t> bytes);

    explicit PrefabAsset(Data document) : m_document(std::move(document)) {}

    const nlohmann::json& Document() const { return m_document; }

    // Builds the template's objects below `parent`, or as roots (SceneDocument::Instantiate, with its
    // errors). Its asset references resolve in the template's bundle and that bundle's dependencies
    // (BundleScope). The objects belong to the world, not to the template or its bundle.
    std::vector<SceneObject*> Instantiate(World& world, SceneObject* parent = nullptr) const;

private:
    nlohmann::json m_document;
};

}  // namespace engine
