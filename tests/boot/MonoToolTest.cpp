/*
 * Compares MonoTool's paths, headers and names with a table of platforms, then checks its layer
 * and component helpers on scene objects. A path is stored on the first call and outlives the
 * TestWorld that gave it, so the table test holds only where no earlier world has filled that
 * store. The world must exist before MonoTool is asked, as its folders are part of the expected
 * text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "boot/MonoTool.h"
#include "boot/UIUpdater.h"
#include "platform/host/Application.h"
#include "support/TestWorld.h"

namespace {

using engine::RuntimePlatform;
using keel::test::TestWorld;
using KSN::MonoTool;

struct PlatformPaths {
    RuntimePlatform platform;
    const char* name;
    const char* persistentSuffix;  // after the writable folder; null: the empty string
    const char* dataPath;          // {P} the package data folder, {B} the build's streaming assets
    // No value and an empty text are different answers: the editors have an empty header,
    // WindowsPlayer has none.
    std::optional<std::string> dataPathHeader;
    std::optional<std::string> wwwHeader;
};

class MonoToolPlatformTest : public ::testing::TestWithParam<PlatformPaths> {};

std::string Expand(std::string pattern, const TestWorld& world, const std::string& build) {
    const auto replace = [&pattern](const std::string& key, const std::string& value) {
        if (const size_t at = pattern.find(key); at != std::string::npos) {
            pattern.replace(at, key.size(), value);
        }
    };
    replace("{P}", (world.packageFolder() / "data").string());
    replace("{B}", build);
    return pattern;
}

TEST_P(MonoToolPlatformTest, PathsFollowThePlatformTable) {
    const PlatformPaths& row = GetParam();
    TestWorld world(row.platform);
    const std::string writable = world.writableFolder().string();
    const std::string appData = world->GetApplication().DataPath();
    const std::string build = appData + "/../../build/StreamingAssets/";

    EXPECT_EQ(MonoTool::GetRuntimePlatformName(), row.name);
    EXPECT_EQ(MonoTool::GetPersistentPath(), row.persistentSuffix ? writable + row.persistentSuffix : "");
    EXPECT_EQ(MonoTool::GetDataPath(), Expand(row.dataPath, world, build));
    EXPECT_EQ(MonoTool::GetDataPathHeader(), row.dataPathHeader);
    EXPECT_EQ(MonoTool::GetWWWDataPathHeader(), row.wwwHeader);
    EXPECT_EQ(MonoTool::GetWebRequestDataPathHeader(), "file://");
    EXPECT_EQ(MonoTool::GetBuildPath(), appData + "/../../build/");
    EXPECT_EQ(MonoTool::GetBuildStreamingAssetsPath(), build);
    EXPECT_EQ(MonoTool::GetDevelopTablePath(), appData + "/../csv_config/");
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlatform, MonoToolPlatformTest,
    ::testing::Values(
        PlatformPaths{RuntimePlatform::Android, "android", "/android/", "{P}/android/", "jar:file://", "jar:file://"},
        PlatformPaths{RuntimePlatform::IPhonePlayer, "ios", "/ios/", "file://{P}/ios/", "file://", "file://"},
        PlatformPaths{RuntimePlatform::WindowsEditor, "android", "/android/", "{B}android/", "", "file://"},
        PlatformPaths{RuntimePlatform::OSXEditor, "android", "/android/", "{B}android/", "", "file://"},
        PlatformPaths{RuntimePlatform::WindowsPlayer, "windows", "/windows/", "{P}/windows/", std::nullopt, "file://"},
        PlatformPaths{RuntimePlatform::OSXPlayer, "mac", nullptr, "{P}/mac/", std::nullopt, std::nullopt},
        PlatformPaths{RuntimePlatform::Other, "android", nullptr, "{P}/android/", std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<PlatformPaths>& info) {
        // Test names allow underscores but no hyphens.
        std::string name(engine::Application::PlatformName(info.param.platform));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(MonoToolTest, PathsAreStoredOnTheirFirstCall) {
    std::string first;
    {
        TestWorld world(RuntimePlatform::Android);
        first = MonoTool::GetPersistentPath();
    }
    // The first world is gone by now. Read anew, the path would end in /windows/ and not in
    // /android/.
    TestWorld other(RuntimePlatform::WindowsPlayer);
    EXPECT_EQ(MonoTool::GetPersistentPath(), first) << "a second call returns the stored text";
    EXPECT_EQ(MonoTool::GetRuntimePlatformName(), "windows") << "the platform name is not stored";
}

TEST(MonoToolTest, FixedNames) {
    EXPECT_EQ(MonoTool::GetAssetbundleSuffix(), ".jpg");
    EXPECT_EQ(MonoTool::GetBackDownloadFlag(), "ksn_www_ksn");
    EXPECT_EQ(MonoTool::GetBackDownloadFileName(), "downloadfilelist.json");
}

TEST(MonoToolTest, SetLayerReachesInactiveDescendantsOnlyWithChildren) {
    TestWorld world(RuntimePlatform::Android, [](engine::ApplicationConfig& config) {
        config.settings["layers"] = {{"Hero", 8}};
    });
    auto& root = world->CreateObject("root");
    auto& child = world->CreateObject("child", &root);
    auto& grandchild = world->CreateObject("grandchild", &child);
    // Inactive before SetLayer runs, so the grandchild's 8 shows that the walk passes through an
    // inactive object.
    child.SetActive(false);

    // Without children only the root changes; the grandchild keeps 0.
    MonoTool::SetLayer(root, false, "UI");
    EXPECT_EQ(root.Layer(), 5);
    EXPECT_EQ(grandchild.Layer(), 0);

    MonoTool::SetLayer(root, true, "Hero");
    EXPECT_EQ(root.Layer(), 8);
    EXPECT_EQ(child.Layer(), 8);
    EXPECT_EQ(grandchild.Layer(), 8);

    MonoTool::SetLayer(root, true, "NoSuchLayer");
    EXPECT_EQ(grandchild.Layer(), -1) << "an unknown name gives the no-layer value, applied unchanged";
}

TEST(MonoToolTest, AddComponentAttachesToTheOwnerOfTheGivenComponent) {
    TestWorld world;
    auto& object = world->CreateObject("object");
    auto& existing = object.AddComponent<KSN::UIUpdater>();

    // Without a component there is no owner to attach to: both forms give null and the count stays
    // 1.
    EXPECT_EQ(MonoTool::AddComponent<KSN::UIUpdater>(nullptr), nullptr);
    EXPECT_EQ(MonoTool::AddComponent(nullptr, "KSN.UIUpdater"), nullptr);
    EXPECT_EQ(object.ComponentCount(), 1u);

    KSN::UIUpdater* added = MonoTool::AddComponent<KSN::UIUpdater>(&existing);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(&added->GetSceneObject(), &object);
    engine::Component* byName = MonoTool::AddComponent(&existing, "KSN.UIUpdater");
    ASSERT_NE(byName, nullptr);
    EXPECT_STREQ(byName->TypeName(), "KSN.UIUpdater");
    // An unknown type name gives null and attaches nothing. The 3 below are the existing
    // component, the one added by type and the one added by name, so one object can carry the same
    // type several times.
    EXPECT_EQ(MonoTool::AddComponent(&existing, "NoSuchType"), nullptr);
    EXPECT_EQ(object.ComponentCount(), 3u);
}

}  // namespace
