#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/scene/Object.h"

namespace engine {

// The objects loaded from one bundle, one per asset type and name, so that loading an asset again
// returns the same object. Owns them. Held by its AssetBundle; asynchronous loads still in flight
// observe it weakly, so nothing is added to a bundle unloaded meanwhile. Main thread only.
class LoadedAssetTable {
public:
    Object* Find(std::type_index type, std::string_view name) const;
    // Keeps `asset` under the type and name; one already kept there wins and is returned.
    Object& Keep(std::type_index type, std::string_view name, std::unique_ptr<Object> asset);
    // Every kept object, handed over; the table is empty afterwards.
    std::vector<std::unique_ptr<Object>> TakeAll();

private:
    using Assets = std::map<std::string, std::unique_ptr<Object>, std::less<>>;

    std::map<std::type_index, Assets> m_assets;
};

}  // namespace engine
