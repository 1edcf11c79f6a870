/*
 * Parses a bundle entry's bytes into a scene document, with parse exceptions turned off so that
 * bad JSON comes back as a discarded value and gets this module's own exception.
 */
#include "platform/assets/SceneAsset.h"

#include "platform/core/Exception.h"

namespace engine {

SceneAsset::Data SceneAsset::Decode(std::vector<std::uint8_t> bytes) {
    nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded()) {
        throw Exception("not a JSON document");
    }
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
        throw Exception("not a scene document: no \"objects\" array");
    }
    return document;
}

}  // namespace engine
