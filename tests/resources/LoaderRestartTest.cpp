/*
 * Runs the restart teardown on two loaders, one with a served asset and a request in flight, the
 * other inactive, and checks the log order, the freed asset and the world left behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoaderFixture.h"
#include "boot/BootServices.h"
#include "platform/assets/TextAsset.h"
#include "platform/scene/World.h"
#include "resources/BundleFetchHost.h"

namespace {

using keel::test::LoaderFixture;
using ::testing::ElementsAre;

class LoaderRestartTest : public ::testing::Test, protected LoaderFixture {};

// The restart's teardown destroys every loader, active or not, in instance-id order: the bundles
// they held are unloaded with their objects, a request still in flight gets no callback, and the
// fetch host goes too.
TEST_F(LoaderRestartTest, TheTeardownDestroysEveryLoaderInInstanceIdOrderWithItsBundles) {
    Publish({{"ui/a.jpg", Texts(2), {}}});
    AssetbundleLoader& second = world()->CreateObject("Other").AddComponent<AssetbundleLoader>();
    ASSERT_TRUE(InitLoader(loader()));
    ASSERT_TRUE(InitLoader(second));
    engine::Ref<engine::Object> held;
    loader().LoadAssetAsync(
        engine::AssetType::Of<engine::TextAsset>(), "ui/a.jpg", "a",
        [&](const KSN::ResData& data, const std::any&) { held = data.m_Obj; }, nullptr);
    Settle();
    ASSERT_TRUE(held);
    // Set inactive so the teardown has to find a loader that a search of active objects would
    // miss.
    second.GetSceneObject().SetActive(false);
    // No Settle follows, so this request is still open when the teardown runs.
    Request("ui/a.jpg", "b");
    // Both expected lines are built now, while the loaders can still be asked for their ids.
    const std::string firstLine =
        "[AssetbundleLoader] 重启逻辑, 销毁加载器 " + std::to_string(loader().GetInstanceID());
    const std::string secondLine =
        "[AssetbundleLoader] 重启逻辑, 销毁加载器 " + std::to_string(second.GetInstanceID());

    BootServices::Instance().RunRestartTeardown();
    world().Frames(3, 0.1);

    std::vector<std::string> lines;
    for (const auto& entry : world().log().Entries()) {
        if (entry.line.find("重启逻辑, 销毁加载器") != std::string::npos) {
            // Cut from the tag on, so whatever the log puts before it does not matter to the
            // comparison.
            lines.push_back(entry.line.substr(entry.line.find("[AssetbundleLoader]")));
        }
    }
    EXPECT_THAT(lines, ElementsAre(firstLine, secondLine));
    EXPECT_FALSE(held) << "the store went with its loader";
    EXPECT_TRUE(events().empty()) << "no callback into the old game";
    EXPECT_TRUE(world()->FindObjectsOfType<AssetbundleLoader>(true).empty());
    EXPECT_EQ(world()->FindRoot(BundleFetchHost::kObjectName), nullptr);
}

}  // namespace
