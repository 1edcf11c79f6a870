// The bundle list that comes with every resource set: an accepted list must answer every question
// about its own bundles within what it holds.

#include <set>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/core/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using keel::fuzz::Require;
    try {
        const engine::AssetBundleManifest manifest =
            engine::AssetBundleManifest::Parse(keel::fuzz::Text(data, size));
        for (const std::string& bundle : manifest.GetAllAssetBundles()) {
            Require(manifest.Contains(bundle), "a listed bundle the list does not contain");
            (void)manifest.GetAssetBundleHash(bundle);
            for (const std::string& dep : manifest.GetDirectDependencies(bundle)) {
                Require(manifest.Contains(dep), "a dependency outside the list");
            }
            const std::vector<std::string> all = manifest.GetAllDependencies(bundle);
            const std::set<std::string> distinct(all.begin(), all.end());
            Require(distinct.size() == all.size(), "a bundle reached twice");
            Require(!distinct.contains(bundle), "a bundle among its own dependencies");
        }
    } catch (const engine::Exception&) {
    }
    return 0;
}
