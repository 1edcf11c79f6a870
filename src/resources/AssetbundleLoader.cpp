/*
 * Serves asset, scene and raw byte requests from bundles while keeping the store references
 * balanced. An asset request goes from Queue into a batch, whose routine RunBatch gets the bundle,
 * starts loads, and passes each entry through Deliver to Serve or Fail. The batch's single store
 * reference is returned either by EndBatch or by the last UnloadAssetRef, whichever finds the
 * batch ended and its count at zero. Scene loads bypass the batches and keep their own counts in
 * m_LevelRefs. Callbacks may queue, release or destroy in the middle of a batch, so the state is
 * updated before they are called and checked again afterwards.
 */
#include "resources/AssetbundleLoader.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "boot/MonoTool.h"
#include "boot/UDebug.h"
#include "platform/assets/ContentCache.h"
#include "platform/assets/DetachedAssets.h"
#include "platform/assets/Material.h"
#include "platform/assets/Renderer.h"
#include "platform/assets/Shader.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/Exception.h"
#include "platform/files/SafeEntryPath.h"
#include "platform/host/Settings.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/World.h"

namespace {

// The platform's path join: `tail` below `head`, one "/" between them.
std::string JoinPath(const std::string& head, const std::string& tail) {
    // An empty side returns the other unchanged, so an empty sub-folder adds no stray "/".
    if (tail.empty() || head.empty()) {
        return head + tail;
    }
    return head.ends_with('/') ? head + tail : head + "/" + tail;
}

// The data-path header in front of `path`, unless `path` is an address with its scheme already.
std::string WithDataPathHeader(const std::string& path) {
    if (path.find("://") != std::string::npos) {
        return path;
    }
    return KSN::MonoTool::GetDataPathHeader().value_or("") + path;
}

// Why `name` may not be used as a bundle or file name, or nothing when it may.
std::optional<std::string> UnsafeNameReason(const std::string& name) {
    const engine::Outcome<engine::SafeEntryPath> parsed = engine::SafeEntryPath::Parse(name);
    if (!parsed.IsSuccess()) {
        return parsed.GetError();
    }
    if (parsed.GetValue().IsFolderItself()) {
        return std::string("names no file");
    }
    return std::nullopt;
}

std::string StackOf(const std::exception& error) {
    // Only engine exceptions carry a stack trace; for others the log line ends with an empty one.
    const auto* own = dynamic_cast<const engine::Exception*>(&error);
    return own != nullptr ? own->StackTrace() : std::string();
}

}  // namespace

void AssetbundleLoader::Initialize(const std::string& extra, const std::string& manifestName,
                                   std::function<void(bool)> initOK) {
    engine::ContentCache::ForWorld().ClearAll();
    m_ExtraInnerPath = extra;
    kvb = std::make_unique<BundleStore>(GetWorld());
    engine::Settings& settings = GetWorld().GetSettings();
    // Written only when the key is missing, so a version stored by an earlier run survives.
    if (!settings.HasKey(BundleStore::kManifestVersionKey)) {
        settings.SetInt(BundleStore::kManifestVersionKey, 1);
    }
    const std::string& persistent = KSN::MonoTool::GetPersistentPath();
    // Locations and sub-folder are set before Initialise, which starts the fetch of the bundle
    // list.
    kvb->SetBaseLocations({WithDataPathHeader(JoinPath(KSN::MonoTool::GetDataPath(), extra)),
                           KSN::MonoTool::GetWebRequestDataPathHeader() + JoinPath(persistent, extra),
                           JoinPath(persistent, extra)});
    kvb->SetSubFolder(extra);
    kvb->Initialise(manifestName, true, [initOK = std::move(initOK)](bool success) {
        if (initOK) {
            initOK(success);
        }
    });
    kvb->SetDebugLogging(false);
}

std::shared_ptr<ABRequest> AssetbundleLoader::LoadAssetAsync(engine::AssetType t, const std::string& abName,
                                                             const std::string& mainAssetName,
                                                             ABRequest::SharpFunc func,
                                                             ABRequest::SharpErrorFunc errorFunc,
                                                             std::any userData) {
    // These refusals return null and call no callback, since no handle exists yet. The overload
    // that takes a handle reports bad names through its error callback instead.
    if (abName.empty()) {
        UDebug::LogError("assetbundle abName \"" + abName + "\" is empty or null");
        return nullptr;
    }
    if (mainAssetName.empty()) {
        UDebug::LogError("assetbundle mainAssetName \"" + mainAssetName + "\" is empty or null");
        return nullptr;
    }
    if (const std::optional<std::string> reason = UnsafeNameReason(abName)) {
        UDebug::LogError("assetbundle abName \"" + abName + "\" is not a plain relative path: " + *reason);
        return nullptr;
    }
    auto request = std::make_shared<ABRequest>();
    request->assetType = t;
    request->mainAssetName = mainAssetName;
    request->sharpFunc = std::move(func);
    request->sharpErrorFunc = std::move(errorFunc);
    request->abName = abName;
    request->UserData = std::move(userData);
    Queue(request);
    return request;
}

std::shared_ptr<ABRequest> AssetbundleLoader::LoadAssetAsync(std::shared_ptr<ABRequest> request) {
    if (!request) {
        UDebug::LogWarning("id == null" + std::string("True"));
        return nullptr;
    }
    // LoadIndex doubles as the mark that a handle was used. It is not reset after serving, failure
    // or release, so each load needs a new request.
    if (request->LoadIndex != ABRequest::kNotQueued) {
        UDebug::LogError("assetbundle request " + std::to_string(request->LoadIndex) + " of \"" +
                         request->abName + "\" was queued before; a handle is queued once");
        return request;
    }
    std::optional<std::string> refusal;
    if (!request->assetType || request->abName.empty() || request->mainAssetName.empty()) {
        refusal = "no asset type, bundle name or asset name";
    } else if (!request->fullPath) {
        refusal = UnsafeNameReason(request->abName);
    }
    if (refusal) {
        // Numbered before Fail, so the error callback sees a real index and the refused handle
        // cannot be queued again.
        request->LoadIndex = m_IdAsync++;
        UDebug::LogError("assetbundle request of \"" + request->abName + "\" / \"" + request->mainAssetName +
                         "\" refused: " + *refusal);
        Fail(request->abName, *request);
        return request;
    }
    Queue(request);
    return request;
}

// If the next batch number is 5, the first request for a bundle opens batch 5, and a second one
// arriving while it runs also gets abRefId 5 but its own LoadIndex. Once that batch has ended, the
// next request for the bundle opens a new batch with a higher number.
void AssetbundleLoader::Queue(const std::shared_ptr<ABRequest>& request) {
    request->LoadIndex = m_IdAsync++;
    const auto running = m_LoadRequests.find(request->abName);
    if (running != m_LoadRequests.end()) {
        request->abRefId = running->second.m_ABRefId;
        running->second.m_ABReqs.push_back(request);
        return;
    }
    // The entry must be in the map before the routine starts: RunBatch looks it up by name, and
    // later requests find it there to join.
    ABReqList& batch = m_LoadRequests[request->abName];
    batch.m_ABRefId = m_AbRefId++;
    request->abRefId = batch.m_ABRefId;
    batch.m_ABReqs.push_back(request);
    StartRoutine(RunBatch(request->abName, request->fullPath));
}

// The name is taken by value because the coroutine outlives the call that started it, and the
// request that supplied the name may be gone by then.
engine::Routine AssetbundleLoader::RunBatch(std::string name, bool fullPath) {
    if (GM_TestDelay > 0) {
        co_await engine::Seconds(GM_TestDelay);
    }
    RunHook(OnLoadYieldReturnNullInsert, "OnLoadYieldReturnNull");
    // The requests of this frame join the batch before it is served.
    const std::shared_ptr<BundleStoreRequest> get = GetBundle(name, fullPath);
    co_await get;
    // Checked after every wait, because OnDestroy empties m_LoadRequests and the lookup below
    // would then throw.
    if (IsBeingDestroyed()) {
        co_return;
    }
    // This reference stays valid across the waits: map nodes do not move when other bundles are
    // added, and the entry is erased only by EndBatch or OnDestroy.
    ABReqList& batch = m_LoadRequests.at(name);
    batch.m_HoldsBundle = !get->IsFailed();
    RunHook(OnABloadInsert, "OnABload");
    const engine::Ref<engine::AssetBundle> bundle = get->GetBundle();
    std::size_t next = 0;
    // The size is read again on each pass because callbacks and waits can append requests to this
    // same batch.
    while (next < batch.m_ABReqs.size()) {
        StartLoads(batch, next, bundle);
        if (!IsReady(batch, next, bundle)) {
            // The captured references point into the coroutine frame, which stays alive while the
            // routine is suspended.
            co_await engine::Until([&] { return IsReady(batch, next, bundle); });
        }
        // Order is kept by stopping at the first unfinished entry: with loads 0, 1 and 3 done, 0
        // and 1 are delivered and 3 waits for 2. Destruction is tested between entries because any
        // callback may have requested it.
        while (next < batch.m_ABReqs.size() && IsReady(batch, next, bundle) && !IsBeingDestroyed()) {
            Deliver(name, batch, next++);
        }
        if (IsBeingDestroyed()) {
            co_return;
        }
    }
    RunHook(OnAssetLoadInsert, "OnAssetLoad");
    // The number and the flag are passed by value because EndBatch erases the batch; `batch` must
    // not be used after this call.
    EndBatch(name, batch.m_ABRefId, batch.m_HoldsBundle);
    RunHook(OnLoadFinishInsert, "OnLoadFinish");
}

std::shared_ptr<BundleStoreRequest> AssetbundleLoader::GetBundle(const std::string& name, bool fullPath) {
    if (kvb) {
        return kvb->GetAsync(name, fullPath);
    }
    // Without a store the caller gets a request that has already failed, so it follows the same
    // path as a bundle that could not be loaded.
    UDebug::LogError("[AssetbundleLoader] Initialize first; cannot load " + name);
    auto failed = std::make_shared<BundleStoreRequest>();
    failed->Fail();
    return failed;
}

void AssetbundleLoader::StartLoads(ABReqList& batch, std::size_t next,
                                   const engine::Ref<engine::AssetBundle>& bundle) {
    // Keeps loads and requests aligned by index; entries that joined since the last pass get null
    // loads. This happens even without a bundle.
    batch.m_Loads.resize(batch.m_ABReqs.size());
    if (!bundle) {
        return;
    }
    std::size_t inFlight = 0;
    // The limit covers a window of live entries from `next`, counting loads already started but
    // not released slots. With 300 live entries, the first pass starts 0 to 255; after 0 to 99 are
    // delivered, the next pass starts 256 to 299.
    for (std::size_t i = next; i < batch.m_ABReqs.size() && inFlight < kMaxLoadsInFlight; ++i) {
        const std::shared_ptr<ABRequest>& request = batch.m_ABReqs[i];
        if (!request) {
            continue;
        }
        if (!batch.m_Loads[i]) {
            batch.m_Loads[i] = bundle->LoadAssetAsync(*request->assetType, request->mainAssetName);
        }
        ++inFlight;
    }
}

bool AssetbundleLoader::IsReady(const ABReqList& batch, std::size_t index,
                                const engine::Ref<engine::AssetBundle>& bundle) {
    // Ready means Deliver need not wait: a released slot is skipped, and without a bundle the
    // request simply fails.
    if (index >= batch.m_ABReqs.size() || !batch.m_ABReqs[index] || !bundle) {
        return true;
    }
    // An entry whose load has not been started is not ready. This ends the delivery loop in
    // RunBatch and leads back to StartLoads.
    return index < batch.m_Loads.size() && batch.m_Loads[index] && batch.m_Loads[index]->IsDone();
}

void AssetbundleLoader::Deliver(const std::string& name, ABReqList& batch, std::size_t index) {
    // The pointer is copied because a callback may append to m_ABReqs and move its storage, or
    // release this very request and null its slot.
    const std::shared_ptr<ABRequest> request = batch.m_ABReqs[index];
    const std::shared_ptr<engine::AnyAssetLoadRequest> load =
        index < batch.m_Loads.size() ? std::exchange(batch.m_Loads[index], nullptr) : nullptr;
    if (!request) {
        return;
    }
    // A live request reaches this point without a load only when there was no bundle to start it
    // from.
    if (!load) {
        Fail(name, *request);
        return;
    }
    engine::Ref<engine::Object> asset = load->Get();
    if (asset) {
        Serve(name, *request, std::move(asset));
        return;
    }
    UDebug::LogError("[AssetbundleLoader] " + name + ": " + std::string(request->assetType->Name()) + " " +
                     request->mainAssetName + " not loaded: " + load->Error());
    Fail(name, *request);
}

void AssetbundleLoader::Serve(const std::string& name, ABRequest& request,
                              engine::Ref<engine::Object> asset) {
    // Counted and marked as served before the callback, so the callback itself may call
    // UnloadPrefab and find a count to lower.
    ++m_AssetRefs[name][request.abRefId];
    request.isServed = true;
    const KSN::ResData data{std::move(asset), request.LoadIndex};
    // A copy is called so that the running function stays alive even if the callback changes the
    // request's own member.
    const ABRequest::SharpFunc func = request.sharpFunc;
    if (!func) {
        return;
    }
    // If the callback throws, the request still counts as served and still has to be released.
    CallGuarded(name, request, "sharpFunc", [&] {
        func(data, request.UserData);
        request.sharpFunc = nullptr;
    });
}

void AssetbundleLoader::Fail(const std::string& name, ABRequest& request) {
    // Set first, so UnloadPrefab called from the error callback does nothing.
    request.isRelease = true;
    const ABRequest::SharpErrorFunc errorFunc = std::exchange(request.sharpErrorFunc, nullptr);
    if (errorFunc) {
        CallGuarded(name, request, "sharpErrorFunc", [&] { errorFunc(ABRequestResult::LoadError); });
    }
}

void AssetbundleLoader::EndBatch(const std::string& name, std::int64_t batch, bool holdsBundle) {
    // Erased first, so IsRunning is false for this batch from here on and a new request for the
    // bundle opens a new batch.
    m_LoadRequests.erase(name);
    const auto refs = m_AssetRefs.find(name);
    if (refs != m_AssetRefs.end()) {
        const auto count = refs->second.find(batch);
        // Some served requests are still held; the last UnloadPrefab gives the store reference
        // back instead.
        if (count != refs->second.end() && count->second > 0) {
            return;
        }
        // A count of zero remains when every served request was released while the batch was
        // running. UnloadAssetRef leaves it for this point: two requests served and released in
        // their callbacks end here with 0, and the bundle is unloaded below.
        if (count != refs->second.end()) {
            refs->second.erase(count);
        }
        if (refs->second.empty()) {
            m_AssetRefs.erase(refs);
        }
    }
    if (holdsBundle) {
        kvb->Unload(name, true, false);
    }
}

void AssetbundleLoader::LoadLevel(const std::string& abName, const std::string& /*assetName*/,
                                  engine::LoadSceneMode /*mode*/, std::function<void()> func) {
    ++m_IdAsync;
    StartRoutine(RunLevel(abName, std::move(func)));
}

engine::Routine AssetbundleLoader::RunLevel(std::string abName, std::function<void()> func) {
    co_await engine::NextFrame();
    // "scenes/city.ab" gives the scene name "city".
    const std::string sceneName = std::filesystem::path(abName).stem().string();
    const std::shared_ptr<BundleStoreRequest> get = GetBundle(abName, false);
    if (!get->IsDone()) {
        co_await get;
    }
    if (IsBeingDestroyed()) {
        co_return;
    }
    if (get->IsFailed()) {
        UDebug::LogError("[AssetbundleLoader] LoadLevel " + abName +
                         ": the bundle could not be loaded, scene " + sceneName + " not loaded");
        co_return;
    }
    const engine::Ref<engine::AssetBundle> bundle = get->GetBundle();
    std::shared_ptr<engine::AsyncOperation> operation;
    if (bundle) {
        operation = engine::SceneManager::LoadSceneAsync(GetWorld(), *bundle, sceneName);
        if (!operation->IsDone()) {
            co_await operation;
        }
    }
    if (IsBeingDestroyed()) {
        co_return;
    }
    if (!operation || !operation->Error().empty()) {
        UDebug::LogError(
            "[AssetbundleLoader] LoadLevel " + abName + ": scene " + sceneName +
            " not loaded: " + (operation ? operation->Error() : std::string("the bundle was unloaded")));
        // This load is not in m_LevelRefs yet, so UnloadLevel could not return its reference.
        kvb->Unload(abName, true, false);
        co_return;
    }
    engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName(sceneName));
    // Counted per load, so loading the same bundle twice takes two references and UnloadLevel
    // returns both. Done before `func`, which may therefore call UnloadLevel itself.
    ++m_LevelRefs[abName];
    if (func) {
        func();
    }
}

void AssetbundleLoader::UnloadLevel(const std::string& abName) {
    const auto held = m_LevelRefs.find(abName);
    if (held == m_LevelRefs.end()) {
        return;
    }
    const std::int32_t count = held->second;
    m_LevelRefs.erase(held);
    for (std::int32_t i = 0; i < count; ++i) {
        kvb->Unload(abName, true, false);
    }
}

void AssetbundleLoader::UnloadPrefab(const std::shared_ptr<ABRequest>& id) {
    if (!id) {
        UDebug::LogWarning("id == null" + std::string("True"));
        return;
    }
    if (id->isRelease) {
        return;
    }
    // Set before any callback, so a nested release of the same request returns early.
    id->isRelease = true;
    // A served request has had its terminal callback, so releasing it only lowers the count.
    if (id->isServed) {
        id->isServed = false;
        UnloadAssetRef(*id);
        return;
    }
    const auto running = m_LoadRequests.find(id->abName);
    // The bundle may be running a later batch than the one this request joined. A handle that was
    // never queued has abRefId 0, while batch numbers start at 1.
    if (running == m_LoadRequests.end() || running->second.m_ABRefId != id->abRefId) {
        return;
    }
    ABReqList& batch = running->second;
    const auto slot = std::find(batch.m_ABReqs.begin(), batch.m_ABReqs.end(), id);
    if (slot == batch.m_ABReqs.end()) {
        return;
    }
    // The slot is nulled rather than erased, because RunBatch's position and m_Loads both depend
    // on unchanged indexes.
    const auto index = static_cast<std::size_t>(slot - batch.m_ABReqs.begin());
    *slot = nullptr;
    if (index < batch.m_Loads.size() && batch.m_Loads[index]) {
        std::exchange(batch.m_Loads[index], nullptr)->Cancel();
    }
    const ABRequest::SharpErrorFunc errorFunc = std::exchange(id->sharpErrorFunc, nullptr);
    if (errorFunc) {
        CallGuarded(id->abName, *id, "sharpErrorFunc", [&] { errorFunc(ABRequestResult::Cancel); });
    }
}

void AssetbundleLoader::UnloadAssetRef(const ABRequest& id) {
    const auto refs = m_AssetRefs.find(id.abName);
    if (refs == m_AssetRefs.end()) {
        return;
    }
    const auto count = refs->second.find(id.abRefId);
    if (count == refs->second.end()) {
        return;
    }
    // While the batch runs, a count of zero is not final, since later entries may still be served
    // from the same bundle. Outside the batch, going from 2 to 1 keeps the bundle and going from 1
    // to 0 returns it.
    if (--count->second > 0 || IsRunning(id.abName, id.abRefId)) {
        return;
    }
    refs->second.erase(count);
    if (refs->second.empty()) {
        m_AssetRefs.erase(refs);
    }
    kvb->Unload(id.abName, true, false);
}

bool AssetbundleLoader::IsBeingDestroyed() const {
    return IsDestroyRequested() || GetSceneObject().IsDestroyRequested();
}

bool AssetbundleLoader::IsRunning(const std::string& name, std::int64_t batch) const {
    const auto running = m_LoadRequests.find(name);
    // The number is compared too, since a newer batch may be running under the same name.
    return running != m_LoadRequests.end() && running->second.m_ABRefId == batch;
}

std::optional<std::int32_t> AssetbundleLoader::AssetRefCount(const std::string& abName,
                                                             std::int64_t batch) const {
    const auto refs = m_AssetRefs.find(abName);
    // Zero differs from nullopt: it means that requests were served and all released while the
    // batch still runs.
    if (refs == m_AssetRefs.end() || !refs->second.contains(batch)) {
        return std::nullopt;
    }
    return refs->second.at(batch);
}

void AssetbundleLoader::UnloadUnusedAssets() {
    engine::DetachedAssets::Instance().UnloadUnused();
}

void AssetbundleLoader::RecoveryShader(const engine::SceneObject* go) {
    if (go == nullptr) {
        return;
    }
    for (engine::Renderer* renderer : go->GetComponentsInChildren<engine::Renderer>(true)) {
        // The materials are shared, so rebinding one also changes other renderers that use it. A
        // material whose shader name is not registered keeps its current shader.
        for (const engine::Ref<engine::Material>& material : renderer->sharedMaterials) {
            if (!material) {
                continue;
            }
            if (engine::Shader* shader = engine::Shader::Find(material->ShaderName())) {
                material->SetShader(*shader);
            }
        }
    }
}

std::shared_ptr<ABRequest> AssetbundleLoader::LoadBytesAsync(
    const std::string& resName, std::function<void(const std::vector<std::uint8_t>&)> call) {
    const std::optional<std::string> path = makeFullPath(resName);
    if (!path) {
        return nullptr;
    }
    UDebug::Log("LoadBytes:" + *path);
    auto request = std::make_shared<ABRequest>();
    request->assetType = engine::AssetType::Of<engine::TextAsset>();
    request->abName = *path;
    // The asset name is the file name without folder or extension: "conf/data.bytes" asks for
    // "data". No error callback is set, so a failed load is logged and `call` is not run.
    request->mainAssetName = std::filesystem::path(*path).stem().string();
    request->fullPath = true;
    // The request owns this function, so a strong pointer to the request would form a cycle. The
    // lock succeeds during the call because Deliver holds the request.
    request->sharpFunc = [this, handle = std::weak_ptr<ABRequest>(request), call = std::move(call)](
                             const KSN::ResData& data, const std::any&) {
        // The bytes are copied out before the release, after which the asset may be freed. The
        // release happens inside the batch, so the store reference goes back when the batch ends.
        const std::vector<std::uint8_t> bytes = static_cast<const engine::TextAsset&>(*data.m_Obj).Bytes();
        UnloadPrefab(handle.lock());
        if (call) {
            call(bytes);
        }
    };
    return LoadAssetAsync(request);
}

std::optional<std::string> AssetbundleLoader::makeFullPath(const std::string& strFileName) const {
    if (const std::optional<std::string> reason = UnsafeNameReason(strFileName)) {
        UDebug::LogError("makeFullPath: \"" + strFileName + "\" is not a plain relative path: " + *reason);
        return std::nullopt;
    }
    const std::string relative = JoinPath(m_ExtraInnerPath, strFileName);
    std::string path = JoinPath(KSN::MonoTool::GetPersistentPath(), relative);
    // The error_code form does not throw; a path that cannot be examined counts as having no
    // writable copy. The package address is returned without checking that it exists.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        UDebug::Log("file find at manu folder,path is" + path);
        return path;
    }
    UDebug::Log("file not find at the path : " + path + " ,using File.Exists for test");
    path = WithDataPathHeader(JoinPath(KSN::MonoTool::GetDataPath(), relative));
    UDebug::Log("change path to system path :" + path);
    UDebug::LogWarning("makeFullPath:" + path);
    return path;
}

const std::string& AssetbundleLoader::GetDataPath() {
    if (m_DataPath.empty()) {
        m_DataPath = WithDataPathHeader(KSN::MonoTool::GetDataPath());
    }
    return m_DataPath;
}

void AssetbundleLoader::OnDestroy() {
    // With the counts cleared, a handle released later finds nothing to lower and does not reach
    // the disposed store.
    m_LoadRequests.clear();
    m_AssetRefs.clear();
    m_LevelRefs.clear();
    if (kvb) {
        kvb->Dispose();
    }
}

void AssetbundleLoader::OnApplicationQuit() {
    UDebug::Log("ResourceManagerMono OnApplicationQuit");
}

void AssetbundleLoader::RunHook(const std::function<void()>& hook, std::string_view name) {
    if (!hook) {
        return;
    }
    UDebug::Log(name);
    // A copy is called because the hook may replace or clear the shared static while it runs.
    const std::function<void()> call = hook;
    call();
}

void AssetbundleLoader::CallGuarded(const std::string& name, const ABRequest& request,
                                    std::string_view callbackName, const std::function<void()>& call) {
    // An exception from one callback would otherwise leave RunBatch and keep the remaining
    // requests from being served.
    try {
        call();
    } catch (const std::exception& error) {
        UDebug::LogError(
            "AB：" + name + " 资源名：" + request.mainAssetName + "加载后执行" + std::string(callbackName) +
            "函数错误，请检查是否回调函数存在逻辑错误，UI关闭了但是搞忘了释放AB等错误,错误信息：" +
            error.what() + "  堆栈：" + StackOf(error));
    }
}
