#pragma once

#include <string_view>

#include "platform/scene/DocumentScope.h"
#include "platform/scene/Ref.h"

namespace engine {

class AssetBundle;

// The scope of a document that came from a bundle (a template or a scene): its asset references
// resolve in that bundle when they name no bundle, or its own list name, and otherwise in the
// bundle's dependencies by their list names (AssetBundle::SetDependencies). Holds the bundle weakly:
// once it is unloaded nothing resolves. Main thread only.
class BundleScope final : public DocumentScope {
public:
    explicit BundleScope(AssetBundle* own);

    // The loaded bundle a reference naming `listName` ("" for none) reaches; null when there is none.
    AssetBundle* Find(std::string_view listName) const;
    // Whether a reference to an asset of `bundle` may leave the bundle out.
    bool IsOwn(const AssetBundle& bundle) const { return m_own.Get() == &bundle; }

private:
    Ref<AssetBundle> m_own;
};

}  // namespace engine
