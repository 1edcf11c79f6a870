/*
 * Turns the JSON bundle list into a map that keeps the list's order, and answers queries from it.
 * Parse checks the shape, the hashes and the dependency names up front and throws through
 * Malformed, so each dependency in a parsed list has an entry of its own. GetAllDependencies
 * relies on this when it follows a dependency without testing for null. Queries for a name the
 * list lacks give an empty result, not an error.
 */
#include "platform/assets/AssetBundleManifest.h"

#include <set>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/Exception.h"

namespace engine {

namespace {

[[noreturn]] void Malformed(const std::string& fault) {
    throw Exception("malformed bundle list: " + fault);
}

// Only a missing key gives the default hash; a hash that is present but null, a number or
// unparsable text is refused.
Hash128 ReadHash(const std::string& bundle, const nlohmann::ordered_json& entry) {
    if (!entry.contains("hash")) {
        return {};
    }
    const nlohmann::ordered_json& hash = entry["hash"];
    const std::optional<Hash128> parsed =
        hash.is_string() ? Hash128::Parse(hash.get<std::string>()) : std::nullopt;
    if (!parsed) {
        Malformed("the hash of " + bundle + " is " + hash.dump() + ", not 32 hex digits");
    }
    return *parsed;
}

std::vector<std::string> ReadDeps(const std::string& bundle, const nlohmann::ordered_json& entry) {
    std::vector<std::string> deps;
    if (!entry.contains("deps")) {
        return deps;
    }
    if (!entry["deps"].is_array()) {
        Malformed("the deps of " + bundle + " are not a list");
    }
    for (const auto& dep : entry["deps"]) {
        if (!dep.is_string()) {
            Malformed("a dependency of " + bundle + " is " + dep.dump() + ", not a bundle name");
        }
        deps.push_back(dep.get<std::string>());
    }
    return deps;
}

}  // namespace

AssetBundleManifest AssetBundleManifest::Parse(std::string_view json) {
    // With exceptions switched off the parser reports bad input as a discarded value, so the fault
    // can go out in Malformed's wording.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        Malformed("not JSON");
    }
    if (!document.is_object() || !document.contains("bundles") || !document["bundles"].is_object()) {
        Malformed("no \"bundles\" object");
    }
    AssetBundleManifest manifest;
    for (const auto& [name, entry] : document["bundles"].items()) {
        if (!entry.is_object()) {
            Malformed("the entry of " + name + " is not an object");
        }
        manifest.m_bundles.emplace(name, Bundle{ReadHash(name, entry), ReadDeps(name, entry)});
    }
    // A dependency the list does not hold could never be fetched: better refused here.
    for (const auto& [name, bundle] : manifest.m_bundles) {
        for (const std::string& dep : bundle.deps) {
            // Checked once all bundles are in the map, so an entry may name a bundle that comes
            // later in the list.
            if (!manifest.Contains(dep)) {
                Malformed(name + " depends on " + dep + ", which the list does not hold");
            }
        }
    }
    return manifest;
}

std::optional<AssetBundleManifest> AssetBundleManifest::FromBundle(AssetBundle& bundle) {
    const Ref<TextAsset> list = bundle.LoadAsset<TextAsset>(kAssetName);
    if (!list) {
        return std::nullopt;
    }
    return Parse(list->Text());
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    names.reserve(m_bundles.size());
    for (const auto& [name, bundle] : m_bundles) {
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view name) const {
    const Bundle* bundle = Find(name);
    return bundle ? bundle->deps : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view name) const {
    std::vector<std::string> ordered;
    // Seeded with the name asked for, so a cycle leading back to it neither visits nor lists it.
    std::set<std::string, std::less<>> seen{std::string(name)};
    // Depth first with an explicit stack; a bundle is emitted once all it needs has been.
    struct Frame {
        const Bundle* bundle;
        std::size_t next;
    };
    const Bundle* root = Find(name);
    if (!root) {
        return ordered;
    }
    std::vector<Frame> stack{{root, 0}};
    // Runs in step with `stack`, one name per frame. The views point at the caller's name or at
    // strings inside the manifest, which do not move during this const method.
    std::vector<std::string_view> path{name};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.bundle->deps.size()) {
            // The bottom frame is the bundle asked for and is not listed. If a needs b and c, and
            // b needs c, the walk goes a, b, c and emits c, then b; when a reaches its own c, that
            // is already in `seen`, so the result is c, b.
            if (stack.size() > 1) {
                ordered.emplace_back(path.back());
            }
            stack.pop_back();
            path.pop_back();
            continue;
        }
        // The index moves on before the push below, which may reallocate the stack and leave `top`
        // dangling; `dep` refers into the manifest and stays valid.
        const std::string& dep = top.bundle->deps[top.next++];
        if (seen.insert(dep).second) {
            stack.push_back({Find(dep), 0});
            path.push_back(dep);
        }
    }
    return ordered;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(std::string_view name) const {
    const Bundle* bundle = Find(name);
    return bundle ? bundle->hash : Hash128{};
}

// The pointer refers into the map's own storage, so it holds only as long as the map is unchanged.
const AssetBundleManifest::Bundle* AssetBundleManifest::Find(std::string_view name) const {
    const auto found = m_bundles.find(std::string(name));
    return found == m_bundles.end() ? nullptr : &found->second;
}

}  // namespace engine
