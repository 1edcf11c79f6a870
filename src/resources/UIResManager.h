#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetType.h"
#include "platform/scene/Object.h"
#include "resources/ABRequest.h"
#include "resources/ResourceIdCollectors.h"

class AssetbundleLoader;

namespace KSN {

// The game modules' way to the UI resource set (the sub-folder "codeconfig"). A static facade over
// one AssetbundleLoader on the boot object, made by Initialize when the boot object runs in bundle
// mode (GameMain::m_UseAB). Without bundle mode every forwarding call does nothing and gives its
// fallback; so does every call while no loader lives (after a logic restart until the new game
// calls Initialize again), which logs one error. The per-window id lists work in both modes and
// are apart from ResManager's. The logic restart drops the loader and the lists. Main thread only.
class UIResManager {
public:
    static constexpr std::int64_t IdNone = 0;

    static bool UseAB();

    // Copies the boot object's bundle mode. With it, attaches a loader to "GameMain" for
    // "codeconfig" and its list "codeconfig.jpg"; without it, logs its error three times and
    // `initOK` is not called.
    static void Initialize(std::function<void(bool)> initOK);
    static std::shared_ptr<ABRequest> LoadPrefabAsync(engine::AssetType t, const std::string& abName,
                                                      const std::string& mainAssetName,
                                                      ABRequest::SharpFunc func,
                                                      ABRequest::SharpErrorFunc errorFunc,
                                                      std::any userData = {});
    static std::shared_ptr<ABRequest> LoadBytes(const std::string& abName,
                                                std::function<void(const std::vector<std::uint8_t>&)> call);
    static void UnloadPrefab(const std::shared_ptr<ABRequest>& id);
    // Without a loader: the error "非AB模式没有该方法" and nothing (unlike ResManager's empty text).
    static std::optional<std::string> GetDataPath();
    // Without a loader: the empty text.
    static std::optional<std::string> makeFullPath(const std::string& strFileName);

    static void ResouceIdCollect(const engine::Object* wnd, std::int64_t id);
    static void ResouceIdReturn(const engine::Object* wnd, std::int64_t returnid,
                                const ResourceIdCollectors::ReturnCall& returnCall);
    static void ResouceIdReturn(const engine::Object* wnd,
                                const ResourceIdCollectors::ReturnCall& returnCall);

    // The live loader, or null (no error line).
    static AssetbundleLoader* Loader();
    static const ResourceIdCollectors& Collectors();
    // Drops the loader, its pending callbacks and the id lists (the logic restart); the bundle mode
    // copied from the boot object stays.
    static void Reset();

private:
    static AssetbundleLoader* Forward();
};

}  // namespace KSN
