#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetType.h"
#include "platform/assets/SceneManager.h"
#include "platform/scene/Object.h"
#include "resources/ABRequest.h"
#include "resources/ResourceIdCollectors.h"

class AssetbundleLoader;

namespace KSN {

// The game modules' way to the main resource set (scenes, models, effects: the resource root). A
// static facade over one AssetbundleLoader on the boot object, made by Initialize. In link mode
// (set by the game) resources come from the scenes' own references (ResLinker) instead of bundles,
// and every forwarding call does nothing and gives its fallback; so does every call while no loader
// lives (before Initialize, and after a logic restart until the new game calls it again), which logs
// one error. The per-window id lists work in both modes. The logic restart drops the loader and the lists.
// Main thread only.
class ResManager {
public:
    static constexpr std::int64_t IdNone = 0;

    static void SetUseLinkMode(bool useLinkMode);
    static bool UseLinkMode();

    // In link mode returns at once and `initOK` is not called. Otherwise attaches a loader to
    // "GameMain" for the resource root and the list named after the platform ("android.jpg").
    static void Initialize(std::function<void(bool)> initOK);
    static std::shared_ptr<ABRequest> LoadPrefabAsync(engine::AssetType t, const std::string& abName,
                                                      const std::string& mainAssetName,
                                                      ABRequest::SharpFunc func,
                                                      ABRequest::SharpErrorFunc errorFunc,
                                                      std::any userData = {});
    static void LoadLevel(const std::string& abName, const std::string& assetName, engine::LoadSceneMode mode,
                          std::function<void()> func);
    static void UnloadLevel(const std::string& abName);
    static void UnloadPrefab(const std::shared_ptr<ABRequest>& id);
    static bool HasLoading();
    static std::shared_ptr<ABRequest> LoadBytes(const std::string& abName,
                                                std::function<void(const std::vector<std::uint8_t>&)> call);
    // Without a loader: the error "非AB模式没有该方法" and the empty text.
    static std::string GetDataPath();
    // Without a loader: the empty text.
    static std::optional<std::string> makeFullPath(const std::string& strFileName);
    static void UnloadUnusedAssets();

    static void ResouceIdCollect(const engine::Object* wnd, std::int64_t id);
    static void ResouceIdReturn(const engine::Object* wnd, std::int64_t returnid,
                                const ResourceIdCollectors::ReturnCall& returnCall);
    static void ResouceIdReturn(const engine::Object* wnd,
                                const ResourceIdCollectors::ReturnCall& returnCall);

    // The live loader, or null (no error line).
    static AssetbundleLoader* Loader();
    static const ResourceIdCollectors& Collectors();
    // Drops the loader, its pending callbacks and the id lists (the logic restart); link mode stays,
    // as the restarted game runs on the same resources.
    static void Reset();

private:
    // The loader to forward to: null in link mode and, with one error line, when none lives.
    static AssetbundleLoader* Forward();
};

}  // namespace KSN
