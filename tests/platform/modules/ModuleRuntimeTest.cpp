/*
 * Checks how a ModuleRuntime takes native libraries from bytes in memory, and how it keeps
 * metadata blobs for assemblies. A module test signs a real library, starts a world whose
 * configuration holds the trusted keys, and then loads; the outcome is read from the returned
 * module, the world's log and the process's own list of libraries. Refusals must leave no trace in
 * the loader, while editor and debug builds only warn. The metadata tests need no world: they
 * damage a well-formed blob and compare the code that comes back.
 */
#include "platform/modules/ModuleRuntime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/LogType.h"
#include "platform/host/Application.h"
#include "platform/modules/AotMetadata.h"
#include "platform/modules/ModuleSignature.h"
#include "platform/modules/libraries/Greeter.h"
#include "publisher/ModuleSigner.h"
#include "support/TestWorld.h"

namespace engine {
namespace {

using keel::test::Greeter;
using keel::test::TestWorld;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Throws on an unreadable path, so a wrongly configured library cannot go on as an empty module
// and fail later for a misleading reason.
Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes ToBytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Libraries the dynamic loader holds that came from a memory file rather than from a path.
int LibrariesFromMemory() {
    // The count covers the whole process, so the exact numbers expected by the tests also require
    // that libraries of earlier tests in the same process have been unloaded.
    int count = 0;
    // The callback is a plain C function pointer, so the lambda can capture nothing and reaches
    // the counter through the data pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (std::string_view(info->dlpi_name).starts_with("/proc/self/fd/")) {
                ++*static_cast<int*>(data);
            }
            // Zero continues the walk; another value would stop it at this library.
            return 0;
        },
        &count);
    return count;
}

bool MappedFromMemoryFile(std::string_view moduleName) {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    // The kernel lists a memory file as /memfd:name followed by " (deleted)". The space after the
    // name keeps gamedll from matching a mapping of gamedll_firstpass.
    return text.find("/memfd:keel-module:" + std::string(moduleName) + " ") != std::string::npos;
}

std::vector<std::string> Names(const std::vector<const Module*>& modules) {
    std::vector<std::string> names;
    for (const Module* module : modules) {
        names.push_back(module->Name());
    }
    return names;
}

// Makes the module's greeter and returns its text. A missing type and a type that is no Greeter
// both end as a null pointer after the cast, and so as "(no greeter)". The object is destroyed
// before the return, while the module that holds its code is still loaded.
std::string GreetingOf(const Module& module) {
    const std::unique_ptr<ModuleObject> object = module.CreateInstance("Test.Greeter");
    const auto* greeter = dynamic_cast<const Greeter*>(object.get());
    return greeter != nullptr ? greeter->Greet() : "(no greeter)";
}

// A library with its signature, and the keys the application trusts.
struct SignedModule {
    Bytes bytes;
    Bytes signature;
    std::vector<std::string> trustedKeys;
};

class ModuleRuntimeTest : public ::testing::Test {
protected:
    // Signed by the trusted publisher for the module `name`.
    SignedModule Signed(const char* path, std::string_view name) const {
        Bytes bytes = ReadFile(path);
        // The signature covers the name together with the bytes, so a result of this helper is
        // good for loading under that one name only.
        Bytes signature = ModuleSigner::Sign(name, bytes, m_publisher.privateKey);
        return {std::move(bytes), std::move(signature), {m_publisher.publicKey}};
    }

    // A release build on Android unless the configure step says otherwise.
    void StartWorld(const std::vector<std::string>& trustedKeys, const TestWorld::Configure& more = nullptr) {
        m_world = std::make_unique<TestWorld>(RuntimePlatform::Android, [&](ApplicationConfig& config) {
            // The keys are set before the configure step runs, so that step sees them and can
            // replace them.
            config.moduleKeys = trustedKeys;
            if (more) {
                more(config);
            }
        });
    }

    // Passes the parts of a signed module on to the runtime. The trusted keys are not among them:
    // they count only through StartWorld, which must come first.
    const Module* Load(std::string_view name, const SignedModule& module, const Bytes& symbols = {}) {
        return m_runtime.LoadModule(name, module.bytes, module.signature, symbols);
    }

    size_t LogCount(LogType type) const { return m_world->log().Count(type); }

    // Each test has a key pair of its own, so no signature carries over from one test to another.
    const ModuleKeyPair m_publisher = ModuleSigner::GenerateKeyPair();
    // Empty until StartWorld, so LogCount must not be called before it. The runtime is declared
    // after the world and is therefore destroyed first, while the world and its log still exist.
    std::unique_ptr<TestWorld> m_world;
    ModuleRuntime m_runtime;
};

TEST_F(ModuleRuntimeTest, SignedModuleLoadsFromMemoryAndMakesItsTypes) {
    const SignedModule module = Signed(KEEL_TEST_MODULE_HELLO, "gamedll");
    StartWorld(module.trustedKeys);
    const Bytes symbols = ToBytes("debug information");

    const Module* loaded = Load("gamedll", module, symbols);

    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Name(), "gamedll");
    EXPECT_FALSE(loaded->IsBuiltin());
    // The symbol bytes are plain text here and come back unchanged: the module keeps them without
    // needing a real debug format.
    EXPECT_EQ(Bytes(loaded->SymbolBytes().begin(), loaded->SymbolBytes().end()), symbols);
    EXPECT_THAT(m_runtime.LoadedModules(), ElementsAre(loaded));
    EXPECT_TRUE(MappedFromMemoryFile("gamedll"));
    EXPECT_EQ(LibrariesFromMemory(), 1);

    EXPECT_EQ(GreetingOf(*loaded), "hello");
    EXPECT_EQ(loaded->CreateInstance("Test.Missing"), nullptr);
    // This type exists in the library but does not implement Greeter. Creating it succeeds, and
    // only the cast tells the caller.
    const std::unique_ptr<ModuleObject> stranger = loaded->CreateInstance("Test.Stranger");
    ASSERT_NE(stranger, nullptr);
    EXPECT_EQ(dynamic_cast<Greeter*>(stranger.get()), nullptr) << "a type outside the interface is detected";
    EXPECT_EQ(LogCount(LogType::Error) + LogCount(LogType::Warning), 0u);
}

TEST_F(ModuleRuntimeTest, EveryLoadIsALibraryOfItsOwn) {
    const SignedModule hello = Signed(KEEL_TEST_MODULE_HELLO, "gamedll_firstpass");
    const SignedModule other = Signed(KEEL_TEST_MODULE_OTHER, "gamedll");
    StartWorld(hello.trustedKeys);

    const Module* first = Load("gamedll_firstpass", hello);
    const Module* second = Load("gamedll", other);
    // The same name and bytes a second time. The dynamic loader hands back an existing library
    // when it recognises the file, so a reload becomes a third library only if it gets a memory
    // file of its own.
    const Module* reloaded = Load("gamedll_firstpass", hello);

    ASSERT_TRUE(first && second && reloaded);
    EXPECT_EQ(GreetingOf(*first), "hello");
    EXPECT_EQ(GreetingOf(*second), "other");
    EXPECT_EQ(GreetingOf(*reloaded), "hello");
    EXPECT_NE(first, reloaded);
    // The list keeps the order of loading and may hold a name twice.
    EXPECT_THAT(Names(m_runtime.LoadedModules()),
                ElementsAre("gamedll_firstpass", "gamedll", "gamedll_firstpass"));
    EXPECT_EQ(LibrariesFromMemory(), 3);
}

// One way to spoil a properly signed module, with the reason the log must then give. The change is
// made after signing, so each case starts from a module that would have loaded.
struct RefusalCase {
    const char* name;
    std::function<void(SignedModule&)> spoil;
    const char* problem;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// The second base adds the parameter to the shared fixture, so the refusal tests keep its helpers
// and its runtime.
class ModuleRefusalTest : public ModuleRuntimeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ModuleRefusalTest, ReleaseBuildRefusesWithAnErrorAndLoadsNothing) {
    SignedModule module = Signed(KEEL_TEST_MODULE_HELLO, "gamedll");
    // Comes before StartWorld, because a case may also empty the list of trusted keys that the
    // world is configured with.
    GetParam().spoil(module);
    StartWorld(module.trustedKeys);

    EXPECT_EQ(Load("gamedll", module), nullptr);

    EXPECT_TRUE(m_runtime.LoadedModules().empty());
    EXPECT_EQ(LibrariesFromMemory(), 0) << "nothing reached the dynamic loader";
    EXPECT_FALSE(MappedFromMemoryFile("gamedll"));
    EXPECT_TRUE(m_world->log().Contains("[ModuleRuntime] refused module gamedll: " +
                                        std::string(GetParam().problem)));
    // Exactly one error: a refusal is reported once and not again by a later step.
    EXPECT_EQ(LogCount(LogType::Error), 1u);
    EXPECT_EQ(LogCount(LogType::Warning), 0u);
}

// FlippedByte changes one bit in the middle of the library. TruncatedSignature shows that a
// signature of the wrong length is answered like one that does not match, while an absent
// signature and an empty key list have messages of their own. The last argument turns the case
// name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Signatures, ModuleRefusalTest,
    ::testing::Values(RefusalCase{"FlippedByte", [](SignedModule& m) { m.bytes[m.bytes.size() / 2] ^= 0x01; },
                                  "its signature does not match its name and bytes under any trusted key"},
                      RefusalCase{"UnknownKey",
                                  [](SignedModule& m) {
                                      // This signature is correct for the name and bytes, but its
                                      // key pair is made on the spot and its public key is not in
                                      // the trusted list.
                                      m.signature = ModuleSigner::Sign(
                                          "gamedll", m.bytes, ModuleSigner::GenerateKeyPair().privateKey);
                                  },
                                  "its signature does not match its name and bytes under any trusted key"},
                      RefusalCase{"Unsigned", [](SignedModule& m) { m.signature.clear(); },
                                  "it is not signed"},
                      RefusalCase{"TruncatedSignature", [](SignedModule& m) { m.signature.pop_back(); },
                                  "its signature does not match its name and bytes under any trusted key"},
                      RefusalCase{"NoTrustedKey", [](SignedModule& m) { m.trustedKeys.clear(); },
                                  "no trusted module key is configured"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(ModuleRuntimeTest, ASignatureHoldsForTheNameItWasMadeForOnly) {
    const SignedModule firstPass = Signed(KEEL_TEST_MODULE_HELLO, "gamedll_firstpass");
    StartWorld(firstPass.trustedKeys);

    EXPECT_EQ(Load("gamedll", firstPass), nullptr);
    EXPECT_EQ(Load("GameDll_FirstPass", firstPass), nullptr) << "the signed name is compared exactly";
    EXPECT_EQ(LibrariesFromMemory(), 0) << "nothing reached the dynamic loader";
    EXPECT_TRUE(
        m_world->log().Contains("[ModuleRuntime] refused module gamedll: its signature does not match its "
                                "name and bytes under any trusted key"));
    // One error for each of the two refused names.
    EXPECT_EQ(LogCount(LogType::Error), 2u);

    // The refusals above leave the runtime usable, and the same bytes load under the name they
    // were signed for.
    const Module* loaded = Load("gamedll_firstpass", firstPass);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GreetingOf(*loaded), "hello");
}

// A build in which the signature check only warns. The editor switch, the debug switch and the
// platform are separate fields, so each can be tried without the others.
struct LenientBuild {
    const char* name;
    RuntimePlatform platform;
    bool editor;
    bool debugBuild;
};

void PrintTo(const LenientBuild& build, std::ostream* out) {
    *out << build.name;
}

class LenientBuildTest : public ModuleRuntimeTest, public ::testing::WithParamInterface<LenientBuild> {};

TEST_P(LenientBuildTest, LoadsUncheckedModulesWithAWarning) {
    SignedModule unsignedModule = Signed(KEEL_TEST_MODULE_HELLO, "gamedll_firstpass");
    unsignedModule.signature.clear();
    SignedModule foreign = Signed(KEEL_TEST_MODULE_OTHER, "gamedll");
    // Replaces the good signature with one from an unknown key, while trustedKeys still holds the
    // publisher's. One module is thus unsigned and the other wrongly signed.
    foreign.signature =
        ModuleSigner::Sign("gamedll", foreign.bytes, ModuleSigner::GenerateKeyPair().privateKey);
    StartWorld(foreign.trustedKeys, [build = GetParam()](ApplicationConfig& config) {
        config.platform = build.platform;
        config.editor = build.editor;
        config.debugBuild = build.debugBuild;
    });

    const Module* first = Load("gamedll_firstpass", unsignedModule);
    const Module* second = Load("gamedll", foreign);

    ASSERT_TRUE(first && second);
    EXPECT_EQ(GreetingOf(*first), "hello");
    EXPECT_EQ(GreetingOf(*second), "other");
    EXPECT_TRUE(
        m_world->log().Contains("[ModuleRuntime] module gamedll_firstpass: it is not signed; loading it "
                                "anyway in an editor or debug build"));
    EXPECT_TRUE(m_world->log().Contains("[ModuleRuntime] module gamedll: its signature does not match"));
    // One warning for each module, and no error, since both were loaded.
    EXPECT_EQ(LogCount(LogType::Warning), 2u);
    EXPECT_EQ(LogCount(LogType::Error), 0u);
}

// Each row gives one reason for leniency alone. In the last one both switches are off, so the
// editor platform has to be enough by itself.
INSTANTIATE_TEST_SUITE_P(
    Builds, LenientBuildTest,
    ::testing::Values(LenientBuild{"DebugBuild", RuntimePlatform::Android, false, true},
                      LenientBuild{"EditorSwitch", RuntimePlatform::Android, true, false},
                      LenientBuild{"EditorPlatform", RuntimePlatform::OSXEditor, false, false}),
    [](const ::testing::TestParamInfo<LenientBuild>& info) { return std::string(info.param.name); });

// Looking up a symbol through a library handle also searches the library's dependencies. A lookup
// that merely succeeds is therefore not enough: the entry point must belong to the loaded library,
// or the module would create objects of its dependency.
TEST_F(ModuleRuntimeTest, LibraryWithoutItsOwnEntryPointIsRefused) {
    const SignedModule hello = Signed(KEEL_TEST_MODULE_HELLO, "gamedll_firstpass");
    // Its dependency exports keel_create_instance; the library itself does not.
    const SignedModule noEntry = Signed(KEEL_TEST_MODULE_NO_ENTRY, "gamedll");
    StartWorld(hello.trustedKeys);
    // Loaded first so that a descriptor number given back too early would make the dynamic loader
    // answer the second load with this library.
    ASSERT_NE(Load("gamedll_firstpass", hello), nullptr);

    // The loader knows a library by the path it was opened with. If the first descriptor had been
    // closed and its number used again, this load would ask for the same /proc/self/fd path and
    // get the first library, entry point included.
    EXPECT_EQ(Load("gamedll", noEntry), nullptr);

    EXPECT_TRUE(m_world->log().Contains(
        "[ModuleRuntime] refused module gamedll: the library does not export keel_create_instance"));
    EXPECT_THAT(Names(m_runtime.LoadedModules()), ElementsAre("gamedll_firstpass"));
}

TEST_F(ModuleRuntimeTest, BytesThatAreNoLibraryAreRefusedWithTheLoadersReason) {
    SignedModule garbage{ToBytes(std::string(256, 'x')), {}, {m_publisher.publicKey}};
    // The garbage is signed with the trusted key, so it passes the signature check and the failure
    // comes from the dynamic loader.
    garbage.signature = ModuleSigner::Sign("gamedll", garbage.bytes, m_publisher.privateKey);
    StartWorld(garbage.trustedKeys);

    EXPECT_EQ(Load("gamedll", garbage), nullptr);

    const auto entries = m_world->log().Entries();
    // The size is asserted before the entry is read; the loader's reason belongs in the same
    // single line as the refusal.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, LogType::Error);
    EXPECT_THAT(entries[0].line,
                HasSubstr("[ModuleRuntime] refused module gamedll: the library cannot be loaded: "));
    EXPECT_THAT(entries[0].line, HasSubstr("/proc/self/fd/")) << "the dynamic loader's own message";
    EXPECT_TRUE(m_runtime.LoadedModules().empty());
}

// A greeter compiled into the test itself, with a text that no library here returns, so the
// greeting shows which module made the object.
class Builtin final : public Greeter {
public:
    std::string Greet() const override { return "built in"; }
};

TEST_F(ModuleRuntimeTest, BuiltinModulesAreListedWithLoadedOnes) {
    const SignedModule hello = Signed(KEEL_TEST_MODULE_HELLO, "gamedll_firstpass");
    StartWorld(hello.trustedKeys);
    // The factory gets the type name and answers null for a name it does not know, which
    // CreateInstance passes on for Test.Missing.
    const Module& builtin = m_runtime.RegisterBuiltinModule("GameDll", [](std::string_view type) {
        return type == "Test.Greeter" ? std::make_unique<Builtin>() : nullptr;
    });
    const Module* loaded = Load("gamedll_firstpass", hello);

    // Built-in and loaded modules share one list in the order they were added.
    EXPECT_THAT(m_runtime.LoadedModules(), ElementsAre(&builtin, loaded));
    EXPECT_TRUE(builtin.IsBuiltin());
    EXPECT_TRUE(builtin.SymbolBytes().empty());
    EXPECT_EQ(GreetingOf(builtin), "built in");
    EXPECT_EQ(builtin.CreateInstance("Test.Missing"), nullptr);
    // Registration is stricter than LoadModule, which accepts the same name again: a taken name
    // throws.
    EXPECT_THROW(m_runtime.RegisterBuiltinModule("gamedll", [](std::string_view) { return nullptr; }),
                 Exception)
        << "the loader looks modules up ignoring case, so this name is taken";
}

// Builds a well-formed blob with a valid digest, which the tests then load as it is or damage.
Bytes Metadata(std::string_view assembly, std::string_view payload) {
    return AotMetadata::Write(assembly, ToBytes(payload));
}

// Offsets into a blob written by Metadata("mylibcore", ...): version at 8, name at 14 (9 bytes),
// payload length at 23, payload at 31.
struct MetadataCase {
    const char* name;
    // Changes the finished blob without renewing its digest, so any change to what the digest
    // covers must be noticed.
    std::function<void(Bytes&)> spoil;
    HomologousImageMode mode;
    LoadImageErrorCode expected;
    const char* codeName;
};

void PrintTo(const MetadataCase& c, std::ostream* out) {
    *out << c.name;
}

class MetadataTest : public ::testing::TestWithParam<MetadataCase> {};

// Most damaged blobs break more than one rule, so the expected code also fixes the order of the
// checks. The layout is tested before the digest: a blob cut to 12 bytes is BAD_IMAGE_FORMAT and
// not a digest mismatch. DIGEST_MISMATCH appears only where the layout still adds up, and the
// flipped name byte shows that the digest covers the name as well as the payload.
TEST_P(MetadataTest, AnswersWithTheCodeOfTheFirstFailedCheck) {
    // The payload has 21 bytes and runs from offset 31 to 51. The 32 bytes of the digest follow,
    // which makes 84 bytes in all.
    Bytes blob = Metadata("mylibcore", "metadata of mylibcore");
    GetParam().spoil(blob);
    ModuleRuntime runtime;

    const LoadImageErrorCode code = runtime.LoadMetadataForAOTAssembly(blob, GetParam().mode);

    EXPECT_EQ(code, GetParam().expected);
    EXPECT_EQ(LoadImageErrorCodeName(code), GetParam().codeName);
    // The lookup shows whether a blob was kept: a refused one must leave nothing behind under its
    // name.
    const AotMetadata* kept = runtime.FindMetadata("mylibcore");
    if (GetParam().expected == LoadImageErrorCode::OK) {
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->AssemblyName(), "mylibcore");
        EXPECT_EQ(kept->Payload(), ToBytes("metadata of mylibcore"));
    } else {
        EXPECT_EQ(kept, nullptr);
    }
}

// Leaves the blob intact, for cases where only the mode decides.
void Keep(Bytes&) {}

// Two 0xff bytes at offset 12 claim a name of 65535 bytes in a blob of 84. Eight of them at 23
// claim a payload of 2^64 - 1 bytes; adding the 31 bytes before it would wrap to 30 and seem to
// fit, so the length has to be compared with what is left. One byte too many or too few is refused
// as well. Consistent mode refuses even an intact blob here, because the new runtime has no module
// called mylibcore.
INSTANTIATE_TEST_SUITE_P(
    Blobs, MetadataTest,
    ::testing::Values(
        MetadataCase{"Intact", Keep, HomologousImageMode::SuperSet, LoadImageErrorCode::OK, "OK"},
        MetadataCase{"Empty", [](Bytes& b) { b.clear(); }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
        MetadataCase{"OtherMagic", [](Bytes& b) { b[0] = 'k'; }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
        MetadataCase{"CutInTheHeader", [](Bytes& b) { b.resize(12); }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
        MetadataCase{"LaterVersion", [](Bytes& b) { b[8] = 2; }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::UNSUPPORTED_VERSION, "UNSUPPORTED_VERSION"},
        MetadataCase{"NameLongerThanTheBlob", [](Bytes& b) { b[12] = b[13] = 0xff; },
                     HomologousImageMode::SuperSet, LoadImageErrorCode::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
        MetadataCase{"PayloadLengthThatWouldWrap",
                     [](Bytes& b) { std::fill(b.begin() + 23, b.begin() + 31, 0xff); },
                     HomologousImageMode::SuperSet, LoadImageErrorCode::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
        MetadataCase{"TrailingByte", [](Bytes& b) { b.push_back(0); }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
        MetadataCase{"TruncatedDigest", [](Bytes& b) { b.pop_back(); }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::BAD_IMAGE_FORMAT, "BAD_IMAGE_FORMAT"},
        MetadataCase{"FlippedPayloadByte", [](Bytes& b) { b[35] ^= 0x01; }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::DIGEST_MISMATCH, "DIGEST_MISMATCH"},
        MetadataCase{"FlippedNameByte", [](Bytes& b) { b[14] ^= 0x01; }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::DIGEST_MISMATCH, "DIGEST_MISMATCH"},
        MetadataCase{"FlippedDigestByte", [](Bytes& b) { b.back() ^= 0x01; }, HomologousImageMode::SuperSet,
                     LoadImageErrorCode::DIGEST_MISMATCH, "DIGEST_MISMATCH"},
        MetadataCase{"ConsistentWithoutTheAssembly", Keep, HomologousImageMode::Consistent,
                     LoadImageErrorCode::ASSEMBLY_NOT_LOADED, "ASSEMBLY_NOT_LOADED"}),
    [](const ::testing::TestParamInfo<MetadataCase>& info) { return std::string(info.param.name); });

TEST(MetadataLoadTest, FirstMetadataOfAnAssemblyStays) {
    ModuleRuntime runtime;
    // Consistent mode asks for a module of the assembly. A built-in one is enough, and its factory
    // is of no importance here.
    runtime.RegisterBuiltinModule("MyLibCore", [](std::string_view) { return nullptr; });

    EXPECT_EQ(
        runtime.LoadMetadataForAOTAssembly(Metadata("mylibcore", "first"), HomologousImageMode::Consistent),
        LoadImageErrorCode::OK)
        << "a module of the assembly exists (names compare ignoring case)";
    // The second blob is well formed too; it is turned away only because the name already has
    // metadata, and the first payload stays.
    EXPECT_EQ(
        runtime.LoadMetadataForAOTAssembly(Metadata("mylibcore", "second"), HomologousImageMode::SuperSet),
        LoadImageErrorCode::ALREADY_LOADED);
    // No module called otherlib exists, which SuperSet mode accepts.
    EXPECT_EQ(runtime.LoadMetadataForAOTAssembly(Metadata("otherlib", ""), HomologousImageMode::SuperSet),
              LoadImageErrorCode::OK)
        << "an empty payload is still metadata";

    ASSERT_NE(runtime.FindMetadata("mylibcore"), nullptr);
    EXPECT_EQ(runtime.FindMetadata("mylibcore")->Payload(), ToBytes("first"));
    EXPECT_TRUE(runtime.FindMetadata("otherlib")->Payload().empty());
    // Unlike the module lookup in Consistent mode, FindMetadata compares upper and lower case.
    EXPECT_EQ(runtime.FindMetadata("MyLibCore"), nullptr) << "metadata is kept by its exact name";
}

TEST(MetadataLoadTest, WriterRefusesNamesTheReaderWouldRefuse) {
    EXPECT_THROW(Metadata("", "x"), Exception);
    // The explicit length 6 carries the zero byte into the name; a plain literal would stop at
    // "my" and be accepted.
    EXPECT_THROW(Metadata(std::string_view("my\0lib", 6), "x"), Exception);
    EXPECT_THROW(Metadata(std::string(65536, 'a'), "x"), Exception);
    // The name length is stored in two bytes, so 65535 is the longest name that fits and 65536
    // above is one too many. The sum is magic, version, name length, name, payload length and
    // digest, with an empty payload: 65589 bytes.
    EXPECT_EQ(AotMetadata::Write(std::string(65535, 'a'), {}).size(), 8 + 4 + 2 + 65535 + 8 + 32u);
}

}  // namespace
}  // namespace engine
