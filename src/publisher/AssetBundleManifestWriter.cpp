/*
 * Collects bundles with their hash and dependencies in an ordered JSON object, then gives them out
 * as JSON text or as a bundle holding that text. Both bundle forms go through ToJson, so neither
 * is made from a list that the parser refuses.
 */
#include "publisher/AssetBundleManifestWriter.h"

#include "platform/assets/AssetBundleManifest.h"
#include "platform/core/Exception.h"
#include "publisher/AssetBundleWriter.h"

namespace engine {

AssetBundleManifestWriter& AssetBundleManifestWriter::Add(std::string bundle, Hash128 hash,
                                                          std::vector<std::string> deps) {
    // Tested first, because the assignment below would silently replace the earlier bundle.
    if (m_bundles.contains(bundle)) {
        throw Exception("AssetBundleManifestWriter: bundle " + bundle + " added twice");
    }
    m_bundles[bundle] = {{"hash", hash.ToString()}, {"deps", std::move(deps)}};
    return *this;
}

std::string AssetBundleManifestWriter::ToJson() const {
    std::string json = nlohmann::ordered_json{{"bundles", m_bundles}}.dump(2);
    // Called for its exceptions alone; the parsed list is dropped.
    AssetBundleManifest::Parse(json);
    return json;
}

std::vector<std::uint8_t> AssetBundleManifestWriter::ToBundle() const {
    return AssetBundleWriter().AddText(std::string(AssetBundleManifest::kAssetName), ToJson()).ToBytes();
}

void AssetBundleManifestWriter::WriteBundle(const std::filesystem::path& file) const {
    AssetBundleWriter().AddText(std::string(AssetBundleManifest::kAssetName), ToJson()).WriteFile(file);
}

}  // namespace engine
