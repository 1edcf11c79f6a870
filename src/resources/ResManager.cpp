/*
 * Forwards static calls to the one loader a ResourceFacade holds. Loading calls go through
 * Forward, and when it gives null they do nothing or return a fallback, dropping the callbacks
 * passed in uncalled. The id lists go straight to the facade and need no loader. The link-mode
 * flag sits beside the facade in State, and it must be set before Initialize for the attach to be
 * skipped.
 */
#include "resources/ResManager.h"

#include <utility>

#include "boot/MonoTool.h"
#include "boot/UDebug.h"
#include "resources/AssetbundleLoader.h"
#include "resources/ResourceFacade.h"

namespace KSN {

namespace {

// Everything ResManager keeps for the running game, in one place so that Reset misses nothing.
struct ResManagerState {
    ResourceFacade facade{"ResManager"};
    bool m_UseLinkMode = false;
};

// Built on first use, so a static initialiser in another source can call in without depending on
// initialisation order.
ResManagerState& State() {
    static ResManagerState state;
    return state;
}

}  // namespace

void ResManager::SetUseLinkMode(bool useLinkMode) {
    State().m_UseLinkMode = useLinkMode;
}

bool ResManager::UseLinkMode() {
    return State().m_UseLinkMode;
}

// Link mode is tested first, so a call made in it never reaches facade.Loader() and logs no
// missing-loader error.
AssetbundleLoader* ResManager::Forward() {
    return UseLinkMode() ? nullptr : State().facade.Loader();
}

void ResManager::Initialize(std::function<void(bool)> initOK) {
    if (UseLinkMode()) {
        return;
    }
    State().facade.Attach("", MonoTool::GetRuntimePlatformName() + MonoTool::GetAssetbundleSuffix(),
                          std::move(initOK));
}

std::shared_ptr<ABRequest> ResManager::LoadPrefabAsync(engine::AssetType t, const std::string& abName,
                                                       const std::string& mainAssetName,
                                                       ABRequest::SharpFunc func,
                                                       ABRequest::SharpErrorFunc errorFunc,
                                                       std::any userData) {
    // A null result means no request exists and neither func nor errorFunc will run, so a caller
    // waiting for either must check the returned pointer.
    AssetbundleLoader* loader = Forward();
    return loader == nullptr ? nullptr
                             : loader->LoadPrefabAsync(t, abName, mainAssetName, std::move(func),
                                                       std::move(errorFunc), std::move(userData));
}

void ResManager::LoadLevel(const std::string& abName, const std::string& assetName,
                           engine::LoadSceneMode mode, std::function<void()> func) {
    if (AssetbundleLoader* loader = Forward()) {
        loader->LoadLevel(abName, assetName, mode, std::move(func));
    }
}

void ResManager::UnloadLevel(const std::string& abName) {
    if (AssetbundleLoader* loader = Forward()) {
        loader->UnloadLevel(abName);
    }
}

void ResManager::UnloadPrefab(const std::shared_ptr<ABRequest>& id) {
    if (AssetbundleLoader* loader = Forward()) {
        loader->UnloadPrefab(id);
    }
}

bool ResManager::HasLoading() {
    AssetbundleLoader* loader = Forward();
    return loader != nullptr && loader->HasLoading();
}

std::shared_ptr<ABRequest> ResManager::LoadBytes(const std::string& abName,
                                                 std::function<void(const std::vector<std::uint8_t>&)> call) {
    AssetbundleLoader* loader = Forward();
    return loader == nullptr ? nullptr : loader->LoadBytesAsync(abName, std::move(call));
}

std::string ResManager::GetDataPath() {
    if (AssetbundleLoader* loader = Forward()) {
        return loader->GetDataPath();
    }
    // Reached in link mode as well as without a loader, and logged on each call; outside link mode
    // the facade's own error, logged once, may precede it.
    UDebug::LogError("非AB模式没有该方法");
    return "";
}

std::optional<std::string> ResManager::makeFullPath(const std::string& strFileName) {
    AssetbundleLoader* loader = Forward();
    // The fallback is an optional that holds the empty text, so has_value() alone does not tell
    // that no loader answered.
    return loader == nullptr ? std::optional<std::string>("") : loader->makeFullPath(strFileName);
}

void ResManager::UnloadUnusedAssets() {
    if (AssetbundleLoader* loader = Forward()) {
        loader->UnloadUnusedAssets();
    }
}

void ResManager::ResouceIdCollect(const engine::Object* wnd, std::int64_t id) {
    State().facade.Collectors().Collect(wnd, id);
}

void ResManager::ResouceIdReturn(const engine::Object* wnd, std::int64_t returnid,
                                 const ResourceIdCollectors::ReturnCall& returnCall) {
    State().facade.Collectors().Return(wnd, returnid, returnCall);
}

void ResManager::ResouceIdReturn(const engine::Object* wnd,
                                 const ResourceIdCollectors::ReturnCall& returnCall) {
    State().facade.Collectors().ReturnAll(wnd, returnCall);
}

// Skips the link-mode test, so a loader attached before link mode was switched on is still
// returned here while Forward gives null.
AssetbundleLoader* ResManager::Loader() {
    return State().facade.LiveLoader();
}

const ResourceIdCollectors& ResManager::Collectors() {
    return State().facade.Collectors();
}

void ResManager::Reset() {
    State().facade.Reset();
}

}  // namespace KSN
