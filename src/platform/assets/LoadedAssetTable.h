#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetKind.h"
#include "platform/scene/Object.h"
#include "platform/scene/Ref.h"

namespace engine {

class AssetBundle;

// The objects loaded from one bundle, one per asset type and name, so that loading an asset again
// returns the same object. Owns them. Held by its AssetBundle; asynchronous loads still in flight
// observe it weakly, so nothing is added to a bundle unloaded meanwhile. Main thread only.
class LoadedAssetTable {
public:
    explicit LoadedAssetTable(const Ref<AssetBundle>& owner) : m_owner(owner) {}

    AssetBundle* Owner() const { return m_owner.Get(); }

    Asset* Find(std::type_index type, std::string_view name) const;
    // Keeps `asset` under the type and name, named after it and its bundle (Asset); one already
    // kept there wins and is returned.
    Asset& Keep(std::type_index type, std::string_view name, std::unique_ptr<Asset> asset);
    // A new T made from `data` and kept as Keep does; a T made over other assets of the bundle
    // takes them from the table (OnKept, see BundleAsset).
    template <BundleAsset T>
    T& KeepNew(std::string_view name, typename T::Data data) {
        Asset& kept = Keep(typeid(T), name, std::make_unique<T>(std::move(data)));
        if constexpr (requires(T& asset) { asset.OnKept(*this); }) {
            static_cast<T&>(kept).OnKept(*this);
        }
        return static_cast<T&>(kept);
    }
    // Every kept object, handed over; the table is empty afterwards.
    std::vector<std::unique_ptr<Object>> TakeAll();

private:
    using Assets = std::map<std::string, std::unique_ptr<Asset>, std::less<>>;

    Ref<AssetBundle> m_owner;
    std::map<std::type_index, Assets> m_assets;
};

}  // namespace engine
