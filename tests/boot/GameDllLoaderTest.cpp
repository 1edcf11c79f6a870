/*
 * Checks where the module loader takes the game's two modules and their metadata from on each
 * platform, and what happens when those are absent, empty, unsigned or damaged. A shared fixture
 * builds a world that trusts a fresh key and offers helpers that fill the device bundles, the
 * editor's loose files and the symbol files. The derived fixtures also put usable or garbage
 * modules in places the platform must not use, so a wrong choice shows in the loader's handles,
 * the runtime's module list or the log. Module tests call the loader directly, while metadata
 * tests go through GameMain::StartGame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "boot/GameDllLoader_SystemDll.h"
#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "platform/core/Exception.h"
#include "platform/host/Application.h"
#include "platform/modules/AotMetadata.h"
#include "platform/modules/ModuleRuntime.h"
#include "platform/modules/ModuleSignature.h"
#include "platform/scene/SceneDocument.h"
#include "publisher/AssetBundleWriter.h"
#include "publisher/ModuleSigner.h"
#include "support/LogCapture.h"
#include "support/ScopedWorkingFolder.h"
#include "support/TempFolder.h"
#include "support/TestWorld.h"

namespace {

namespace fs = std::filesystem;
using engine::RuntimePlatform;
using keel::test::LogLines;
using keel::test::ScopedWorkingFolder;
using keel::test::TestWorld;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// The name serves as module name, bundle entry, file stem and signed name alike, so the two
// entries below must keep the names the loader asks for. The library is the path of the built
// module on disk.
struct DemoModule {
    std::string name;
    std::string library;
};

// In the order Load takes them, which is also the order of the loader's two handles.
const DemoModule kDemoModules[] = {{"gamedll_firstpass", KEEL_DEMO_MODULE_FIRSTPASS},
                                   {"gamedll", KEEL_DEMO_MODULE_MAIN}};

const char* kBootScene = R"({"objects": [
  {"name": "GameMain", "components": [{"type": "GameMain"}], "children": [{"name": "UpdateManager", "active": false}]},
  {"name": "GlobalUI"}, {"name": "Fit16_9UI", "active": false}]})";

// A file that cannot be opened gives an empty vector rather than an error.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

Bytes TextBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Creates the parent folders first and truncates what is there, so a test can replace a file its
// fixture has written. An empty vector leaves a file of zero length.
void WriteBytes(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returned in the order of kDemoModules, so one index serves both lists. A handle is null when
// nothing was loaded for it.
std::vector<const engine::Module*> Handles(const GameDllLoader_SystemDll& loader) {
    return {loader.m_AssemblyGameDll_FirstPass, loader.m_AssemblyGameDll};
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// the dashes of a platform name have to go.
std::string PlatformTestName(RuntimePlatform platform) {
    std::string name(engine::Application::PlatformName(platform));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Trusted signs with the key the world was given, Foreign with a new key it does not know, and
// Absent writes no signature file.
enum class Signature { Trusted, Foreign, Absent };

// A world with a trusted module key, the boot scene, and the places each branch of the loader
// reads its modules from, filled on demand with the demo game's real modules.
class LoaderFixture : public ::testing::Test {
protected:
    // The lambda reads keys and the metadataAssemblies parameter by reference, so it has to run
    // while world is being constructed. That also requires keys to be declared before world.
    explicit LoaderFixture(RuntimePlatform platform, std::vector<std::string> metadataAssemblies = {})
        : keys(engine::ModuleSigner::GenerateKeyPair()),
          world(platform, [this, &metadataAssemblies](engine::ApplicationConfig& config) {
              config.moduleKeys = {keys.publicKey};
              config.settings["aotMetadataAssemblies"] = metadataAssemblies;
          }) {
        engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kBootScene));
    }

    std::string DataPath() const { return engine::World::Instance().GetApplication().DataPath(); }
    std::string EditorFolder() const { return DataPath() + "/art/out/gamedll/"; }
    // Symbols live in a work folder apart from the editor's module files, so they can be present
    // or absent independently of the module and its signature.
    std::string SymbolsFile(const std::string& name) const {
        return DataPath() + "/art/work/" + name + ".mdb";
    }
    static std::string DeviceFolder() { return KSN::MonoTool::GetPersistentPath() + "codeconfig/gamedll/"; }

    // Writes what a player reads: one bundle for each module, holding the library and a signature
    // made with the trusted key.
    void WriteDeviceBundles() const {
        for (const DemoModule& module : kDemoModules) {
            const Bytes library = ReadBytes(module.library);
            engine::AssetBundleWriter bundle;
            bundle.AddEntry(module.name, library)
                .AddEntry(module.name + ".sig",
                          engine::ModuleSigner::Sign(module.name, library, keys.privateKey));
            fs::create_directories(DeviceFolder());
            bundle.WriteFile(DeviceFolder() + module.name + ".jpg");
        }
    }

    // Writes what an editor reads: the library and its signature as separate files instead of
    // bundle entries. With Foreign, each module is signed by a different unknown key.
    void WriteEditorFiles(Signature signature) const {
        for (const DemoModule& module : kDemoModules) {
            const Bytes library = ReadBytes(module.library);
            WriteBytes(EditorFolder() + module.name + ".bytes", library);
            if (signature != Signature::Absent) {
                const std::string signer = signature == Signature::Trusted
                                               ? keys.privateKey
                                               : engine::ModuleSigner::GenerateKeyPair().privateKey;
                WriteBytes(EditorFolder() + module.name + ".sig",
                           engine::ModuleSigner::Sign(module.name, library, signer));
            }
        }
    }

    // The text contains the module's name, so symbols attached to the wrong module would be
    // noticed.
    static Bytes SymbolsOf(const std::string& name) { return TextBytes("symbols of " + name); }

    void WriteEditorSymbols() const {
        for (const DemoModule& module : kDemoModules) {
            WriteBytes(SymbolsFile(module.name), SymbolsOf(module.name));
        }
    }

    // Game code already in the process; the factories are never asked, only the names matter.
    static std::vector<const engine::Module*> RegisterBuiltins(const std::string& firstPass,
                                                               const std::string& main) {
        std::vector<const engine::Module*> modules;
        for (const std::string& name : {firstPass, main}) {
            // The address is kept so that tests can tell by pointer whether the loader returned
            // this module or loaded another of the same name.
            modules.push_back(&engine::ModuleRuntime::Instance().RegisterBuiltinModule(
                name, [](std::string_view) { return std::unique_ptr<engine::ModuleObject>(); }));
        }
        return modules;
    }

    // Neither a module read ("热更程序集" is in every line of the loader's module branches) nor a
    // failed load attempt (the runtime logs every refusal and every signature problem it lets pass
    // in an editor); a load that succeeded shows in the runtime's module list instead.
    void ExpectNoModuleReadOrLoadAttempt() {
        EXPECT_THAT(LogLines(world.log(), "热更程序集"), ::testing::IsEmpty());
        EXPECT_THAT(LogLines(world.log(), "[ModuleRuntime]"), ::testing::IsEmpty());
    }

    // After a failed Load there are no entries, so every forwarding call must be a harmless no-op.
    void ExpectInitFailsAndForwardsNothing(GameDllLoader_SystemDll& loader) {
        // Init tries the load again itself. A load that fails is logged and leaves both entries
        // empty, without an exception.
        loader.Init();
        EXPECT_TRUE(world.log().Contains("[GameDllLoader] 加载热更新程序集失败"));
        EXPECT_FALSE(loader.m_HotFixFirstPassDll);
        EXPECT_FALSE(loader.m_HotFixDll);
        loader.Update();
        loader.OnApplicationQuit();
        loader.Destroy();
        EXPECT_FALSE(loader.OnMono2GameDll("x", {}).has_value()) << "no entries, no answer";
    }

    // Must stay declared above world, whose configuration takes the public key.
    engine::ModuleKeyPair keys;
    TestWorld world;
};

// A player (no editor) with a usable module in every place some branch of the loader reads from:
// signed device bundles, signed editor files and game code already in the process. Only the
// platform decides which of them may be used.
class GameDllLoaderPlayerTest : public LoaderFixture, public ::testing::WithParamInterface<RuntimePlatform> {
protected:
    // The base class and the members are complete before the body runs, so the working folder has
    // already changed when the device bundles are written, and a relative device path ends up in
    // the scratch folder.
    GameDllLoaderPlayerTest() : LoaderFixture(GetParam()), workingFolder(scratch.path()) {
        builtins = RegisterBuiltins("gamedll_firstpass", "gamedll");
        WriteDeviceBundles();
        WriteEditorFiles(Signature::Trusted);
    }

    // Off the devices the persistent path is empty, so a device lookup there would resolve
    // against the working folder: it is a scratch folder, and the device bundles go there.
    keel::test::TempFolder scratch;
    // Declared after scratch, so it is constructed when that folder exists and destroyed before
    // the folder object is.
    ScopedWorkingFolder workingFolder;
    std::vector<const engine::Module*> builtins;
};

// The two subclasses add nothing but a name, which lets each have its own tests and its own list
// of platforms over the same setup.
class GameDllLoaderDeviceTest : public GameDllLoaderPlayerTest {};
class GameDllLoaderUnsupportedPlatformTest : public GameDllLoaderPlayerTest {};

TEST_P(GameDllLoaderDeviceTest, LoadsBothModulesFromTheirDeviceBundlesOnly) {
    GameDllLoader_SystemDll loader;
    ASSERT_TRUE(loader.Load());
    const std::vector<const engine::Module*> handles = Handles(loader);
    for (size_t i = 0; i < handles.size(); ++i) {
        const DemoModule& module = kDemoModules[i];
        ASSERT_NE(handles[i], nullptr) << module.name;
        // A built-in module of the same name is registered as well, so the name alone would not
        // prove that the bundle was used.
        EXPECT_FALSE(handles[i]->IsBuiltin()) << "game code in the process counts only in the editor";
        EXPECT_EQ(handles[i]->Name(), module.name);
        EXPECT_TRUE(
            world.log().Contains("[GameDllLoader] 加载热更程序集:" + DeviceFolder() + module.name + ".jpg"));
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, GameDllLoaderDeviceTest,
                         ::testing::Values(RuntimePlatform::Android, RuntimePlatform::IPhonePlayer,
                                           RuntimePlatform::WindowsPlayer),
                         [](const auto& info) { return PlatformTestName(info.param); });

TEST_P(GameDllLoaderUnsupportedPlatformTest, LoadFailsAlthoughEveryOtherPlatformWouldFindAModule) {
    // Confirms that modules are really there to be found. Otherwise the failed load below could
    // come from missing files and not from the platform.
    ASSERT_TRUE(fs::exists(DeviceFolder() + "gamedll_firstpass.jpg"));
    ASSERT_TRUE(fs::exists(EditorFolder() + "gamedll_firstpass.bytes"));
    GameDllLoader_SystemDll loader;
    EXPECT_FALSE(loader.Load());
    EXPECT_EQ(Handles(loader), (std::vector<const engine::Module*>{nullptr, nullptr}));
    // The list must equal the built-ins by address and order, which rules out both an added and a
    // replaced module.
    EXPECT_EQ(engine::ModuleRuntime::Instance().LoadedModules(), builtins) << "nothing was loaded";
    ExpectNoModuleReadOrLoadAttempt();
    ExpectInitFailsAndForwardsNothing(loader);
}

INSTANTIATE_TEST_SUITE_P(Players, GameDllLoaderUnsupportedPlatformTest,
                         ::testing::Values(RuntimePlatform::OSXPlayer, RuntimePlatform::Other),
                         [](const auto& info) { return PlatformTestName(info.param); });

class GameDllLoaderEditorTest : public LoaderFixture {
protected:
    GameDllLoaderEditorTest() : LoaderFixture(RuntimePlatform::WindowsEditor) {}
};

TEST_F(GameDllLoaderEditorTest, AnAlreadyLoadedModuleOfAnyCaseIsUsedAndItsFileIsNotRead) {
    // The registered names differ in case from the lower-case ones the loader looks for, so the
    // match has to ignore case.
    const std::vector<const engine::Module*> builtins = RegisterBuiltins("GameDll_FirstPass", "GameDll");
    for (const DemoModule& module : kDemoModules) {
        // If the loader read these files despite the loaded modules, the runtime would log a
        // problem with them.
        WriteBytes(EditorFolder() + module.name + ".bytes", TextBytes("not a library"));
        WriteBytes(SymbolsFile(module.name), TextBytes("not symbols"));
    }
    GameDllLoader_SystemDll loader;
    ASSERT_TRUE(loader.Load());
    EXPECT_EQ(Handles(loader), builtins);
    EXPECT_EQ(engine::ModuleRuntime::Instance().LoadedModules(), builtins);
    EXPECT_THAT(LogLines(world.log(), "[ModuleRuntime]"), ::testing::IsEmpty())
        << "the garbage files were never loaded";
    // The log gives the name the loader asked for, not the spelling under which the module was
    // registered.
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 热更程序集gamedll_firstpass已加载"));
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 热更程序集gamedll已加载"));
}

TEST_F(GameDllLoaderEditorTest, AZeroLengthModuleFileIsRefusedBeforeAnyLoadAttempt) {
    WriteDeviceBundles();
    WriteEditorFiles(Signature::Trusted);
    // Just the first module is emptied. The main module's file and both device bundles remain
    // usable, yet the loader neither falls back to a bundle nor loads the main module alone.
    WriteBytes(EditorFolder() + "gamedll_firstpass.bytes", {});
    GameDllLoader_SystemDll loader;
    EXPECT_FALSE(loader.Load());
    EXPECT_EQ(Handles(loader), (std::vector<const engine::Module*>{nullptr, nullptr}));
    EXPECT_TRUE(engine::ModuleRuntime::Instance().LoadedModules().empty());
    ExpectNoModuleReadOrLoadAttempt();
    ExpectInitFailsAndForwardsNothing(loader);
}

// One row of the table below: what lies on disk for the editor, and what should come of it. Both
// demo modules get the same treatment within a case.
struct EditorFileCase {
    std::string name;
    RuntimePlatform platform;
    Signature signature;
    bool symbolsOnDisk;
    // What the runtime warns about each module; empty: the runtime logs nothing at all.
    std::string warning;
    bool symbolsLoaded;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages, in
// place of a dump of the object's bytes.
void PrintTo(const EditorFileCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// MacSigned and WindowsSigned differ only in platform: both have symbols on disk, but only the
// Windows editor is expected to load them. An absent or foreign signature does not stop the load
// in an editor and costs a warning.
const EditorFileCase kEditorFileCases[] = {
    {"MacSigned", RuntimePlatform::OSXEditor, Signature::Trusted, true, "", false},
    {"WindowsSigned", RuntimePlatform::WindowsEditor, Signature::Trusted, true, "", true},
    {"WindowsUnsigned", RuntimePlatform::WindowsEditor, Signature::Absent, false,
     "it is not signed; loading it anyway in an editor or debug build", false},
    {"MacForeignKey", RuntimePlatform::OSXEditor, Signature::Foreign, false,
     "its signature does not match its name and bytes under any trusted key; loading it anyway", false},
};

// The device bundles are there too, signed: an editor reading them instead would show no warning.
class GameDllLoaderEditorFileTest : public LoaderFixture,
                                    public ::testing::WithParamInterface<EditorFileCase> {
protected:
    // GetParam is static, so it can already be used here, before the parameter base class is
    // constructed.
    GameDllLoaderEditorFileTest() : LoaderFixture(GetParam().platform) {
        WriteDeviceBundles();
        WriteEditorFiles(GetParam().signature);
        if (GetParam().symbolsOnDisk) {
            WriteEditorSymbols();
        }
    }
};

TEST_P(GameDllLoaderEditorFileTest, LoadsTheBuildOutputWithItsSignatureAndOnWindowsItsSymbols) {
    const EditorFileCase& testCase = GetParam();
    GameDllLoader_SystemDll loader;
    ASSERT_TRUE(loader.Load());
    const std::vector<const engine::Module*> handles = Handles(loader);
    for (size_t i = 0; i < handles.size(); ++i) {
        const DemoModule& module = kDemoModules[i];
        ASSERT_NE(handles[i], nullptr) << module.name;
        EXPECT_FALSE(handles[i]->IsBuiltin());
        EXPECT_EQ(handles[i]->Name(), module.name);
        const Bytes symbols(handles[i]->SymbolBytes().begin(), handles[i]->SymbolBytes().end());
        // For MacSigned the symbol files exist, so the empty result expected there means they were
        // passed over, not that they were missing.
        EXPECT_EQ(symbols, testCase.symbolsLoaded ? SymbolsOf(module.name) : Bytes()) << module.name;
        if (!testCase.warning.empty()) {
            EXPECT_TRUE(
                world.log().Contains("[ModuleRuntime] module " + module.name + ": " + testCase.warning));
        }
    }
    // Without an expected warning the runtime must be silent, which also shows that the trusted
    // signature was found and accepted.
    if (testCase.warning.empty()) {
        EXPECT_THAT(LogLines(world.log(), "[ModuleRuntime]"), ::testing::IsEmpty());
    }
    // The loader's line for a bundle it reads contains this text, so its absence tells the
    // editor's files apart from the equally valid bundles.
    EXPECT_THAT(LogLines(world.log(), "热更程序集"), ::testing::IsEmpty()) << "no device bundle was read";
}

// The case names become part of the test names, so they must be unique and free of spaces and
// dashes.
INSTANTIATE_TEST_SUITE_P(Editors, GameDllLoaderEditorFileTest, ::testing::ValuesIn(kEditorFileCases),
                         [](const auto& info) { return info.param.name; });

// Damaged means the blob is written with its last byte changed. Missing means no file is written
// for the editor at all.
enum class Blob { Valid, Damaged, Missing };

struct MetadataAssembly {
    std::string fileName;      // as the build lists it
    std::string assemblyName;  // inside its blob
    std::string normalised;    // the file it is read from
};

// The order matters: it matches the list given to the world and the index into
// EditorMetadataCase::blobs, and the log lines are expected in the same order.
const MetadataAssembly kMetadataAssemblies[] = {{"Foo-Bar.Baz.dll", "Foo-Bar.Baz", "foobarbaz"},
                                                {"My-Lib.Core.dll", "My-Lib.Core", "mylibcore"}};

// Here loggedResults is the complete list of metadata lines expected, in order, so an extra line
// fails the test just as a missing one does.
struct EditorMetadataCase {
    std::string name;
    Blob blobs[2];
    std::vector<std::string> loggedResults;
    // A piece of the error StartGame raises; empty: the game starts.
    std::string error;
};

void PrintTo(const EditorMetadataCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The editor's line has a full stop before ret where the player's has a comma, and that difference
// shows which branch wrote it.
std::string MetadataLine(const std::string& fileName, const char* result) {
    return "[GameDllLoader] 加载keel-modules元数据:" + fileName + ". ret:" + result;
}

// A damaged first file is logged as DIGEST_MISMATCH and the second is still read. A missing second
// file ends the start with an exception, after the first has been logged.
const EditorMetadataCase kEditorMetadataCases[] = {
    {"AllPresent",
     {Blob::Valid, Blob::Valid},
     {MetadataLine("Foo-Bar.Baz.dll", "OK"), MetadataLine("My-Lib.Core.dll", "OK")},
     ""},
    {"FirstDamaged",
     {Blob::Damaged, Blob::Valid},
     {MetadataLine("Foo-Bar.Baz.dll", "DIGEST_MISMATCH"), MetadataLine("My-Lib.Core.dll", "OK")},
     ""},
    {"SecondMissing",
     {Blob::Valid, Blob::Missing},
     {MetadataLine("Foo-Bar.Baz.dll", "OK")},
     "[GameDllLoader] cannot read "},
};

Bytes MetadataBlob(const MetadataAssembly& assembly, Blob kind) {
    Bytes blob =
        engine::AotMetadata::Write(assembly.assemblyName, TextBytes("payload of " + assembly.fileName));
    if (kind == Blob::Damaged) {
        // Flipping each bit of the last byte is sure to change it, whatever its value, and leaves
        // the length of the blob as it was.
        blob.back() ^= 0xFF;
    }
    return blob;
}

// A metadata bundle with every listed assembly sits where a player looks, so an editor that read
// it would log a ", ret:" line of its own and never miss a file.
class GameDllLoaderEditorMetadataTest : public LoaderFixture,
                                        public ::testing::WithParamInterface<EditorMetadataCase> {
protected:
    // The names passed to the base must stay the same as the fileName values in
    // kMetadataAssemblies, in the same order, because the tests pair them by index.
    GameDllLoaderEditorMetadataTest()
        : LoaderFixture(RuntimePlatform::OSXEditor, {"Foo-Bar.Baz.dll", "My-Lib.Core.dll"}) {
        WriteEditorFiles(Signature::Trusted);
        engine::AssetBundleWriter playerBundle;
        for (size_t i = 0; i < std::size(kMetadataAssemblies); ++i) {
            const MetadataAssembly& assembly = kMetadataAssemblies[i];
            playerBundle.AddEntry(assembly.normalised, MetadataBlob(assembly, Blob::Valid));
            // The bundle gets a valid blob in either case. Leaving out just the loose file means
            // an editor that wrongly turned to the bundle would not raise the expected error.
            if (GetParam().blobs[i] != Blob::Missing) {
                WriteBytes(MetadataFile(assembly), MetadataBlob(assembly, GetParam().blobs[i]));
            }
        }
        fs::create_directories(DeviceFolder());
        playerBundle.WriteFile(KSN::MonoTool::GetPersistentPath() +
                               "/codeconfig/gamedll/patched_aot_dlls.jpg");
    }

    // The file carries the normalised name: Foo-Bar.Baz.dll is read from
    // patched_aot/foobarbaz.bytes below the editor folder.
    std::string MetadataFile(const MetadataAssembly& assembly) const {
        return EditorFolder() + "patched_aot/" + assembly.normalised + ".bytes";
    }
};

TEST_P(GameDllLoaderEditorMetadataTest, ReadsEachListedFileInOrderAndAMissingOneIsAnErrorForStartGame) {
    const EditorMetadataCase& testCase = GetParam();
    GameMain& boot = GameMain::GetInstance();
    if (testCase.error.empty()) {
        boot.StartGame(nullptr);
        EXPECT_TRUE(world.log().Contains("[GameDll_FirstPass] 启动"))
            << "a failed result code is only logged";
    } else {
        // The message must end in the path of the second assembly's file, as index 1 is fixed
        // here. A new error case in which another file is missing would need this line changed.
        EXPECT_THAT([&boot] { boot.StartGame(nullptr); },
                    ::testing::ThrowsMessage<engine::Exception>(
                        HasSubstr(testCase.error + MetadataFile(kMetadataAssemblies[1]))));
        EXPECT_FALSE(world.log().Contains("[GameDll_FirstPass] 启动"));
        EXPECT_TRUE(engine::ModuleRuntime::Instance().LoadedModules().empty()) << "metadata comes first";
    }
    EXPECT_EQ(LogLines(world.log(), "元数据:"), testCase.loggedResults);
    for (size_t i = 0; i < std::size(kMetadataAssemblies); ++i) {
        // Looked up by the name stored inside the blob, not by the file name. A damaged blob is
        // not kept, while the valid first one stays registered even when the start fails on the
        // second.
        const engine::AotMetadata* kept =
            engine::ModuleRuntime::Instance().FindMetadata(kMetadataAssemblies[i].assemblyName);
        EXPECT_EQ(kept != nullptr, testCase.blobs[i] == Blob::Valid) << kMetadataAssemblies[i].fileName;
    }
}

INSTANTIATE_TEST_SUITE_P(Editor, GameDllLoaderEditorMetadataTest, ::testing::ValuesIn(kEditorMetadataCases),
                         [](const auto& info) { return info.param.name; });

TEST(GameDllLoaderTest, MetadataNamesAreNormalised) {
    EXPECT_EQ(GameDllLoader_SystemDll::NormalizeMetadataName("Foo-Bar.Baz.dll"), "foobarbaz");
    EXPECT_EQ(GameDllLoader_SystemDll::NormalizeMetadataName("My-Lib.Core.dll"), "mylibcore");
    // The extension is recognised in capitals too, so System.DLL becomes system and not systemdll.
    EXPECT_EQ(GameDllLoader_SystemDll::NormalizeMetadataName("System.DLL"), "system");
}

TEST(GameDllLoaderTest, AMissingEntryTypeIsAnErrorForTheCaller) {
    // An editor platform is needed, since built-in modules count as game code only there. Both are
    // found, so loading succeeds and Init gets as far as asking for the entry objects.
    TestWorld world(RuntimePlatform::OSXEditor);
    engine::ModuleRuntime::Instance().RegisterBuiltinModule(
        "gamedll_firstpass", [](std::string_view) { return std::unique_ptr<engine::ModuleObject>(); });
    engine::ModuleRuntime::Instance().RegisterBuiltinModule(
        "gamedll", [](std::string_view) { return std::unique_ptr<engine::ModuleObject>(); });
    GameDllLoader_SystemDll loader;
    // The factories return null for any type asked of them, so no entry can be made and Init
    // throws. This differs from modules that fail to load, which Init merely logs.
    EXPECT_THROW(loader.Init(), std::exception);
}

}  // namespace
