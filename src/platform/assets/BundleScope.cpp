/*
 * Resolves a bundle's list name to the bundle itself or a dependency, checking on each call that
 * the own bundle still exists and is loaded.
 */
#include "platform/assets/BundleScope.h"

#include "platform/assets/AssetBundle.h"

namespace engine {

BundleScope::BundleScope(AssetBundle* own) : m_own(own) {}

AssetBundle* BundleScope::Find(std::string_view listName) const {
    AssetBundle* own = m_own.Get();
    if (own == nullptr || !own->IsLoaded()) {
        return nullptr;
    }
    if (listName.empty() || listName == own->ListName()) {
        return own;
    }
    return own->FindDependency(listName);
}

}  // namespace engine
