#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Hash128.h"

namespace engine {

// Builds the bundle list of a resource set (see AssetBundleManifest) and the bundle that carries
// it, for the publisher and for tests. Bundles are listed in the order they were added. Not thread
// safe.
class AssetBundleManifestWriter {
public:
    // Throws engine::Exception for a bundle added twice.
    AssetBundleManifestWriter& Add(std::string bundle, Hash128 hash, std::vector<std::string> deps = {});

    // Checked as AssetBundleManifest::Parse checks it (a dependency on an unlisted bundle throws).
    std::string ToJson() const;
    // The list's own bundle: the text asset "AssetBundleManifest".
    std::vector<std::uint8_t> ToBundle() const;
    void WriteBundle(const std::filesystem::path& file) const;

private:
    nlohmann::ordered_json m_bundles = nlohmann::ordered_json::object();
};

}  // namespace engine
