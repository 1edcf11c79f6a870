#include "resources/UIResManager.h"

#include <utility>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "boot/UDebug.h"
#include "resources/AssetbundleLoader.h"
#include "resources/ResourceFacade.h"

namespace KSN {

namespace {

constexpr const char* kUISubFolder = "codeconfig";

// Everything UIResManager keeps for the running game, in one place so that Reset misses nothing.
struct UIResManagerState {
    ResourceFacade facade{"UIResManager"};
    bool m_UseAB = false;
};

UIResManagerState& State() {
    static UIResManagerState state;
    return state;
}

}  // namespace

bool UIResManager::UseAB() {
    return State().m_UseAB;
}

AssetbundleLoader* UIResManager::Forward() {
    return UseAB() ? State().facade.Loader() : nullptr;
}

void UIResManager::Initialize(std::function<void(bool)> initOK) {
    if (!GameMain::m_Instance) {
        UDebug::LogError("GameMain not find");
        return;
    }
    State().m_UseAB = GameMain::m_Instance->m_UseAB;
    if (!State().m_UseAB) {
        for (int i = 0; i < 3; ++i) {
            UDebug::LogError("当前是真机环境，但是UIRes居然没有使用AB，极有可能有问题");
        }
        return;
    }
    State().facade.Attach(kUISubFolder, std::string(kUISubFolder) + MonoTool::GetAssetbundleSuffix(),
                          std::move(initOK));
}

std::shared_ptr<ABRequest> UIResManager::LoadPrefabAsync(engine::AssetType t, const std::string& abName,
                                                         const std::string& mainAssetName,
                                                         ABRequest::SharpFunc func,
                                                         ABRequest::SharpErrorFunc errorFunc,
                                                         std::any userData) {
    AssetbundleLoader* loader = Forward();
    return loader == nullptr ? nullptr
                             : loader->LoadPrefabAsync(t, abName, mainAssetName, std::move(func),
                                                       std::move(errorFunc), std::move(userData));
}

std::shared_ptr<ABRequest> UIResManager::LoadBytes(
    const std::string& abName, std::function<void(const std::vector<std::uint8_t>&)> call) {
    AssetbundleLoader* loader = Forward();
    return loader == nullptr ? nullptr : loader->LoadBytesAsync(abName, std::move(call));
}

void UIResManager::UnloadPrefab(const std::shared_ptr<ABRequest>& id) {
    if (AssetbundleLoader* loader = Forward()) {
        loader->UnloadPrefab(id);
    }
}

std::optional<std::string> UIResManager::GetDataPath() {
    if (AssetbundleLoader* loader = Forward()) {
        return loader->GetDataPath();
    }
    UDebug::LogError("非AB模式没有该方法");
    return std::nullopt;
}

std::optional<std::string> UIResManager::makeFullPath(const std::string& strFileName) {
    AssetbundleLoader* loader = Forward();
    return loader == nullptr ? std::optional<std::string>("") : loader->makeFullPath(strFileName);
}

void UIResManager::ResouceIdCollect(const engine::Object* wnd, std::int64_t id) {
    State().facade.Collectors().Collect(wnd, id);
}

void UIResManager::ResouceIdReturn(const engine::Object* wnd, std::int64_t returnid,
                                   const ResourceIdCollectors::ReturnCall& returnCall) {
    State().facade.Collectors().Return(wnd, returnid, returnCall);
}

void UIResManager::ResouceIdReturn(const engine::Object* wnd,
                                   const ResourceIdCollectors::ReturnCall& returnCall) {
    State().facade.Collectors().ReturnAll(wnd, returnCall);
}

AssetbundleLoader* UIResManager::Loader() {
    return State().facade.LiveLoader();
}

const ResourceIdCollectors& UIResManager::Collectors() {
    return State().facade.Collectors();
}

void UIResManager::Reset() {
    State().facade.Reset();
}

}  // namespace KSN
