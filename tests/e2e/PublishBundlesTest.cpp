#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e/ToolRun.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/Hash128.h"
#include "support/ExpectSuccess.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ToolRun;

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class PublishBundlesTest : public ::testing::Test {
protected:
    PublishBundlesTest() {
        WriteText(source() / "ui/common.jpg/hello", "hello");
        WriteText(source() / "ui/common.jpg/data.bytes", "\x01\x02");
        WriteText(source() / "ui/main.jpg/window.prefab", R"({"objects": []})");
        WriteText(source() / "ui/main.jpg/deps.json", R"(["ui/common.jpg"])");
    }

    fs::path source() const { return scratch.path() / "src"; }

    ToolRun Publish(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), ToolRun::Program("keel-publish"));
        return ToolRun::Run(std::move(arguments), scratch.path() / "stderr.txt");
    }

    ToolRun Bundles(const fs::path& out) const {
        return Publish(
            {"bundles", "--in", source().string(), "--out", out.string(), "--list", "codeconfig.jpg"});
    }

    keel::test::TempFolder scratch;
};

TEST_F(PublishBundlesTest, EachBundleFolderBecomesABundleListedWithItsDigestAndDependencies) {
    const fs::path out = scratch.path() / "res";
    const ToolRun ran = Bundles(out);
    ASSERT_EQ(ran.status, 0) << ran.err;

    const std::unique_ptr<engine::AssetBundle> listBundle = keel::test::ExpectSuccess(engine::AssetBundle::LoadFromFile(out / "codeconfig.jpg"));
    ASSERT_NE(listBundle, nullptr);
    const std::optional<engine::AssetBundleManifest> list =
        engine::AssetBundleManifest::FromBundle(*listBundle);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->GetAllAssetBundles(), (std::vector<std::string>{"ui/common.jpg", "ui/main.jpg"}));
    EXPECT_EQ(list->GetDirectDependencies("ui/main.jpg"), std::vector<std::string>{"ui/common.jpg"});
    for (const std::string& name : list->GetAllAssetBundles()) {
        EXPECT_EQ(list->GetAssetBundleHash(name), engine::Hash128::OfBytes(ReadBytes(out / name))) << name;
    }
    const std::unique_ptr<engine::AssetBundle> common = keel::test::ExpectSuccess(engine::AssetBundle::LoadFromFile(out / "ui/common.jpg"));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->LoadAsset<engine::TextAsset>("hello")->Text(), "hello");
    EXPECT_EQ(common->GetAllAssetNames(), (std::vector<std::string>{"data.bytes", "hello"}));
    const std::unique_ptr<engine::AssetBundle> main = keel::test::ExpectSuccess(engine::AssetBundle::LoadFromFile(out / "ui/main.jpg"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetAllAssetNames(), std::vector<std::string>{"window.prefab"}) << "deps.json is no asset";

    const fs::path again = scratch.path() / "again";
    ASSERT_EQ(Bundles(again).status, 0);
    for (const char* name : {"codeconfig.jpg", "ui/common.jpg", "ui/main.jpg"}) {
        EXPECT_EQ(ReadBytes(again / name), ReadBytes(out / name)) << name << " is not deterministic";
    }
}

TEST_F(PublishBundlesTest, ABadSourceFailsNamingTheFileAndWritesNothing) {
    struct Case {
        const char* label;
        std::string file;
        std::string content;
        std::string named;
    };
    const std::vector<Case> cases{
        {"outside any bundle", "loose.txt", "x", "loose.txt: not inside a bundle folder"},
        {"unknown suffix", "ui/main.jpg/model.fbx", "x", "model.fbx: \".fbx\" is no asset kind"},
        {"malformed prefab", "ui/main.jpg/broken.prefab", "{", "broken.prefab: not JSON"},
        {"unknown dependency", "ui/common.jpg/deps.json", R"(["ui/nothing.jpg"])", "ui/nothing.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteText(source() / c.file, c.content);
        const fs::path out = scratch.path() / (std::string("out-") + c.label);
        const ToolRun ran = Bundles(out);
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.err.find(c.named), std::string::npos) << ran.err;
        EXPECT_FALSE(fs::exists(out / "codeconfig.jpg"));
        fs::remove(source() / c.file);
    }
}

TEST(PublishMinimalLooseCopiesTest, EveryFileOutsideTheFirstSubPackageIsCopiedToItsOwnName) {
    keel::test::TempFolder folder;
    const fs::path resources = folder.path() / "res";
    WriteText(resources / "codeconfig/codeconfig.jpg", "list");
    WriteText(resources / "codeconfig/ui/main.jpg", "main bundle");
    WriteText(resources / "art/hero.jpg", "hero bundle");
    const fs::path cdn = folder.path() / "cdn";
    const ToolRun ran = ToolRun::Run({ToolRun::Program("keel-publish"), "minimal", "--resources",
                                      resources.string(), "--first", "codeconfig/codeconfig.jpg", "--out",
                                      cdn.string(), "--list", (folder.path() / "minimal_bundles").string()},
                                     folder.path() / "stderr.txt");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ReadBytes(cdn / "codeconfig/ui/main.jpg"), ReadBytes(resources / "codeconfig/ui/main.jpg"));
    EXPECT_EQ(ReadBytes(cdn / "art/hero.jpg"), ReadBytes(resources / "art/hero.jpg"));
    EXPECT_FALSE(fs::exists(cdn / "codeconfig/codeconfig.jpg"))
        << "the first sub-package has no loose copies";
}

}  // namespace
