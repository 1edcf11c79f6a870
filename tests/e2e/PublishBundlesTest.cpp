/*
 * Runs keel-publish on small source trees and reads the results back through the engine's own
 * loaders. The fixture writes a valid tree of two bundle folders, one depending on the other; one
 * test publishes it as it stands, twice, and another spoils it with one bad file at a time. The
 * last test needs no such tree and checks the loose copies that the "minimal" command writes next
 * to its sub-packages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/TextAsset.h"
#include "platform/core/Hash128.h"
#include "platform/raster/Png.h"
#include "support/AudioFiles.h"
#include "support/ExpectSuccess.h"
#include "support/KeelPrograms.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ProgramResult;
using keel::test::ReadFile;
using keel::test::RunPublish;
using keel::test::WriteFile;

class PublishBundlesTest : public ::testing::Test {
protected:
    // The names ending in .jpg are folders here: each becomes one bundle file of the same name. A
    // file's path below that folder gives its asset name.
    PublishBundlesTest() {
        WriteFile(source() / "ui/common.jpg/hello", "hello");
        WriteFile(source() / "ui/common.jpg/data.bytes", "\x01\x02");
        const std::vector<std::uint8_t> theme = keel::test::ToneFile({keel::test::ToneCodec::Vorbis});
        WriteFile(source() / "ui/common.jpg/theme.ogg", std::string(theme.begin(), theme.end()));
        WriteFile(source() / "ui/main.jpg/window.prefab", R"({"objects": []})");
        // Read as the list of bundles this one depends on, not packed as an asset.
        WriteFile(source() / "ui/main.jpg/deps.json", R"(["ui/common.jpg"])");
        // The sprite's file sorts before its atlas.
        const std::vector<std::uint8_t> png = engine::EncodePng(engine::Image(64, 32));
        WriteFile(source() / "ui/common.jpg/icons/atlas.png", std::string(png.begin(), png.end()));
        // The rectangle is x, y, width, height: 32 + 32 = 64 reaches exactly the right edge of the
        // 64 pixel wide atlas, the largest that still fits. The texture is named without its .png.
        WriteFile(source() / "ui/common.jpg/icons/a_star.sprite", R"({"texture": "icons/atlas", "rect": [32, 0, 32, 32]})");
    }

    fs::path source() const { return scratch.path() / "src"; }

    // The output folder is a parameter so that one source can be published several times side by
    // side. The list is a bundle too, written into that same folder.
    ProgramResult Bundles(const fs::path& out) const {
        return RunPublish(
            {"bundles", "--in", source().string(), "--out", out.string(), "--list", "codeconfig.jpg"});
    }

    keel::test::TempFolder scratch;
};

TEST_F(PublishBundlesTest, EachBundleFolderBecomesABundleListedWithItsDigestAndDependencies) {
    const fs::path out = scratch.path() / "res";
    const ProgramResult ran = Bundles(out);
    ASSERT_EQ(ran.status, 0) << ran.errors;

    const std::unique_ptr<engine::AssetBundle> listBundle =
        keel::test::ExpectSuccess(engine::AssetBundle::LoadFromFile(out / "codeconfig.jpg"));
    ASSERT_NE(listBundle, nullptr);
    const std::optional<engine::AssetBundleManifest> list =
        engine::AssetBundleManifest::FromBundle(*listBundle);
    ASSERT_TRUE(list.has_value());
    // The list bundle does not name itself.
    EXPECT_EQ(list->GetAllAssetBundles(), (std::vector<std::string>{"ui/common.jpg", "ui/main.jpg"}));
    EXPECT_EQ(list->GetDirectDependencies("ui/main.jpg"), std::vector<std::string>{"ui/common.jpg"});
    // The digest is taken over the whole bundle file as it lies on disk, so any change to its
    // bytes changes the listed hash.
    for (const std::string& name : list->GetAllAssetBundles()) {
        EXPECT_EQ(list->GetAssetBundleHash(name), engine::Hash128::OfText(ReadFile(out / name))) << name;
    }
    const std::unique_ptr<engine::AssetBundle> common =
        keel::test::ExpectSuccess(engine::AssetBundle::LoadFromFile(out / "ui/common.jpg"));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->LoadAsset<engine::TextAsset>("hello")->Text(), "hello");
    // The sprite stands last although its file sorts before the atlas, so the texture it refers to
    // comes ahead of it. The names listed here keep their suffix, while LoadAsset below finds
    // "theme" and "icons/a_star" without one.
    EXPECT_EQ(common->GetAllAssetNames(), (std::vector<std::string>{"data.bytes", "hello", "icons/atlas.png",
                                                                     "theme.ogg", "icons/a_star.sprite"}));
    const engine::Ref<engine::AudioClip> theme = common->LoadAsset<engine::AudioClip>("theme");
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->Samples(), 4410);
    const engine::Ref<engine::Sprite> star = common->LoadAsset<engine::Sprite>("icons/a_star");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->GetTexture()->Width(), 64);
    const std::unique_ptr<engine::AssetBundle> main =
        keel::test::ExpectSuccess(engine::AssetBundle::LoadFromFile(out / "ui/main.jpg"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetAllAssetNames(), std::vector<std::string>{"window.prefab"}) << "deps.json is no asset";

    // A second run from the same source must give the same bytes, list included. A time stamp or
    // an unstable order in the output would show up here.
    const fs::path again = scratch.path() / "again";
    ASSERT_EQ(Bundles(again).status, 0);
    for (const char* name : {"codeconfig.jpg", "ui/common.jpg", "ui/main.jpg"}) {
        EXPECT_EQ(ReadFile(again / name), ReadFile(out / name)) << name << " is not deterministic";
    }
}

TEST_F(PublishBundlesTest, ABadSourceFailsNamingTheFileAndWritesNothing) {
    // `file` is a path below the source folder, and `named` is the text that standard error must
    // contain.
    struct Case {
        const char* label;
        std::string file;
        std::string content;
        std::string named;
    };
    // Each file is new to the fixture's tree, since the loop deletes it after its run; a case that
    // overwrote a fixture file would spoil the cases after it. The wide sprite asks for 65 pixels
    // of a 64 pixel wide atlas, one too many.
    const std::vector<Case> cases{
        {"outside any bundle", "loose.txt", "x", "loose.txt: not inside a bundle folder"},
        {"unknown suffix", "ui/main.jpg/model.fbx", "x", "model.fbx: \".fbx\" is no asset kind"},
        {"malformed prefab", "ui/main.jpg/broken.prefab", "{", "broken.prefab: not JSON"},
        {"undecodable audio", "ui/main.jpg/cut.ogg", "OggS and nothing else", "not a readable audio file"},
        {"unknown dependency", "ui/common.jpg/deps.json", R"(["ui/nothing.jpg"])", "ui/nothing.jpg"},
        {"sprite outside its atlas", "ui/common.jpg/icons/wide.sprite", R"({"texture": "icons/atlas", "rect": [0, 0, 65, 8]})",
         "wide.sprite: AssetBundleWriter: icons/wide: malformed sprite: the rectangle [0.0,0.0,65.0,8.0] reaches outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(source() / c.file, c.content);
        // A folder for each case, so a list found there can only come from this run.
        const fs::path out = scratch.path() / (std::string("out-") + c.label);
        const ProgramResult ran = Bundles(out);
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.errors.find(c.named), std::string::npos) << ran.errors;
        EXPECT_FALSE(fs::exists(out / "codeconfig.jpg"));
        // Makes the tree valid again, so the next failure has a single cause.
        fs::remove(source() / c.file);
    }
}

TEST(PublishMinimalLooseCopiesTest, EveryFileOutsideTheFirstSubPackageIsCopiedToItsOwnName) {
    keel::test::TempFolder folder;
    const fs::path resources = folder.path() / "res";
    WriteFile(resources / "codeconfig/codeconfig.jpg", "list");
    WriteFile(resources / "codeconfig/ui/main.jpg", "main bundle");
    WriteFile(resources / "art/hero.jpg", "hero bundle");
    const fs::path cdn = folder.path() / "cdn";
    // --first names one file here, not a folder: codeconfig/ui/main.jpg shares the folder with it
    // and still gets its loose copy.
    const ProgramResult ran =
        RunPublish({"minimal", "--resources", resources.string(), "--first", "codeconfig/codeconfig.jpg",
                    "--out", cdn.string(), "--list", (folder.path() / "minimal_bundles").string()});
    ASSERT_EQ(ran.status, 0) << ran.errors;
    EXPECT_EQ(ReadFile(cdn / "codeconfig/ui/main.jpg"), ReadFile(resources / "codeconfig/ui/main.jpg"));
    EXPECT_EQ(ReadFile(cdn / "art/hero.jpg"), ReadFile(resources / "art/hero.jpg"));
    EXPECT_FALSE(fs::exists(cdn / "codeconfig/codeconfig.jpg"))
        << "the first sub-package has no loose copies";
}

}  // namespace
