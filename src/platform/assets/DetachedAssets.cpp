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
    // An asset may hold others (a sprite its texture), which become unused once it is freed.
    std::size_t removed = 0;
    for (std::size_t pass = std::erase_if(m_assets, unused); pass > 0; pass = std::erase_if(m_assets, unused)) {
        removed += pass;
    }
    return removed;
}

}  // namespace engine
