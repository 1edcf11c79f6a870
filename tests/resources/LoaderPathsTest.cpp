#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LoaderFixture.h"
#include "boot/MonoTool.h"
#include "platform/scene/World.h"
#include "support/TestWorld.h"

namespace {

using keel::test::LoaderFixture;
using keel::test::TestWorld;
using ::testing::ElementsAre;

struct PathCase {
    const char* label;
    engine::RuntimePlatform platform;
    // What comes in front of the package's resource root in the address of a packaged file.
    const char* header;
};

class LoaderPathsTest : public ::testing::TestWithParam<PathCase> {
protected:
    LoaderPathsTest() : world(GetParam().platform) {
        loader = &world->CreateObject("GameMain").AddComponent<AssetbundleLoader>();
        loader->Initialize("codeconfig", "codeconfig.jpg", nullptr);
    }

    TestWorld world;
    AssetbundleLoader* loader = nullptr;
};

long Occurrences(const std::string& text, const std::string& part) {
    long count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The writable copy wins; else the package's copy, with the platform's header unless the root is an
// address already (one "file://" on iOS, none on a Windows player).
TEST_P(LoaderPathsTest, AFileResolvesToTheWritableCopyElseThePackagedOne) {
    const std::string packaged = loader->makeFullPath("ui/icons.jpg").value();
    EXPECT_EQ(packaged, GetParam().header + KSN::MonoTool::GetDataPath() + "codeconfig/ui/icons.jpg");
    EXPECT_LE(Occurrences(packaged, "file://"), 1);
    EXPECT_EQ(loader->GetDataPath(), GetParam().header + KSN::MonoTool::GetDataPath());

    const std::filesystem::path writable =
        std::filesystem::path(KSN::MonoTool::GetPersistentPath()) / "codeconfig/ui/icons.jpg";
    std::filesystem::create_directories(writable.parent_path());
    std::ofstream(writable) << "bundle";
    EXPECT_EQ(loader->makeFullPath("ui/icons.jpg"), writable.string());
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, LoaderPathsTest,
    ::testing::Values(PathCase{"android", engine::RuntimePlatform::Android, "jar:file://"},
                      PathCase{"ios", engine::RuntimePlatform::IPhonePlayer, ""},
                      PathCase{"windowsPlayer", engine::RuntimePlatform::WindowsPlayer, ""}),
    [](const auto& info) { return std::string(info.param.label); });

class LoaderBytesTest : public ::testing::Test, protected LoaderFixture {};

TEST_F(LoaderBytesTest, UnsafeFileNamesResolveToNothing) {
    for (const char* name : {"", "../x.jpg", "/etc/passwd", "a\\b.jpg", "C:x"}) {
        EXPECT_EQ(loader().makeFullPath(name), std::nullopt) << name;
        EXPECT_EQ(loader().LoadBytesAsync(name, nullptr), nullptr) << name;
    }
    EXPECT_EQ(Count("makeFullPath: "), 10);
    EXPECT_FALSE(loader().HasLoading());
}

// Two byte loads of one file share a batch and each release inside its own callback: each gets
// its bytes once, and the bundle is given back when the batch ends.
TEST_F(LoaderBytesTest, BytesArriveOnceAndTheBundleIsGivenBackAfterwards) {
    Publish({{"ui/icons.jpg", engine::AssetBundleWriter().AddText("icons", "pixels"), {}}});
    ASSERT_TRUE(InitLoader(loader()));
    const auto record = [&](const std::vector<std::uint8_t>& bytes) {
        events().push_back(std::string(bytes.begin(), bytes.end()));
    };
    auto first = loader().LoadBytesAsync("ui/icons.jpg", record);
    auto second = loader().LoadBytesAsync("ui/icons.jpg", record);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->fullPath);
    EXPECT_EQ(first->abName, Writable("ui/icons.jpg").string());
    EXPECT_EQ(first->abRefId, second->abRefId);
    Settle();
    EXPECT_THAT(events(), ElementsAre("pixels", "pixels"));
    EXPECT_EQ(loader().Store()->ActiveCount(), 0u);
    EXPECT_EQ(Count("LoadBytes:" + Writable("ui/icons.jpg").string()), 2);
}

}  // namespace
