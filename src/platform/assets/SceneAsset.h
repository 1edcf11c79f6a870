#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetKind.h"
#include "platform/assets/Asset.h"

namespace engine {

// A scene of a bundle: its scene document (see SceneDocument), checked to be a JSON object with an
// "objects" array; the objects themselves are checked when the document is instantiated. Owned by
// the bundle it was loaded from (see AssetBundle); main thread only.
class SceneAsset final : public Asset {
public:
    using Data = nlohmann::json;
    static constexpr AssetKind kKind = AssetKind::Scene;
    // Throws engine::Exception for text that is not JSON or not a scene document.
    static Data Decode(std::vector<std::uint8_t> bytes);

    explicit SceneAsset(Data document) : m_document(std::move(document)) {}

    const nlohmann::json& Document() const { return m_document; }

private:
    nlohmann::json m_document;
};

}  // namespace engine
