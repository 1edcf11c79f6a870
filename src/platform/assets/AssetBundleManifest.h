#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/ordered_map.h>

#include "platform/core/Hash128.h"

namespace engine {

class AssetBundle;

// The bundle list of a resource set: every bundle with its content hash and the bundles it needs.
// It travels as the text asset "AssetBundleManifest" of the list's own bundle (PLATFORM.jpg or
// codeconfig.jpg):
//   {"bundles": {"ui/main.jpg": {"hash": "<32 hex>", "deps": ["ui/common.jpg"]}}}
// "hash" may be left out (the all-zero hash), and so may "deps". A plain value, safe to copy;
// it outlives the bundle it was read from.
class AssetBundleManifest {
public:
    static constexpr std::string_view kAssetName = "AssetBundleManifest";

    // Throws engine::Exception naming the fault: not JSON, no "bundles" object, a hash that is not 32
    // hex digits, a dependency that is not a text or names a bundle the list does not hold.
    static AssetBundleManifest Parse(std::string_view json);
    // The list held by `bundle`; nullopt when the bundle has no text asset "AssetBundleManifest".
    // Throws as Parse does when the list is malformed.
    static std::optional<AssetBundleManifest> FromBundle(AssetBundle& bundle);

    // In the order of the list.
    std::vector<std::string> GetAllAssetBundles() const;
    // Empty for a bundle the list does not hold.
    std::vector<std::string> GetDirectDependencies(std::string_view name) const;
    // Every bundle reached through dependencies, each once and never `name` itself; a bundle comes
    // after the bundles it needs, except where dependencies form a cycle.
    std::vector<std::string> GetAllDependencies(std::string_view name) const;
    // All zero for a bundle the list does not hold, or holds without a hash.
    Hash128 GetAssetBundleHash(std::string_view name) const;
    bool Contains(std::string_view name) const {
        return m_bundles.find(std::string(name)) != m_bundles.end();
    }

private:
    struct Bundle {
        Hash128 hash;
        std::vector<std::string> deps;
    };

    const Bundle* Find(std::string_view name) const;

    tsl::ordered_map<std::string, Bundle> m_bundles;
};

}  // namespace engine
