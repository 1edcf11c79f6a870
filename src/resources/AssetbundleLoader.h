#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetType.h"
#include "platform/assets/SceneManager.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Routine.h"
#include "resources/ABReqList.h"
#include "resources/ABRequest.h"
#include "resources/BundleStore.h"

// Loads assets and raw bytes out of the bundles of one resource set for the game modules, over a
// BundleStore of its own. A component on the boot object "GameMain"; each resource facade attaches
// one and initialises it for its set (the main set in the resource root, the UI set in
// "codeconfig").
//
// Batches: every request for a bundle that arrives while that bundle is being loaded joins one
// batch (ABReqList), numbered from m_AbRefId. One routine per batch asks the store once, so the
// batch holds one store reference, then starts the asset loads of its pending entries together
// (at most kMaxLoadsInFlight at a time) and serves, in request order, every entry whose load is
// done, in the same frame; requests that join meanwhile are served after the others. N requests of
// one bundle therefore take a constant number of frames.
//
// Counts: m_AssetRefs[bundle][batch] is the number of the batch's served requests not released
// yet. Each request gets exactly one terminal callback (see ABRequest). Releasing a served request
// lowers its batch's count at any time; releasing one not served yet cancels its load (no asset
// object is made) and calls its error callback with Cancel. A request that failed holds no count.
// The batch's store reference goes back exactly once: when the batch has ended and none of its
// served requests is still held.
//
// Names: a bundle name must be a plain relative path (SafeEntryPath) unless the request has the
// full-path flag; other names are refused with an error line and never reach the store. A handle
// queued once is refused when queued again.
//
// Lifecycle: before Initialize has completed, every request gets LoadError. Destroying the
// component disposes its store (every bundle unloaded with its objects) and stops its routines: no
// callback comes from the moment Destroy is called, also when a callback destroyed it in the middle
// of a batch. Every
// unload passes unload-loaded-objects.
//
// Statics (m_IdAsync, m_AbRefId, the four test hooks, GM_TestDelay) are shared by all loaders.
// Main thread only.
class AssetbundleLoader final : public engine::Component {
public:
    static constexpr std::size_t kMaxLoadsInFlight = 256;

    // The next LoadIndex: one per queued request and per scene request, over all loaders.
    static inline std::int64_t m_IdAsync = 1;
    // The next batch number, over all loaders.
    static inline std::int64_t m_AbRefId = 1;
    // Test hooks: each batch logs the hook's name (info) and calls it before its store get,
    // after it, after its assets and after it has ended.
    static inline std::function<void()> OnLoadYieldReturnNullInsert;
    static inline std::function<void()> OnABloadInsert;
    static inline std::function<void()> OnAssetLoadInsert;
    static inline std::function<void()> OnLoadFinishInsert;
    // Seconds of game time every batch waits before it starts; none when not above 0.
    static inline float GM_TestDelay = 0;

    // Clears the content cache of bundles, makes a new store for sub-folder `extra` with the base
    // locations of the installed copy, the writable address and the writable path, and fetches a
    // fresh bundle list `manifestName`; `initOK` (may be empty) receives whether it was read.
    void Initialize(const std::string& extra, const std::string& manifestName,
                    std::function<void(bool)> initOK);

    // Queues a request for asset `mainAssetName` of type `t` in bundle `abName`. An empty or
    // unsafe name is logged as an error and gives nothing.
    std::shared_ptr<ABRequest> LoadAssetAsync(engine::AssetType t, const std::string& abName,
                                              const std::string& mainAssetName, ABRequest::SharpFunc func,
                                              ABRequest::SharpErrorFunc errorFunc, std::any userData = {});
    // Queues a request the caller filled in, with its own full-path flag. One queued before is
    // refused (error line, no callback); one without a type, or with an empty or unsafe name, gets
    // LoadError at once.
    std::shared_ptr<ABRequest> LoadAssetAsync(std::shared_ptr<ABRequest> request);
    std::shared_ptr<ABRequest> LoadPrefabAsync(engine::AssetType t, const std::string& abName,
                                               const std::string& mainAssetName, ABRequest::SharpFunc func,
                                               ABRequest::SharpErrorFunc errorFunc, std::any userData = {}) {
        return LoadAssetAsync(t, abName, mainAssetName, std::move(func), std::move(errorFunc),
                              std::move(userData));
    }
    std::shared_ptr<ABRequest> LoadPrefabAsync(std::shared_ptr<ABRequest> request) {
        return LoadAssetAsync(std::move(request));
    }

    // Loads the scene named by the file name of `abName` without its extension from that bundle,
    // replacing the loaded scenes (SceneManager), makes it active and calls `func` (may be empty).
    // `assetName` and `mode` are not used. The bundle stays held until UnloadLevel(abName); a
    // bundle or scene that cannot be had is logged naming both, gives its reference back at once,
    // and `func` is not called. Batches of asset requests of the same bundle are not touched.
    void LoadLevel(const std::string& abName, const std::string& assetName, engine::LoadSceneMode mode,
                   std::function<void()> func);
    // Gives back the references the scene loads of `abName` hold, with the loaded objects; a
    // bundle some other holder still needs stays, and so do its dependencies.
    void UnloadLevel(const std::string& abName);

    // Cancels or releases request `id` (see the class comment); a second call does nothing, an
    // absent id is logged as a warning.
    void UnloadPrefab(const std::shared_ptr<ABRequest>& id);
    // True while any batch runs.
    bool HasLoading() const { return !m_LoadRequests.empty(); }
    // Frees the assets of bundles unloaded without their objects that nothing holds any more
    // (DetachedAssets::UnloadUnused). keel has no garbage collector, so that is all there is to do.
    void UnloadUnusedAssets();

    // Binds every material that a renderer of `go` or of its descendants (inactive ones too)
    // shares to the registered shader of the material's shader name, where there is one: materials
    // loaded before their shader was registered draw with it from then on. Nothing for an absent
    // object.
    static void RecoveryShader(const engine::SceneObject* go);

    // Loads the text asset named like the file `resName` (makeFullPath) from the bundle at that
    // full path and hands its bytes to `call`, releasing the bundle first. Nothing for an unsafe
    // name.
    std::shared_ptr<ABRequest> LoadBytesAsync(const std::string& resName,
                                              std::function<void(const std::vector<std::uint8_t>&)> call);
    // The file of `strFileName` in this loader's sub-folder: the writable copy when there is one,
    // else the address of the copy in the package. Nothing, with an error line, for a name that is
    // not a plain relative path.
    std::optional<std::string> makeFullPath(const std::string& strFileName) const;
    // The package's resource root as an address (header + MonoTool::GetDataPath(), no header in
    // front of an address that has its scheme already), worked out on the first call.
    const std::string& GetDataPath();

    // Null before Initialize.
    BundleStore* Store() const { return kvb.get(); }
    // Served and unreleased requests of batch `batch` of `abName`; nullopt when not counted.
    std::optional<std::int32_t> AssetRefCount(const std::string& abName, std::int64_t batch) const;

protected:
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    void Queue(const std::shared_ptr<ABRequest>& request);
    engine::Routine RunLevel(std::string abName, std::function<void()> func);
    engine::Routine RunBatch(std::string name, bool fullPath);
    std::shared_ptr<BundleStoreRequest> GetBundle(const std::string& name, bool fullPath);
    void StartLoads(ABReqList& batch, std::size_t next, const engine::Ref<engine::AssetBundle>& bundle);
    static bool IsReady(const ABReqList& batch, std::size_t index,
                        const engine::Ref<engine::AssetBundle>& bundle);
    void Deliver(const std::string& name, ABReqList& batch, std::size_t index);
    void Serve(const std::string& name, ABRequest& request, engine::Ref<engine::Object> asset);
    void Fail(const std::string& name, ABRequest& request);
    void EndBatch(const std::string& name, std::int64_t batch, bool holdsBundle);
    void UnloadAssetRef(const ABRequest& id);
    bool IsRunning(const std::string& name, std::int64_t batch) const;
    // Destroy was called on the loader or its object: from then on it calls nothing back.
    bool IsBeingDestroyed() const;
    static void RunHook(const std::function<void()>& hook, std::string_view name);
    // Runs a callback of `request`; what it raises is logged with the bundle and asset names.
    static void CallGuarded(const std::string& name, const ABRequest& request, std::string_view callbackName,
                            const std::function<void()>& call);

    std::string m_ExtraInnerPath;
    std::map<std::string, ABReqList> m_LoadRequests;
    std::map<std::string, std::map<std::int64_t, std::int32_t>> m_AssetRefs;
    // Scene loads holding their bundle, per bundle name.
    std::map<std::string, std::int32_t> m_LevelRefs;
    std::unique_ptr<BundleStore> kvb;
    std::string m_DataPath;
};
