#pragma once

#include <string>
#include <string_view>

#include "platform/scene/Object.h"
#include "platform/scene/Ref.h"

namespace engine {

class AssetBundle;

// Base of every asset type a bundle makes (textures, templates, materials, ...). A bundle names
// each asset it makes: GetName() is the asset name without its folders ("ui/icons/hero_bg" gives
// "hero_bg"), PathInBundle() the whole asset name the bundle knows it by, and GetBundle() the
// bundle that made it, held weakly. An asset made in code has neither name nor bundle. Main thread
// only, like every Object.
//
// Components refer to assets with Ref<T> fields; their documents store such a field as an asset
// reference (AssetReference.h, which a component with such a field includes).
class Asset : public Object {
public:
    const std::string& GetName() const { return m_name; }
    const std::string& PathInBundle() const { return m_pathInBundle; }
    // Absent for an asset made in code, and once its bundle object is freed.
    AssetBundle* GetBundle() const { return m_bundle.Get(); }

protected:
    Asset() = default;

private:
    friend class LoadedAssetTable;
    void Name(std::string_view pathInBundle, const Ref<AssetBundle>& bundle);

    std::string m_name;
    std::string m_pathInBundle;
    Ref<AssetBundle> m_bundle;
};

}  // namespace engine
