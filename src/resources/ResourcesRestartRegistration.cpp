// The resources' part of the logic restart's teardown (see boot/BootServices.h): every asset bundle
// loader, active or not, is destroyed in instance-id order with one info line each; from then on
// it calls nothing back, and at the end of the frame it disposes its store (bundles unloaded with
// their objects, fetches stopped). Then the fetch host goes by its fixed name; the next fetch makes
// a new one.

#include <algorithm>
#include <string>
#include <vector>

#include "boot/BootServices.h"
#include "boot/UDebug.h"
#include "platform/scene/World.h"
#include "resources/AssetbundleLoader.h"
#include "resources/BundleFetchHost.h"

namespace {

void DestroyLoaders() {
    engine::World& world = engine::World::Instance();
    std::vector<AssetbundleLoader*> loaders = world.FindObjectsOfType<AssetbundleLoader>(true);
    std::sort(loaders.begin(), loaders.end(), [](const AssetbundleLoader* a, const AssetbundleLoader* b) {
        return a->GetInstanceID() < b->GetInstanceID();
    });
    for (AssetbundleLoader* loader : loaders) {
        UDebug::Log("[AssetbundleLoader] 重启逻辑, 销毁加载器 " + std::to_string(loader->GetInstanceID()));
        world.Destroy(*loader);
    }
}

const bool g_registered = [] {
    BootServices& services = BootServices::Instance();
    services.AddRestartTeardown(BootServices::RestartStage::ResourceLoaders, DestroyLoaders);
    services.AddRestartTeardown(BootServices::RestartStage::ServiceHosts,
                                BootServices::DestroyingRoots(std::string(BundleFetchHost::kObjectName)));
    return true;
}();

}  // namespace
