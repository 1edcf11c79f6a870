#pragma once

#include <memory>
#include <string_view>
#include <typeindex>

#include "platform/assets/AnyAssetLoadRequest.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetKind.h"

namespace engine {

// The type of asset a request asks a bundle for, as a value chosen at run time: its kind (which
// entry suffixes it reads) and its C++ type (which object it makes). AssetType::Of<T>() names a
// BundleAsset type; AssetBundle::LoadAssetAsync(AssetType, name) loads one. Two asset types are
// equal when their C++ types are. A plain value, usable on any thread; loads are main thread only.
class AssetType {
public:
    template <BundleAsset T>
    static AssetType Of() {
        return AssetType(T::kKind, typeid(T), [](AssetBundle& bundle, std::string_view name) {
            return std::shared_ptr<AnyAssetLoadRequest>(
                std::make_shared<TypedAnyAssetLoadRequest<T>>(bundle.LoadAssetAsync<T>(name)));
        });
    }

    AssetKind Kind() const { return m_kind; }
    std::type_index Type() const { return m_type; }
    // "text asset", "template", ... for messages.
    std::string_view Name() const { return AssetKindName(m_kind); }

    // AssetBundle::LoadAssetAsync<T>(name) for this type.
    std::shared_ptr<AnyAssetLoadRequest> StartLoad(AssetBundle& bundle, std::string_view name) const {
        return m_start(bundle, name);
    }

    friend bool operator==(const AssetType& a, const AssetType& b) { return a.m_type == b.m_type; }

private:
    using Start = std::shared_ptr<AnyAssetLoadRequest> (*)(AssetBundle&, std::string_view);

    AssetType(AssetKind kind, std::type_index type, Start start)
        : m_kind(kind), m_type(type), m_start(start) {}

    AssetKind m_kind;
    std::type_index m_type;
    Start m_start;
};

}  // namespace engine
