/*
 * Loads and unloads levels through the loader and compares the store's reference counts, the
 * active scene and the log. SetUp publishes bundles for a working level, for one that lacks its
 * scene and for one that is not there, with a dependency shared between the working level and an
 * asset bundle. The LoadLevel helper starts a load and steps the world until it has succeeded or
 * failed, after which the cases look at the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoaderFixture.h"
#include "platform/assets/SceneManager.h"
#include "platform/assets/TextAsset.h"
#include "platform/scene/World.h"

namespace {

using keel::test::LoaderFixture;
using ::testing::ElementsAre;

// Builds a scene document: the one name Tree gives an objects array with one entry whose name is
// Tree.
nlohmann::json Objects(std::initializer_list<const char*> names) {
    nlohmann::json objects = nlohmann::json::array();
    for (const char* name : names) {
        objects.push_back({{"name", name}});
    }
    return {{"objects", objects}};
}

class LoaderScenesTest : public ::testing::Test, protected LoaderFixture {
protected:
    void SetUp() override {
        Publish({{"shared.jpg", Texts(1), {}},
                 {"ui/a.jpg", Texts(2), {"shared.jpg"}},
                 {"scenes/forest.jpg",
                  engine::AssetBundleWriter().AddScene("forest", Objects({"Tree"})).AddText("notes", "notes"),
                  {"shared.jpg"}},
                 {"scenes/empty.jpg", Texts(1), {}},
                 {"scenes/gone.jpg", Texts(1), {}, false}});
        ASSERT_TRUE(InitLoader(loader()));
    }
    // Loads the level and steps until it is done: its func called, or an error logged.
    int LoadLevel(const std::string& bundle, bool withFunc = true) {
        int called = 0;
        // Taken before the call, so that errors of earlier loads do not end the wait.
        const long errors = Count("LoadLevel");
        loader().LoadLevel(bundle, "unused", engine::LoadSceneMode::Single,
                           withFunc ? std::function<void()>([&] { ++called; }) : nullptr);
        EXPECT_TRUE(StepUntil([&] {
            // With no func to report success, the appearance of Tree stands in for it, so withFunc
            // = false suits just the forest level.
            return called > 0 || Count("LoadLevel") > errors || (!withFunc && world()->FindRoot("Tree"));
        }));
        // Two frames more, so a func called twice shows up in the count returned.
        world().Frames(2, 0.1);
        return called;
    }
    BundleStore& Store() { return *loader().Store(); }
};

TEST_F(LoaderScenesTest, ALevelReplacesTheSceneHoldsItsBundleUntilUnloadedAndKeptRootsSurvive) {
    world()->CreateObject("Old");
    world()->CreateObject("Kept").DontDestroyOnLoad();
    const std::int64_t before = AssetbundleLoader::m_IdAsync;
    EXPECT_EQ(LoadLevel("scenes/forest.jpg"), 1);
    EXPECT_EQ(AssetbundleLoader::m_IdAsync, before + 1) << "a scene request takes a LoadIndex";
    EXPECT_EQ(world()->FindRoot("Old"), nullptr);
    EXPECT_NE(world()->FindRoot("Kept"), nullptr);
    EXPECT_NE(world()->FindRoot("Tree"), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "forest");
    EXPECT_EQ(Store().ReferenceCount("scenes/forest.jpg"), 1);
    loader().UnloadLevel("scenes/forest.jpg");
    // A second unload finds nothing held and must leave the counts alone.
    loader().UnloadLevel("scenes/forest.jpg");
    EXPECT_EQ(Store().ActiveCount(), 0u);
}

TEST_F(LoaderScenesTest, AnAbsentFuncIsSkipped) {
    EXPECT_EQ(LoadLevel("scenes/forest.jpg", false), 0);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "forest");
}

// A bundle that cannot be had, or one without the scene, is logged naming both, func is not
// called and nothing stays held.
TEST_F(LoaderScenesTest, ALevelThatCannotLoadLogsBothNamesAndHoldsNothing) {
    for (const char* bundle : {"scenes/gone.jpg", "scenes/empty.jpg"}) {
        SCOPED_TRACE(bundle);
        // scenes/gone.jpg gives gone: the scene name expected in the log comes from the bundle's
        // file name, not from the second argument, for which the helper passes a name that no
        // bundle has.
        const std::string scene = std::filesystem::path(bundle).stem().string();
        const long before = Count(std::string("LoadLevel ") + bundle);
        EXPECT_EQ(LoadLevel(bundle), 0);
        EXPECT_EQ(Count(std::string("LoadLevel ") + bundle + ": ") - before, 1) << DumpLog();
        EXPECT_EQ(Count("scene " + scene), 1);
        EXPECT_EQ(Store().ActiveCount(), 0u);
    }
}

// A scene load of a bundle leaves the asset batch of that bundle alone, and each gives back only
// its own reference.
TEST_F(LoaderScenesTest, AnAssetBatchOfTheSameBundleIsUnaffected) {
    auto notes = loader().LoadAssetAsync(
        engine::AssetType::Of<engine::TextAsset>(), "scenes/forest.jpg", "notes",
        [&](const KSN::ResData&, const std::any&) { events().push_back("ok notes"); },
        [&](ABRequestResult) { events().push_back("error notes"); });
    EXPECT_EQ(LoadLevel("scenes/forest.jpg"), 1);
    Settle();
    EXPECT_THAT(events(), ElementsAre("ok notes"));
    // One reference from the asset batch and one from the scene load; the two releases below each
    // take 1 off.
    EXPECT_EQ(Store().ReferenceCount("scenes/forest.jpg"), 2);
    loader().UnloadPrefab(notes);
    EXPECT_EQ(Store().ReferenceCount("scenes/forest.jpg"), 1);
    loader().UnloadLevel("scenes/forest.jpg");
    EXPECT_EQ(Store().ActiveCount(), 0u);
}

// Unloading a level takes its bundle away, not a dependency that a live bundle still needs.
TEST_F(LoaderScenesTest, UnloadLevelKeepsADependencyALiveBundleShares) {
    auto held = Request("ui/a.jpg", "a");
    Settle();
    EXPECT_EQ(LoadLevel("scenes/forest.jpg"), 1);
    // ui/a.jpg and scenes/forest.jpg each count once for the bundle they share, so unloading the
    // level brings this from 2 to 1.
    EXPECT_EQ(Store().ReferenceCount("shared.jpg"), 2);
    loader().UnloadLevel("scenes/forest.jpg");
    EXPECT_FALSE(Store().IsActive("scenes/forest.jpg"));
    EXPECT_EQ(Store().ReferenceCount("shared.jpg"), 1);
    EXPECT_EQ(Store().ReferenceCount("ui/a.jpg"), 1);
    loader().UnloadPrefab(held);
    EXPECT_EQ(Store().ActiveCount(), 0u);
}

}  // namespace
