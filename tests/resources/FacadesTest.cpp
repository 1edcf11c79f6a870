/*
 * Exercises the two static facades for loading resources, one for the main set and one for the UI
 * set, on top of the loader fixture. Each forwards to a loader that Initialize puts under the
 * GameMain object, and gives a fixed fallback when there is none. Each also keeps lists of the
 * load ids that a window has collected, so that they can be handed back together later. Because
 * this state is static, the tests reset it around each run and judge much of the behaviour by
 * counting log lines. The last test follows a window from its bundle to the return of its id.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LoaderFixture.h"
#include "boot/BootServices.h"
#include "boot/GameMain.h"
#include "platform/assets/PrefabAsset.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/core/TaskPool.h"
#include "platform/raster/Image.h"
#include "platform/raster/Png.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/ui/RawImage.h"
#include "resources/ResManager.h"
#include "resources/UIResManager.h"

namespace {

using keel::test::LoaderFixture;
using KSN::ResManager;
using KSN::UIResManager;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Part of the log line that is counted to see whether a call found no loader.
constexpr const char* kNoLoader = "no live loader";
constexpr const char* kNotBundleMode = "当前是真机环境，但是UIRes居然没有使用AB，极有可能有问题";

// The UI set of the loader fixture, with the boot root on "GameMain" so that UIResManager reads its
// bundle mode; both facades start and end empty.
class FacadesTest : public ::testing::Test, protected LoaderFixture {
protected:
    // Link mode is switched off first, since it is static as well and decides whether the main set
    // uses a loader at all.
    void SetUp() override {
        ResManager::SetUseLinkMode(false);
        ResManager::Reset();
        UIResManager::Reset();
        // The pointer is dereferenced unchecked, so the fixture must already have made a root of
        // this name.
        engine::SceneObject& gameMain = *world()->FindRoot("GameMain");
        world()->CreateObject("UpdateManager").SetParent(&gameMain);
        m_Boot = &gameMain.AddComponent<GameMain>();
        // The bundle holds the texts \"a\" and \"b\", which the tests request by those names.
        Publish({{"ui/a.jpg", Texts(2), {}}});
    }
    void TearDown() override {
        ResManager::SetUseLinkMode(false);
        ResManager::Reset();
        UIResManager::Reset();
        // The pointer is static and is cleared by hand, so that the next test does not start with
        // this test's boot object.
        GameMain::m_Instance = nullptr;
    }

    // Starts the UI set and steps until it reports, for at most five seconds. An empty result
    // means that no report came, which a plain bool could not tell from a reported failure.
    std::optional<bool> InitUI() {
        std::optional<bool> reported;
        UIResManager::Initialize([&](bool success) { reported = success; });
        StepUntil([&] { return reported.has_value(); }, std::chrono::seconds(5));
        return reported;
    }
    // Requests a text of the UI bundle and notes the outcome in events(), as \"ok \" plus the
    // text's content or \"error \" plus the asset and the result's number. The outcome comes
    // during later steps, so callers run SettleUI before they look.
    std::shared_ptr<ABRequest> RequestUI(const std::string& asset) {
        return UIResManager::LoadPrefabAsync(
            engine::AssetType::Of<engine::TextAsset>(), "ui/a.jpg", asset,
            [this](const KSN::ResData& data, const std::any&) {
                events().push_back("ok " + static_cast<const engine::TextAsset&>(*data.m_Obj).Text());
            },
            [this, asset](ABRequestResult result) {
                events().push_back("error " + asset + " " + std::to_string(static_cast<int>(result)));
            });
    }
    // Each check first waits for the worker tasks and then asks the loader, because a finished
    // task may still need a step on the main thread before its request counts as done. With no
    // loader there is nothing to wait for.
    void SettleUI() {
        StepUntil([] {
            engine::TaskPool::Instance().WaitAll();
            return UIResManager::Loader() == nullptr || !UIResManager::Loader()->HasLoading();
        });
    }
    // The fixture's own loader sits under GameMain too, so the count is 1 before a facade has made
    // any.
    std::size_t LoadersOnGameMain() {
        return world()->FindRoot("GameMain")->GetComponentsInChildren<AssetbundleLoader>().size();
    }

    GameMain* m_Boot = nullptr;
};

// Runs every forwarding operation of ResManager; whether any callback came.
bool ExerciseResManager() {
    bool called = false;
    const engine::AssetType text = engine::AssetType::Of<engine::TextAsset>();
    EXPECT_EQ(ResManager::LoadPrefabAsync(
                  text, "ui/a.jpg", "a", [&](const KSN::ResData&, const std::any&) { called = true; },
                  [&](ABRequestResult) { called = true; }),
              nullptr);
    EXPECT_EQ(ResManager::LoadBytes("ui/a.jpg", [&](const std::vector<std::uint8_t>&) { called = true; }),
              nullptr);
    ResManager::LoadLevel("s.jpg", "s", engine::LoadSceneMode::Single, [&] { called = true; });
    ResManager::UnloadLevel("s.jpg");
    ResManager::UnloadPrefab(std::make_shared<ABRequest>());
    ResManager::UnloadUnusedAssets();
    // No loader means nothing is loading, so code that waits for loading to end does not hang.
    EXPECT_FALSE(ResManager::HasLoading());
    EXPECT_EQ(ResManager::GetDataPath(), "");
    // An optional that holds the empty text, which differs from an empty optional.
    EXPECT_EQ(ResManager::makeFullPath("ui/a.jpg"), std::optional<std::string>(""));
    return called;
}

// The UI counterpart, to be read next to the one above: the two facades differ in GetDataPath,
// which here gives an empty optional where the main set gives an empty string.
bool ExerciseUIResManager() {
    bool called = false;
    EXPECT_EQ(UIResManager::LoadPrefabAsync(
                  engine::AssetType::Of<engine::TextAsset>(), "ui/a.jpg", "a",
                  [&](const KSN::ResData&, const std::any&) { called = true; },
                  [&](ABRequestResult) { called = true; }),
              nullptr);
    EXPECT_EQ(UIResManager::LoadBytes("ui/a.jpg", [&](const std::vector<std::uint8_t>&) { called = true; }),
              nullptr);
    UIResManager::UnloadPrefab(std::make_shared<ABRequest>());
    EXPECT_EQ(UIResManager::GetDataPath(), std::nullopt) << "nothing, not the empty text";
    EXPECT_EQ(UIResManager::makeFullPath("ui/a.jpg"), std::optional<std::string>(""));
    return called;
}

// Without a loader to forward to, each operation gives its fallback, and the path query logs. In
// link mode (main set) and without bundle mode (UI set) that is the design; with no loader at all
// (never initialised, or after a restart) it is the same plus one error line for all the calls.
TEST_F(FacadesTest, WithoutALoaderEveryOperationGivesItsFallback) {
    // One way of being without a loader: arrange brings it about, exercise runs the matching
    // facade's calls, and noLoaderLines is the number of error lines expected over both runs of
    // exercise.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> exercise;
        long noLoaderLines;
    };
    const std::vector<Case> cases = {
        {"main set in link mode", [] { ResManager::SetUseLinkMode(true); }, ExerciseResManager, 0},
        {"main set never initialised", [] {}, ExerciseResManager, 1},
        {"UI set without bundle mode",
         [this] {
             m_Boot->m_UseAB = false;
             UIResManager::Initialize(nullptr);
         },
         ExerciseUIResManager, 0},
        {"UI set initialised, then restarted",
         [this] {
             // Waits for success first, so that the teardown removes a loader that was really
             // working.
             ASSERT_EQ(InitUI(), std::optional<bool>(true));
             BootServices::Instance().RunRestartTeardown();
         },
         ExerciseUIResManager, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a previous case may have changed is put back, including m_UseAB, which the
        // third case sets to false.
        ResManager::SetUseLinkMode(false);
        ResManager::Reset();
        UIResManager::Reset();
        m_Boot->m_UseAB = true;
        c.arrange();
        // The log keeps growing over the cases, so each one is measured as a difference from the
        // counts taken here, after arrange has done its own logging.
        const long noLoader = Count(kNoLoader);
        const long pathErrors = Count("非AB模式没有该方法");
        const long warnings = Count("id == null");
        bool called = c.exercise();
        // The calls run a second time to show that the no-loader line comes once and not once per
        // run. exercise() stands left of the ||, so it runs even when the first round already set
        // called.
        called = c.exercise() || called;
        // A callback could also be queued for later, so some frames pass before called is judged.
        world().Frames(5);
        EXPECT_FALSE(called);
        // One path query line for each of the two runs, in every case.
        EXPECT_EQ(Count("非AB模式没有该方法") - pathErrors, 2);
        EXPECT_EQ(Count(kNoLoader) - noLoader, c.noLoaderLines) << DumpLog();
        EXPECT_EQ(Count("id == null"), warnings) << "no loader was reached";
    }
}

TEST_F(FacadesTest, InitializeWithoutItsLoaderNeverCallsInitOK) {
    bool called = false;
    ResManager::SetUseLinkMode(true);
    ResManager::Initialize([&](bool) { called = true; });
    m_Boot->m_UseAB = false;
    UIResManager::Initialize([&](bool) { called = true; });
    EXPECT_EQ(Count(kNotBundleMode), 3);
    EXPECT_EQ(LoadersOnGameMain(), 1u) << "only the fixture's own";

    // From here on m_Boot points to a destroyed component and must not be used. With the root
    // gone, neither facade has an object to put its loader on.
    world()->Destroy(*world()->FindRoot("GameMain"));
    world().Frame();
    // In link mode the main set would not look for GameMain, so it has to be off for the second of
    // the two expected lines.
    ResManager::SetUseLinkMode(false);
    ResManager::Initialize([&](bool) { called = true; });
    UIResManager::Initialize([&](bool) { called = true; });
    EXPECT_EQ(Count("GameMain not find"), 2);
    world().Frames(10);
    EXPECT_FALSE(called);
}

// A second Initialize while the loader lives keeps that loader and hands the new callback its
// result: before the result is in, and after.
TEST_F(FacadesTest, InitializeAgainKeepsTheLiveLoader) {
    std::vector<std::string> reports;
    UIResManager::Initialize(
        [&](bool ok) { reports.push_back(std::string("first ") + (ok ? "ok" : "failed")); });
    AssetbundleLoader* loader = UIResManager::Loader();
    UIResManager::Initialize(
        [&](bool ok) { reports.push_back(std::string("second ") + (ok ? "ok" : "failed")); });
    // Waits for the first two reports, so the third Initialize below meets a loader whose result
    // is already known. Its callback has to run within the call, since no step follows before the
    // reports are compared.
    ASSERT_TRUE(StepUntil([&] { return reports.size() == 2; }));
    UIResManager::Initialize(
        [&](bool ok) { reports.push_back(std::string("third ") + (ok ? "ok" : "failed")); });

    EXPECT_THAT(reports, ElementsAre("first ok", "second ok", "third ok"));
    EXPECT_EQ(UIResManager::Loader(), loader);
    EXPECT_EQ(LoadersOnGameMain(), 2u) << "the fixture's and the facade's";
    // The second and the third call each log the line, while the first finds no loader and stays
    // silent.
    EXPECT_EQ(Count("Initialize again while its loader lives"), 2);
}

// The restart's teardown drops the loaders, the ids of the old game's windows and an initialisation
// still to report; the new game's Initialize makes a fresh loader that serves again.
TEST_F(FacadesTest, TheRestartResetsBothFacadesAndInitializeServesAgain) {
    engine::SceneObject& window = world()->CreateObject("Window");
    bool oldGameReported = false;
    UIResManager::Initialize([&](bool) { oldGameReported = true; });
    UIResManager::ResouceIdCollect(&window, 7);
    ResManager::ResouceIdCollect(&window, 8);
    // No frame has run since Initialize, so its report is still due when the teardown comes. The
    // frames after it would deliver the report if it had survived.
    BootServices::Instance().RunRestartTeardown();
    world().Frames(5);

    EXPECT_FALSE(oldGameReported) << "no call into the old game";
    EXPECT_EQ(UIResManager::Collectors().WindowCount(), 0u);
    EXPECT_EQ(ResManager::Collectors().WindowCount(), 0u);
    EXPECT_EQ(UIResManager::Loader(), nullptr);

    ASSERT_EQ(InitUI(), std::optional<bool>(true));
    std::vector<std::int64_t> ids;
    const auto first = RequestUI("a");
    const auto second = RequestUI("b");
    SettleUI();
    EXPECT_THAT(events(), ElementsAre("ok a", "ok b"));
    // LoadIndex is the id that ties a request to the window. Both requests use the same bundle,
    // which therefore has to stay active until both are given back.
    UIResManager::ResouceIdCollect(&window, first->LoadIndex);
    UIResManager::ResouceIdCollect(&window, second->LoadIndex);
    EXPECT_TRUE(UIResManager::Loader()->Store()->IsActive("ui/a.jpg"));
    UIResManager::ResouceIdReturn(&window, [&](std::int64_t id) {
        ids.push_back(id);
        // The facade hands back only ids, so the caller has to find the request that belongs to
        // each and unload it.
        UIResManager::UnloadPrefab(id == first->LoadIndex ? first : second);
    });
    EXPECT_THAT(ids, ElementsAre(first->LoadIndex, second->LoadIndex));
    EXPECT_FALSE(UIResManager::Loader()->Store()->IsActive("ui/a.jpg")) << "every id gave its count back";
}

// The per-window id lists, on one facade (both share the code; each has its own map).
TEST_F(FacadesTest, CollectorsGiveBackWhatEachWindowCollected) {
    engine::SceneObject& window = world()->CreateObject("Window");
    std::vector<std::int64_t> returned;
    const auto record = [&](std::int64_t id) { returned.push_back(id); };

    // The same id is collected twice on purpose: the list keeps duplicates, and returning an id by
    // number takes out one occurrence.
    UIResManager::ResouceIdCollect(&window, 5);
    UIResManager::ResouceIdCollect(&window, 5);
    UIResManager::ResouceIdReturn(&window, 5, record);
    EXPECT_THAT(returned, ElementsAre(5));
    EXPECT_THAT(UIResManager::Collectors().Ids(window), ElementsAre(5)) << "one 5 stays";
    UIResManager::ResouceIdReturn(&window, 9, record);
    EXPECT_THAT(returned, ElementsAre(5)) << "an id the window does not hold";
    UIResManager::ResouceIdReturn(&window, 5, nullptr);
    EXPECT_THAT(UIResManager::Collectors().Ids(window), IsEmpty()) << "removed also without a call";
    EXPECT_EQ(UIResManager::Collectors().WindowCount(), 0u) << "an emptied list is forgotten";

    returned.clear();
    // Out of numeric order, so that the check below can tell the order of collecting from a sorted
    // one.
    for (const std::int64_t id : {3, 1, 2}) {
        UIResManager::ResouceIdCollect(&window, id);
    }
    EXPECT_THAT(ResManager::Collectors().Ids(window), IsEmpty()) << "each facade has its own lists";
    // The first call hands out all ids and empties the list, so the second finds nothing and adds
    // nothing to returned.
    UIResManager::ResouceIdReturn(&window, record);
    UIResManager::ResouceIdReturn(&window, record);
    EXPECT_THAT(returned, ElementsAre(3, 1, 2));

    engine::SceneObject& never = world()->CreateObject("Never");
    const long errors = Count("wnd is null");
    // Counts all log entries and not only one message, as the next two calls must not log anything
    // at all.
    const std::size_t lines = world().log().Entries().size();
    UIResManager::ResouceIdReturn(&never, record);
    UIResManager::ResouceIdReturn(&never, 3, record);
    EXPECT_EQ(world().log().Entries().size(), lines) << "a window never collected: silent";
    // A null window is an error, unlike one that never collected: each of these three calls logs
    // one line, and none reaches record.
    UIResManager::ResouceIdCollect(nullptr, 1);
    UIResManager::ResouceIdReturn(nullptr, 1, record);
    UIResManager::ResouceIdReturn(nullptr, record);
    EXPECT_EQ(Count("wnd is null") - errors, 3);
    EXPECT_THAT(returned, ElementsAre(3, 1, 2));
}

// A return call that works on the same window: the ids being returned were taken out first, what
// the calls collect stays, and a call that returns one of the others finds it gone.
TEST_F(FacadesTest, AReturnCallMayCollectAndReturnOnItsOwnWindow) {
    engine::SceneObject& window = world()->CreateObject("Window");
    for (const std::int64_t id : {1, 2, 3}) {
        UIResManager::ResouceIdCollect(&window, id);
    }
    std::vector<std::int64_t> returned;
    UIResManager::ResouceIdReturn(&window, [&](std::int64_t id) {
        returned.push_back(id);
        UIResManager::ResouceIdCollect(&window, id * 10);
        UIResManager::ResouceIdReturn(&window, 3, [&](std::int64_t inner) { returned.push_back(-inner); });
        UIResManager::ResouceIdReturn(&window, [&](std::int64_t inner) { returned.push_back(-inner); });
    });
    // For id 1 the call notes 1 and collects 10. Returning 3 finds nothing, because 1, 2 and 3
    // were taken out before the first call, and returning the rest gives 10, noted as -10. Ids 2
    // and 3 go the same way, which leaves the window's list empty.
    EXPECT_THAT(returned, ElementsAre(1, -10, 2, -20, 3, -30));
    EXPECT_THAT(UIResManager::Collectors().Ids(window), IsEmpty());
}

// Windows are told apart by an identity no later object takes: a window made after another was
// freed starts with no ids, even where it reuses the freed one's memory.
TEST_F(FacadesTest, ANewWindowNeverSeesAFreedWindowsIds) {
    std::vector<std::int64_t> returned;
    // Each round makes and frees one window, and the repeats give the allocator a chance to hand
    // out the same address again. Keyed by address, the lists would then show an id from an
    // earlier round.
    for (int round = 0; round < 20; ++round) {
        engine::SceneObject& window = world()->CreateObject("Window");
        EXPECT_THAT(UIResManager::Collectors().Ids(window), IsEmpty()) << "round " << round;
        UIResManager::ResouceIdCollect(&window, round + 1);
        world()->Destroy(window);
        world().Frame();
    }
    // Freeing a window does not remove its list. The 20 lists stay until their ids are returned or
    // the facade is reset.
    EXPECT_EQ(UIResManager::Collectors().WindowCount(), 20u);
}

// The game's window: a template whose image names a texture of the bundle its own depends on. The
// store hands the template's bundle its dependencies, so the copy shows that texture, and giving
// the window's id back returns both bundles.
TEST_F(FacadesTest, AWindowTemplateShowsATextureOfItsDependencyBundle) {
    // The texture is named by asset and bundle, and that bundle is not the one the template is in.
    // It can only be found if the loader has brought in the dependency published below.
    const nlohmann::json window = nlohmann::json::parse(R"({"objects": [{"name": "HeroWindow", "components": [
        {"type": "engine.RawImage",
         "fields": {"texture": {"asset": "hero_bg", "kind": "texture", "bundle": "ui/common.jpg"}}}]}]})");
    Publish(
        {{"ui/common.jpg",
          engine::AssetBundleWriter().AddTexture("hero_bg", engine::EncodePng(engine::Image(512, 256))),
          {}},
         {"ui/hero.jpg", engine::AssetBundleWriter().AddPrefab("HeroWindow", window), {"ui/common.jpg"}}});
    ASSERT_EQ(InitUI(), std::optional<bool>(true));
    engine::SceneObject* opened = nullptr;
    const auto request = UIResManager::LoadPrefabAsync(
        engine::AssetType::Of<engine::PrefabAsset>(), "ui/hero.jpg", "HeroWindow",
        [&](const KSN::ResData& data, const std::any&) {
            // The instance is made inside the callback and the id is collected on it at once, so
            // the window owns its load from the start.
            opened =
                static_cast<const engine::PrefabAsset&>(*data.m_Obj).Instantiate(world().world()).front();
            UIResManager::ResouceIdCollect(opened, data.m_Id);
        },
        [](ABRequestResult) { ADD_FAILURE() << "the window did not load"; });
    SettleUI();
    ASSERT_NE(opened, nullptr) << DumpLog();
    const engine::Texture2D* texture = opened->GetComponent<engine::RawImage>()->texture.Get();
    ASSERT_NE(texture, nullptr) << DumpLog();
    // Name and size together show that the picture is the one from the common bundle: 512 by 256,
    // as it was published.
    EXPECT_EQ(texture->GetName(), "hero_bg");
    EXPECT_EQ(texture->Width(), 512);
    EXPECT_EQ(texture->Height(), 256);

    // The window holds a single id, so the call can ignore it and unload the one request.
    UIResManager::ResouceIdReturn(opened, [&](std::int64_t) { UIResManager::UnloadPrefab(request); });
    BundleStore& store = *UIResManager::Loader()->Store();
    // The dependency was never requested by name. It is held through the window's bundle and has
    // to be released along with it.
    EXPECT_FALSE(store.IsActive("ui/hero.jpg"));
    EXPECT_FALSE(store.IsActive("ui/common.jpg"));
}

}  // namespace
