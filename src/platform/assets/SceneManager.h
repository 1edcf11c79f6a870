#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AsyncOperation.h"
#include "platform/assets/Scene.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Routine.h"

namespace engine {

class World;

enum class LoadSceneMode {
    // The loaded scene replaces every loaded scene: each root not kept across scenes is destroyed.
    Single,
};

// The scenes loaded from bundles, and which of them is active. LoadSceneAsync decodes the scene
// document on the task pool, then, at a frame boundary, builds the document's objects as the new
// scene, which becomes the active one, and destroys every root that was there before and is not
// kept across scenes (at the end of that frame). The scene is named in the bundle by its asset name or by
// the file name of that without folders ("forest" finds "levels/forest.scene").
//
// The state lives in a component on a root object of its own (kObjectName), kept across scenes,
// made on first load; the queries read it and find nothing before. Main thread only.
class SceneManager final : public Component {
public:
    static constexpr std::string_view kObjectName = "SceneManager";

    // Done at once, failed, when the bundle has no such scene; failed later when it cannot be
    // decoded or built (nothing of the old scene is destroyed then).
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(World& world, AssetBundle& bundle,
                                                          std::string_view name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // The loaded scene of that name; an invalid Scene when there is none.
    static Scene GetSceneByName(std::string_view name);
    // False, changing nothing, for a scene that is not loaded.
    static bool SetActiveScene(const Scene& scene);
    // The active scene; an invalid one before the first load.
    static Scene GetActiveScene();

private:
    static SceneManager* Live();
    static SceneManager& Obtain(World& world);
    static std::optional<std::string> FindEntry(const AssetBundle& bundle, std::string_view name);
    Routine Load(std::shared_ptr<AsyncOperation> operation, Ref<AssetBundle> bundle, std::string name,
                 std::string entry);
    const Scene* Find(std::string_view name) const;

    std::vector<Scene> m_scenes;
    std::string m_active;

    static inline Ref<SceneManager> m_instance;
};

}  // namespace engine
