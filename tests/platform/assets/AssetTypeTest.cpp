/*
 * Checks loading assets when the type is known only as a run-time value. A parameterised test
 * starts a load, awaits it from a routine on a scene object and compares the result with the
 * requested type, or checks the error. A separate test cancels a load before its result is taken.
 */
#include "platform/assets/AssetType.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetSamples.h"
#include "platform/assets/PrefabAsset.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/core/TaskPool.h"
#include "publisher/AssetBundleWriter.h"
#include "support/ExpectSuccess.h"
#include "support/TestWorld.h"

namespace engine {
namespace {

using ::testing::HasSubstr;

// Exists only to have a component on which the routine can be started.
struct Host : Component {};

struct ErasedCase {
    const char* label;
    AssetType type;
    const char* name;
    bool loads;
};

class AssetTypeTest : public ::testing::TestWithParam<ErasedCase> {
protected:
    static std::unique_ptr<AssetBundle> Bundle() {
        return keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
            AssetBundleWriter()
                .AddText("notes", "hello")
                .AddTexture("icon", keel::test::PngImage(8, 4))
                .AddPrefab("enemy", nlohmann::json::parse(R"({"objects": [{"name": "Enemy"}]})"))
                .ToBytes(),
            "mixed.jpg"));
    }

    keel::test::TestWorld world;
};

// The request is taken by value, so the coroutine frame keeps it alive while suspended. The result
// is a reference, so the caller's variable must outlive the routine.
Routine Await(std::shared_ptr<AnyAssetLoadRequest> request, Ref<Object>& result) {
    result = co_await request;
}

// A load by run-time type makes the same object the typed load does, and a name or type the bundle
// lacks gives nothing with the reason, in a routine as well.
TEST_P(AssetTypeTest, LoadsByRunTimeTypeThroughARoutine) {
    const ErasedCase& c = GetParam();
    auto bundle = Bundle();
    Host& host = world->CreateObject("host").AddComponent<Host>();
    auto request = bundle->LoadAssetAsync(c.type, c.name);
    Ref<Object> loaded;
    host.StartRoutine(Await(request, loaded));
    // The order matters: the pool's work is finished first, then a frame lets the waiting routine
    // resume and store its result.
    TaskPool::Instance().WaitAll();
    world.Frame();

    ASSERT_TRUE(request->IsDone());
    if (!c.loads) {
        EXPECT_FALSE(loaded);
        EXPECT_THAT(request->Error(), HasSubstr(std::string(c.type.Name()) + " " + c.name));
        return;
    }
    ASSERT_TRUE(loaded);
    // typeid on the dereferenced object gives its dynamic type, so this checks what was really
    // built behind the Ref<Object>.
    EXPECT_EQ(std::type_index(typeid(*loaded.Get())), c.type.Type());
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(bundle->LoadAssetAsync(c.type, c.name)->Get().Get(), loaded.Get())
        << "one object per type and name";
}

// "wrongKind" asks for a texture under the name of a text asset, so a matching name alone must not
// be enough. Labels become test names, which GoogleTest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Types, AssetTypeTest,
    ::testing::Values(ErasedCase{"text", AssetType::Of<TextAsset>(), "notes", true},
                      ErasedCase{"texture", AssetType::Of<Texture2D>(), "icon", true},
                      ErasedCase{"prefab", AssetType::Of<PrefabAsset>(), "enemy", true},
                      ErasedCase{"wrongKind", AssetType::Of<Texture2D>(), "notes", false},
                      ErasedCase{"missing", AssetType::Of<PrefabAsset>(), "boss", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AssetTypeCancelTest, CancelledLoadGivesNothingAndMakesNoObject) {
    keel::test::TestWorld world;
    auto bundle = keel::test::ExpectSuccess(AssetBundle::LoadFromMemory(
        AssetBundleWriter().AddTexture("icon", keel::test::PngImage(8, 4)).ToBytes()));
    auto request = bundle->LoadAssetAsync(AssetType::Of<Texture2D>(), "icon");
    request->Cancel();
    // Cancelling completes the request at once, without waiting for the pool or a frame.
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->Get());
    EXPECT_EQ(request->Error(), "cancelled");
    // Lets any work still in the pool end before the same asset is requested again.
    TaskPool::Instance().WaitAll();
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("icon")->Width(), 8) << "the bundle still loads it afresh";
}

}  // namespace
}  // namespace engine
