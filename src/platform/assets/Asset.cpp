/*
 * Gives an asset its names and its bundle; the short name is whatever follows the last slash, or
 * everything without one.
 */
#include "platform/assets/Asset.h"

#include "platform/assets/AssetBundle.h"

namespace engine {

void Asset::Name(std::string_view pathInBundle, const Ref<AssetBundle>& bundle) {
    m_pathInBundle = pathInBundle;
    const std::size_t slash = pathInBundle.rfind('/');
    m_name = pathInBundle.substr(slash == std::string_view::npos ? 0 : slash + 1);
    m_bundle = bundle;
}

}  // namespace engine
