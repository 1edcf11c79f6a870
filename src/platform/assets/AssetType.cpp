/*
 * Starts a load for a type chosen at run time by calling that type's stored typed loader.
 */
#include "platform/assets/AssetType.h"

namespace engine {

std::shared_ptr<AnyAssetLoadRequest> AssetBundle::LoadAssetAsync(const AssetType& type,
                                                                 std::string_view name) {
    return type.StartLoad(*this, name);
}

}  // namespace engine
