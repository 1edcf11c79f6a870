/*
 * Checks scene loading from an asset bundle built in memory: a good load swaps the world's
 * contents, a failed one leaves them alone, and a loaded scene finds its bundle's assets. The
 * fixture holds one world and one bundle with four scenes and a material. The tests start an
 * asynchronous load into that world and drive it to its end by waiting for the task pool and
 * running frames. Then they compare the roots found in the world, and the answers of the scene
 * manager, with what the bundle holds.
 */
#include "platform/assets/SceneManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/assets/Material.h"
#include "platform/assets/Renderer.h"
#include "platform/core/TaskPool.h"
#include "platform/scene/World.h"
#include "publisher/AssetBundleWriter.h"
#include "support/ExpectSuccess.h"
#include "support/TestWorld.h"

namespace engine {
namespace {

using ::testing::HasSubstr;

// Builds a minimal scene document: the names Tree and Rock give {"objects": [{"name": "Tree"},
// {"name": "Rock"}]}. The order of the names is kept, and the check of forest.roots[0] relies on
// it.
nlohmann::json Objects(std::initializer_list<const char*> names) {
    // Made an array from the start: a default json value is null, so an empty list of names would
    // otherwise yield null and not [].
    nlohmann::json objects = nlohmann::json::array();
    for (const char* name : names) {
        objects.push_back({{"name", name}});
    }
    return {{"objects", objects}};
}

class SceneManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<AsyncOperation> LoadAndWait(AssetBundle& bundle, std::string_view name) {
        return Wait(SceneManager::LoadSceneAsync(world.world(), bundle, name));
    }
    // A round lets the pool finish its background work first, then runs a frame so the main loop
    // can act on the result. Ten rounds bound the loop, so a stuck operation comes back unfinished
    // and callers must check IsDone or Error themselves.
    std::shared_ptr<AsyncOperation> Wait(std::shared_ptr<AsyncOperation> operation) {
        for (int i = 0; i < 10 && !operation->IsDone(); ++i) {
            TaskPool::Instance().WaitAll();
            world.Frame();
        }
        // Runs even when the operation was done on entry, so the checks see the world a frame
        // after the load ended.
        world.Frame();
        return operation;
    }

    keel::test::TestWorld world;
    // Declared after the world, so it is destroyed before it. The name "scenes.jpg" has no file
    // behind it; it is there to be found again in error messages.
    std::unique_ptr<AssetBundle> bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
        AssetBundleWriter()
            .AddScene("levels/forest", Objects({"Tree", "Rock"}))
            .AddScene("desert", Objects({"Dune"}))
            .AddScene("lit", nlohmann::json::parse(R"({"objects": [{"name": "Lamp", "components": [
                {"type": "engine.Renderer", "fields": {"sharedMaterials": [{"asset": "glow"}]}}]}]})"))
            .AddMaterial("glow", {"Glow", {}, {}})
            .AddScene("broken", nlohmann::json::parse(
                                    R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})"))
            .ToBytes(),
        "scenes.jpg"));
};

// A single-mode load replaces the scene: the roots from before go unless kept, the new scene is
// loaded and active, and the scene it replaced is no longer known.
TEST_F(SceneManagerTest, ALoadReplacesTheSceneAndKeptRootsSurvive) {
    world->CreateObject("Old");
    world->CreateObject("Kept").DontDestroyOnLoad();
    auto operation = SceneManager::LoadSceneAsync(world.world(), *bundle, "forest");
    // Checked before a pool wait or a frame, so the call itself must not finish the load.
    EXPECT_FALSE(operation->IsDone());
    EXPECT_LT(operation->Progress(), 1.0f);
    Wait(operation);
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Error(), "");
    EXPECT_EQ(operation->Progress(), 1.0f);
    EXPECT_EQ(world->FindRoot("Old"), nullptr);
    EXPECT_NE(world->FindRoot("Kept"), nullptr);
    // The scene was added as "levels/forest" yet is loaded and found by its last part alone; the
    // folder shows up just in the path.
    const Scene forest = SceneManager::GetSceneByName("forest");
    EXPECT_TRUE(forest.isLoaded);
    EXPECT_EQ(forest.path, "levels/forest.scene");
    ASSERT_EQ(forest.roots.size(), 2u);
    EXPECT_EQ(forest.roots[0]->GetName(), "Tree");
    EXPECT_EQ(SceneManager::GetActiveScene().name, "forest");

    LoadAndWait(*bundle, "desert");
    EXPECT_EQ(world->FindRoot("Tree"), nullptr);
    EXPECT_NE(world->FindRoot("Dune"), nullptr);
    EXPECT_FALSE(SceneManager::GetSceneByName("forest").IsValid());
    // This is the copy taken before the second load. It still carries a name and roots, but the
    // manager must refuse it because the scene behind it is gone.
    EXPECT_FALSE(SceneManager::SetActiveScene(forest));
    EXPECT_EQ(SceneManager::GetActiveScene().name, "desert");
}

// A scene the bundle lacks fails at once; one that cannot be built fails later and leaves the
// scene that was there.
TEST_F(SceneManagerTest, AMissingOrBrokenSceneFailsAndKeepsTheSceneThere) {
    world->CreateObject("Old");
    const auto missing = SceneManager::LoadSceneAsync(world.world(), *bundle, "swamp");
    EXPECT_TRUE(missing->IsDone());
    EXPECT_THAT(missing->Error(), HasSubstr("scenes.jpg: no scene swamp"));
    const auto broken = LoadAndWait(*bundle, "broken");
    EXPECT_THAT(broken->Error(), HasSubstr("Nope"));
    EXPECT_NE(world->FindRoot("Old"), nullptr);
    // "Old" was created straight in the world and neither load succeeded, so no scene has become
    // active.
    EXPECT_FALSE(SceneManager::GetActiveScene().IsValid());
}

// A scene's asset references resolve in the bundle it came from.
TEST_F(SceneManagerTest, ASceneReachesTheAssetsOfItsBundle) {
    ASSERT_EQ(LoadAndWait(*bundle, "lit")->Error(), "");
    const SceneObject* lamp = world->FindRoot("Lamp");
    ASSERT_NE(lamp, nullptr);
    const auto* renderer = lamp->GetComponent<Renderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(renderer->sharedMaterials.size(), 1u);
    ASSERT_TRUE(renderer->sharedMaterials[0]);
    // Compares addresses: the material must belong to this very bundle object, not to an equal
    // one.
    EXPECT_EQ(renderer->sharedMaterials[0]->GetBundle(), bundle.get());
}

}  // namespace
}  // namespace engine
