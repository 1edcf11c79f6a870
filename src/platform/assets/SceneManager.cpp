/*
 * Loads a scene out of a bundle and puts it in place of the world's current roots. LoadSceneAsync
 * resolves the name, finds or makes the manager component and starts the Load routine on it, which
 * reports through the shared AsyncOperation. Load records its result in m_scenes and m_active; the
 * static queries read these through Live, so they give an empty Scene while there is no live
 * manager.
 */
#include "platform/assets/SceneManager.h"

#include <algorithm>

#include "platform/assets/BundleScope.h"
#include "platform/assets/SceneAsset.h"
#include "platform/core/Exception.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

constexpr std::string_view kSceneSuffix = ".scene";

}  // namespace

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(World& world, AssetBundle& bundle,
                                                             std::string_view name, LoadSceneMode /*mode*/) {
    auto operation = std::make_shared<AsyncOperation>();
    const std::optional<std::string> entry = FindEntry(bundle, name);
    // A name with no entry fails before Obtain runs, so it makes no manager object.
    if (!entry) {
        operation->Finish("[SceneManager] " + bundle.GetName() + ": no scene " + std::string(name));
        return operation;
    }
    SceneManager& manager = Obtain(world);
    manager.StartRoutine(manager.Load(operation, bundle, std::string(name), *entry));
    return operation;
}

Scene SceneManager::GetSceneByName(std::string_view name) {
    const SceneManager* manager = Live();
    const Scene* scene = manager != nullptr ? manager->Find(name) : nullptr;
    return scene != nullptr ? *scene : Scene{};
}

bool SceneManager::SetActiveScene(const Scene& scene) {
    SceneManager* manager = Live();
    if (manager == nullptr || manager->Find(scene.name) == nullptr) {
        return false;
    }
    // Only the name is stored; GetActiveScene looks the scene up again by it.
    manager->m_active = scene.name;
    return true;
}

Scene SceneManager::GetActiveScene() {
    const SceneManager* manager = Live();
    return manager != nullptr ? GetSceneByName(manager->m_active) : Scene{};
}

// A manager whose component or object is waiting to be destroyed counts as gone, so Obtain makes a
// new one instead of storing scenes in one about to vanish.
SceneManager* SceneManager::Live() {
    SceneManager* live = m_instance.Get();
    return live != nullptr && !live->IsDestroyRequested() && !live->GetSceneObject().IsDestroyRequested()
               ? live
               : nullptr;
}

SceneManager& SceneManager::Obtain(World& world) {
    if (SceneManager* live = Live()) {
        return *live;
    }
    SceneObject& object = world.CreateObject(std::string(kObjectName));
    // Load destroys the roots not kept across scenes; without this call the manager's own object
    // would be among them.
    object.DontDestroyOnLoad();
    SceneManager& manager = object.AddComponent<SceneManager>();
    m_instance = &manager;
    return manager;
}

std::optional<std::string> SceneManager::FindEntry(const AssetBundle& bundle, std::string_view name) {
    for (const std::string& path : bundle.GetAllScenePaths()) {
        // The suffix is cut by length without being compared, so the listed paths must end in it.
        // "levels/forest.scene" becomes "levels/forest", found by that name or by "forest"; if two
        // folders hold a "forest", the first listed wins.
        const std::string_view asset = std::string_view(path).substr(0, path.size() - kSceneSuffix.size());
        const std::size_t slash = asset.rfind('/');
        if (asset == name || (slash != std::string_view::npos && asset.substr(slash + 1) == name)) {
            return path;
        }
    }
    return std::nullopt;
}

Routine SceneManager::Load(std::shared_ptr<AsyncOperation> operation, Ref<AssetBundle> bundle,
                           std::string name, std::string entry) {
    const std::string asset = entry.substr(0, entry.size() - kSceneSuffix.size());
    auto request = bundle->LoadAssetAsync<SceneAsset>(asset);
    const Ref<SceneAsset> document = co_await request;
    if (!document) {
        operation->Finish("[SceneManager] scene " + name + ": " + request->Error());
        co_return;
    }
    operation->SetProgress(0.9f);
    World& world = GetWorld();
    // The old roots are listed before the new ones exist, so the two cannot be mixed up, and are
    // destroyed only after Instantiate succeeds.
    std::vector<SceneObject*> replaced;
    for (std::size_t i = 0; i < world.RootCount(); ++i) {
        if (!world.Root(i).IsKeptAcrossScenes()) {
            replaced.push_back(&world.Root(i));
        }
    }
    std::vector<SceneObject*> roots;
    try {
        const BundleScope scope(bundle.Get());
        roots = SceneDocument::Instantiate(world, document->Document(), nullptr, &scope);
    } catch (const Exception& error) {
        operation->Finish("[SceneManager] scene " + name + ": " + error.what());
        co_return;
    }
    for (SceneObject* old : replaced) {
        world.Destroy(*old);
    }
    Scene loaded{name, entry, true, {}};
    for (SceneObject* root : roots) {
        loaded.roots.emplace_back(root);
    }
    // The list is replaced, not extended, and both fields are set before Finish, so whoever sees
    // the operation done finds the new scene active.
    m_scenes.assign(1, std::move(loaded));
    m_active = name;
    operation->Finish();
}

const Scene* SceneManager::Find(std::string_view name) const {
    const auto found =
        std::find_if(m_scenes.begin(), m_scenes.end(), [&](const Scene& s) { return s.name == name; });
    return found != m_scenes.end() ? &*found : nullptr;
}

}  // namespace engine
