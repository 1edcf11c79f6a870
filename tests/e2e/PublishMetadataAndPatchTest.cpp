/*
 * Checks two keel-publish commands: "metadata", which packs assembly metadata into a bundle, and
 * "patch", which prepares an update between two resource versions. The metadata tests read the
 * bundle back and parse each asset, or give bad commands and expect no bundle at all. The patch
 * test runs the same update with differing knowledge of the installed versions and looks only at
 * the exit status and the warning on standard error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/TextAsset.h"
#include "platform/modules/AotMetadata.h"
#include "support/ExpectSuccess.h"
#include "support/KeelPrograms.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ProgramResult;
using keel::test::RunPublish;
using keel::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// A fresh folder for each test, since gtest builds a new fixture object every time.
class PublishMetadataAndPatchTest : public ::testing::Test {
protected:
    keel::test::TempFolder scratch;
};

TEST_F(PublishMetadataAndPatchTest, TheMetadataBundleHoldsEachAssemblyUnderTheNameTheLoaderLooksUp) {
    WriteFile(scratch.path() / "core.bin", "metadata of the core");
    WriteFile(scratch.path() / "engine.bin", "metadata of the engine");
    // None of these folders exists yet; the command has to create them on the way to the bundle.
    const fs::path bundlePath = scratch.path() / "out/codeconfig/gamedll/patched_aot_dlls.jpg";
    const ProgramResult ran = RunPublish(
        {"metadata", "--assembly", "My-Lib.Core.dll=" + (scratch.path() / "core.bin").string(), "--assembly",
         "Keel.Engine.dll=" + (scratch.path() / "engine.bin").string(), "--out", bundlePath.string()});
    ASSERT_EQ(ran.status, 0) << ran.errors;

    const std::unique_ptr<engine::AssetBundle> bundle =
        keel::test::ExpectSuccess(engine::AssetBundle::LoadFromFile(bundlePath));
    ASSERT_TRUE(bundle);
    // `asset` is the name to look up and `assembly` the name stored inside the metadata. The first
    // is the second in lower case without dashes and dots, the .dll having been dropped from both:
    // My-Lib.Core.dll gives "mylibcore" and "My-Lib.Core".
    const struct {
        const char* asset;
        const char* assembly;
        std::string payload;
    } expected[] = {{"mylibcore", "My-Lib.Core", "metadata of the core"},
                    {"keelengine", "Keel.Engine", "metadata of the engine"}};
    for (const auto& e : expected) {
        const engine::Ref<engine::TextAsset> asset = bundle->LoadAsset<engine::TextAsset>(e.asset);
        ASSERT_TRUE(asset) << e.asset;
        const auto parsed = engine::AotMetadata::Parse(asset->Bytes());
        // Parse returns a variant; get_if gives null when it holds something other than the
        // metadata, and the assertion below then stops before the pointer is used.
        const auto* metadata = std::get_if<engine::AotMetadata>(&parsed);
        ASSERT_NE(metadata, nullptr) << e.asset;
        EXPECT_EQ(metadata->AssemblyName(), e.assembly);
        // The payload is a range of bytes, turned into a string to compare it with the text
        // written at the start.
        EXPECT_EQ(std::string(metadata->Payload().begin(), metadata->Payload().end()), e.payload);
    }
}

TEST_F(PublishMetadataAndPatchTest, BadMetadataCommandsFailWithoutABundle) {
    const fs::path out = scratch.path() / "metadata.jpg";
    // Status 2 means the arguments are missing or malformed, status 1 that they are well formed
    // but the payload file is not there. The message for status 1 has to carry the full path.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string mentions;
    } cases[] = {
        {{"metadata", "--out", out.string()}, 2, "--assembly FILE_NAME=PAYLOAD is required"},
        {{"metadata", "--assembly", "Core.dll", "--out", out.string()}, 2, "expected FILE_NAME=PAYLOAD"},
        {{"metadata", "--assembly", "Core.dll=" + (scratch.path() / "absent").string(), "--out",
          out.string()},
         1,
         (scratch.path() / "absent").string() + ": missing"},
    };
    for (const auto& c : cases) {
        const ProgramResult ran = RunPublish(c.arguments);
        EXPECT_EQ(ran.status, c.status) << ran.errors;
        EXPECT_THAT(ran.errors, HasSubstr(c.mentions));
    }
    // The cases all name the same output, so one look after the loop covers every one of them.
    EXPECT_FALSE(fs::exists(out));
}

// Version 11 published after the package's version 10: without patch_10.7z only devices at
// version 9 or older would be stuck, and --full-from says which versions are installed.
TEST_F(PublishMetadataAndPatchTest, AMissingEarlierPatchIsReportedOnlyWhenAnOlderVersionMayBeInstalled) {
    const fs::path res9 = scratch.path() / "res9";
    const fs::path res10 = scratch.path() / "res10";
    const fs::path res11 = scratch.path() / "res11";
    WriteFile(res9 / "res/version.txt", "9");
    WriteFile(res10 / "res/version.txt", "10");
    WriteFile(res11 / "res/version.txt", "11");
    const std::string warning = "patch_10.7z is missing; devices still at version 9 need it";
    // With only version 10 installed nobody needs patch_10, so there is no warning. With no
    // --full-from the installed versions are unknown and the warning is given to be sure. Once
    // version 9 is listed, devices at 9 do need the patch.
    const struct {
        const char* name;
        std::vector<std::string> fullFrom;
        bool warned;
    } cases[] = {
        {"only the previous version installed", {"--full-from", res10.string()}, false},
        {"installed versions unknown", {}, true},
        {"an older version installed too",
         {"--full-from", res9.string(), "--full-from", res10.string()},
         true},
    };
    // Numbers the output folders cdn1, cdn2 and cdn3, so what one case publishes cannot pass for
    // an earlier patch in the next.
    int run = 0;
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"patch",
                                              "--old",
                                              res10.string(),
                                              "--new",
                                              res11.string(),
                                              "--version",
                                              "11",
                                              "--out",
                                              (scratch.path() / ("cdn" + std::to_string(++run))).string(),
                                              "--cdn",
                                              "http://127.0.0.1/cdn"};
        arguments.insert(arguments.end(), c.fullFrom.begin(), c.fullFrom.end());
        const ProgramResult ran = RunPublish(arguments);
        // Holds for the warned cases too: a missing earlier patch is reported but does not fail
        // the command.
        EXPECT_EQ(ran.status, 0) << c.name << "\n" << ran.errors;
        if (c.warned) {
            EXPECT_THAT(ran.errors, HasSubstr(warning)) << c.name;
        } else {
            // Stricter than the absence of the one text above: the word "warning" must not appear
            // at all.
            EXPECT_THAT(ran.errors, Not(HasSubstr("warning"))) << c.name;
        }
    }
}

}  // namespace
