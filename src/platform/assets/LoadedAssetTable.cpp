/*
 * Owns loaded assets in a map per type, each keyed by name, so two types may share a name. Find
 * never adds to either map, while Keep creates the type's map on demand.
 */
#include "platform/assets/LoadedAssetTable.h"

namespace engine {

Asset* LoadedAssetTable::Find(std::type_index type, std::string_view name) const {
    const auto assets = m_assets.find(type);
    if (assets == m_assets.end()) {
        return nullptr;
    }
    const auto found = assets->second.find(name);
    return found == assets->second.end() ? nullptr : found->second.get();
}

Asset& LoadedAssetTable::Keep(std::type_index type, std::string_view name, std::unique_ptr<Asset> asset) {
    Assets& assets = m_assets[type];
    auto found = assets.find(name);
    if (found == assets.end()) {
        // Only an asset that is really kept gets named; a duplicate is destroyed on return.
        asset->Name(name, m_owner);
        found = assets.emplace(std::string(name), std::move(asset)).first;
    }
    return *found->second;
}

std::vector<std::unique_ptr<Object>> LoadedAssetTable::TakeAll() {
    std::vector<std::unique_ptr<Object>> taken;
    for (auto& [type, assets] : m_assets) {
        for (auto& [name, asset] : assets) {
            taken.push_back(std::move(asset));
        }
    }
    // Drops the entries left holding null pointers, which Find and Keep would otherwise meet.
    m_assets.clear();
    return taken;
}

}  // namespace engine
