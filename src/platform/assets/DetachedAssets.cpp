#include "platform/assets/DetachedAssets.h"

#include <algorithm>

namespace engine {

DetachedAssets& DetachedAssets::Instance() {
    static DetachedAssets assets;
    return assets;
}

void DetachedAssets::Adopt(std::vector<std::unique_ptr<Object>> assets) {
    for (auto& asset : assets) {
        m_assets.push_back(std::move(asset));
    }
}

std::size_t DetachedAssets::UnloadUnused() {
    // Every Ref holds a share of its target's lifeline; the object itself holds the only other one.
    const auto unused = [](const std::unique_ptr<Object>& asset) {
        return asset->GetLifeline().use_count() == 1;
    };
    const auto removed = std::erase_if(m_assets, unused);
    return static_cast<std::size_t>(removed);
}

}  // namespace engine
