/*
 * Starts the game through GameMain on an Android world and checks which module bundles are
 * accepted, in what order things load, and which problems stop the start. The fixture makes a key
 * pair, has the world trust its public half, instantiates the boot scene and writes the first-pass
 * bundle. Each test then adds its own main bundle, and a metadata bundle where it needs one,
 * before calling StartGame. Results are read mainly from the world's log, because StartGame
 * reports refused modules there and throws only for the incomplete metadata bundle.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "platform/core/Exception.h"
#include "platform/modules/AotMetadata.h"
#include "platform/modules/ModuleSignature.h"
#include "platform/scene/SceneDocument.h"
#include "publisher/AssetBundleWriter.h"
#include "publisher/ModuleSigner.h"
#include "support/TestWorld.h"

namespace {

using engine::RuntimePlatform;
using keel::test::TestWorld;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error, so a wrong library path shows
// up later as a bundle that fails to load.
Bytes ReadFile(const std::string& file) {
    std::ifstream input(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

const char* kBootScene = R"({"objects": [
  {"name": "GameMain", "components": [{"type": "GameMain"}], "children": [{"name": "UpdateManager", "active": false}]},
  {"name": "GlobalUI"}, {"name": "Fit16_9UI", "active": false}]})";

// A phone that finds the demo game's signed module bundles below its persistent path.
class DeviceModulesTest : public ::testing::Test {
protected:
    // The configuration lambda reads keys while world is being constructed, so keys has to be
    // initialised first. The main bundle is left to the tests because its library and its signer
    // are what they vary.
    DeviceModulesTest()
        : keys(engine::ModuleSigner::GenerateKeyPair()),
          world(RuntimePlatform::Android, [this](engine::ApplicationConfig& config) {
              config.moduleKeys = {keys.publicKey};
              config.settings["aotMetadataAssemblies"] = {"Foo-Bar.Baz.dll"};
          }) {
        engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kBootScene));
        WriteModuleBundle("gamedll_firstpass", KEEL_DEMO_MODULE_FIRSTPASS, keys.privateKey);
    }

    std::string GameDllFolder() const { return KSN::MonoTool::GetPersistentPath() + "codeconfig/gamedll/"; }

    void WriteModuleBundle(const std::string& name, const std::string& library, const std::string& privateKey) {
        WriteBundle(name, library, privateKey, name);
    }

    // The bundle of the module `name` holding `library` with a signature made for the module `signedFor`.
    void WriteBundle(const std::string& name, const std::string& library, const std::string& privateKey,
                     const std::string& signedFor) {
        const Bytes bytes = ReadFile(library);
        engine::AssetBundleWriter bundle;
        // The bundle holds two entries: the library under the module's name, and its signature
        // under that name with .sig added. The signature covers a name as well as the bytes, which
        // is why signedFor can differ from name.
        bundle.AddEntry(name, bytes)
            .AddEntry(name + ".sig", engine::ModuleSigner::Sign(signedFor, bytes, privateKey));
        std::filesystem::create_directories(GameDllFolder());
        bundle.WriteFile(GameDllFolder() + name + ".jpg");
    }

    // Must stay declared above world, whose constructor already uses the public key.
    engine::ModuleKeyPair keys;
    TestWorld world;
};

TEST_F(DeviceModulesTest, WithoutTheMetadataBundleBothModulesStillLoadAndStart) {
    WriteModuleBundle("gamedll", KEEL_DEMO_MODULE_MAIN, keys.privateKey);
    GameMain::GetInstance().GameResVersion = 12;
    GameMain::GetInstance().StartGame(nullptr);

    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 加载keel-modules元数据资源包失败 "));
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 加载热更程序集:" + GameDllFolder() + "gamedll.jpg"));
    EXPECT_TRUE(world.log().Contains("[GameDll_FirstPass] 启动"));
    EXPECT_TRUE(world.log().Contains("[GameDll] 游戏启动，资源版本 12"));

    // Four frames of 0.25 s give one second of game time, after which the module reports two
    // ticks. The any_cast throws if the module answers with anything but an int.
    world.Frames(4, 0.25);
    EXPECT_TRUE(world.log().Contains("[GameDll] 计时器 1")) << "the boot root drives the game's timers";
    EXPECT_EQ(std::any_cast<int>(GameMain::GetInstance().CallGameDllFunction("ticks", {})), 2);
}

TEST_F(DeviceModulesTest, MetadataIsLoadedByItsNormalisedName) {
    WriteModuleBundle("gamedll", KEEL_DEMO_MODULE_MAIN, keys.privateKey);
    const Bytes payload{1, 2, 3};
    engine::AssetBundleWriter metadata;
    // The entry name is the listed Foo-Bar.Baz.dll without its extension, dash and dot, in lower
    // case. The blob keeps the name Foo-Bar.Baz inside, and the log line keeps the name as listed.
    metadata.AddEntry("foobarbaz", engine::AotMetadata::Write("Foo-Bar.Baz", payload));
    metadata.WriteFile(GameDllFolder() + "patched_aot_dlls.jpg");
    GameMain::GetInstance().StartGame(nullptr);
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 加载keel-modules元数据:Foo-Bar.Baz.dll, ret:OK"));
    EXPECT_TRUE(world.log().Contains("[GameDll] 游戏启动"));
}

TEST_F(DeviceModulesTest, AListedAssemblyMissingFromTheMetadataBundleIsAnErrorForTheCallerOfStartGame) {
    WriteModuleBundle("gamedll", KEEL_DEMO_MODULE_MAIN, keys.privateKey);
    engine::AssetBundleWriter metadata;
    // The bundle can be read but lacks foobarbaz. That is an exception, unlike a bundle that is
    // absent altogether, which is logged while the modules still start.
    metadata.AddEntry("foobar", engine::AotMetadata::Write("Foo-Bar", Bytes{1}));
    metadata.WriteFile(GameDllFolder() + "patched_aot_dlls.jpg");
    EXPECT_THAT([] { GameMain::GetInstance().StartGame(nullptr); },
                ::testing::ThrowsMessage<engine::Exception>(
                    ::testing::HasSubstr("[GameDllLoader] the metadata bundle has no asset foobarbaz")));
    EXPECT_FALSE(world.log().Contains("[GameDllLoader] 加载热更程序集:")) << "metadata comes before the modules";
    EXPECT_FALSE(world.log().Contains("[GameDll_FirstPass] 启动"));
}

TEST_F(DeviceModulesTest, AModuleSignedWithAnUnknownKeyIsRefusedAndNothingStarts) {
    // The private half comes from a new pair whose public half the world was never given. The
    // first-pass bundle is still properly signed, yet it must not start either: the two modules
    // start together or not at all.
    WriteModuleBundle("gamedll", KEEL_DEMO_MODULE_MAIN, engine::ModuleSigner::GenerateKeyPair().privateKey);
    GameMain::GetInstance().StartGame(nullptr);
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 加载热更新程序集失败"));
    EXPECT_FALSE(world.log().Contains("[GameDll_FirstPass] 启动"));
    world.Frame();
    EXPECT_TRUE(GameMain::GetInstance().m_IsStartGame) << "the boot root keeps running without modules";
}

TEST_F(DeviceModulesTest, TheFirstPassLibraryWithItsOwnSignatureInTheMainBundleIsRefused) {
    // The signature is genuine and matches the bytes, but it was made for gamedll_firstpass while
    // the bundle offers the library as gamedll. The refusal therefore rests on the name alone.
    WriteBundle("gamedll", KEEL_DEMO_MODULE_FIRSTPASS, keys.privateKey, "gamedll_firstpass");
    GameMain::GetInstance().StartGame(nullptr);
    EXPECT_TRUE(
        world.log().Contains("[ModuleRuntime] refused module gamedll: its signature does not match its name "
                             "and bytes under any trusted key"));
    // The module's own bundle, with the same bytes and the matching name, is not refused.
    EXPECT_FALSE(world.log().Contains("[ModuleRuntime] refused module gamedll_firstpass"));
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 加载热更新程序集失败"));
    EXPECT_FALSE(world.log().Contains("[GameDll_FirstPass] 启动"));
}

}  // namespace
