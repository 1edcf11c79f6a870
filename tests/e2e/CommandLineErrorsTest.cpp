/*
 * Runs the built keel-player and keel-publish as child processes and checks their exit status and
 * both output streams when an argument or an input is wrong, when help is asked for, and when an
 * output path has no folder part. The fixture lays out broken packages, resource folders and a
 * signing key in a temporary folder that is new for each test, and the tests pass those paths to
 * the programs. In the table of failures, status 2 goes with a bad argument and status 1 with a
 * file or folder that cannot be used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/KeelPrograms.h"
#include "support/ScopedWorkingFolder.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ChildProcess;
using keel::test::KeelProgram;
using keel::test::ProgramResult;
using keel::test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Root reads any file whatever its mode; a program started without the two capabilities that allow
// it sees a file of mode 000 as everyone else does.
std::vector<std::string> AsOrdinaryUser(std::vector<std::string> arguments) {
    // Only root needs the wrapper; for other users the list comes back unchanged, so setpriv need
    // not be installed there.
    if (::geteuid() == 0) {
        // The wrapper goes in front of the program: {publish, "patch"} becomes {"setpriv",
        // "--bounding-set=...", "--", publish, "patch"}. The "--" ends setpriv's own options, so
        // those that follow reach the program.
        arguments.insert(arguments.begin(),
                         {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"});
    }
    return arguments;
}

// Bad command lines and inputs of keel-player and keel-publish, each meant to fail with a message
// that names the file (and the field) at fault.
class CommandLineErrorsTest : public ::testing::Test {
protected:
    // Each package copy gets one fault and is otherwise the working demo, so a message can be
    // traced back to that fault.
    CommandLineErrorsTest() {
        fs::create_directories(folder);
        WriteFile(plainFile, "not a folder");
        for (const char* name : {"bad-scene", "scene-folder", "app-folder"}) {
            fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", Package(name), fs::copy_options::recursive);
        }
        // The type is a number where a text is expected. The table wants "component 1" for this
        // first entry, so the message counts components from 1.
        WriteFile(Package("bad-scene") / "scenes/boot.scene",
                  R"({"objects": [{"name": "GameMain", "components": [{"type": 5}]}]})");
        // The file has to go first, since a folder cannot be created under a name that a file
        // still holds.
        fs::remove(Package("scene-folder") / "scenes/boot.scene");
        fs::create_directories(Package("scene-folder") / "scenes/boot.scene");
        fs::remove(Package("app-folder") / "app.json");
        fs::create_directories(Package("app-folder") / "app.json");

        // Both trees hold the same readable file, so the unreadable one is their only difference
        // when patch compares them.
        WriteFile(resources / "res/readable.txt", "readable");
        WriteFile(unreadableResources / "res/readable.txt", "readable");
        WriteFile(unreadable, "secret");
        // The mode is taken away after the write, because an ordinary user could not open the file
        // for writing afterwards.
        fs::permissions(unreadable, fs::perms::none);
        // A fatal ASSERT cannot be used in a constructor, so a failed keygen is recorded here and
        // the test body still runs.
        EXPECT_EQ(Run({KeelProgram("keel-publish"), "keygen", "--out", keys.string()}).status, 0);
    }

    static ProgramResult Run(std::vector<std::string> arguments) {
        return ChildProcess::RunCapturingBoth(std::move(arguments));
    }

    fs::path Package(const std::string& name) const { return scratch.path() / name; }

    // Must stay the first member: the paths below are initialised from it in declaration order,
    // and privateKey and unreadable depend in turn on keys and unreadableResources.
    keel::test::TempFolder scratch;
    const fs::path folder = scratch.path() / "folder";
    const fs::path plainFile = scratch.path() / "plain-file";
    const fs::path keys = scratch.path() / "keys";
    const std::string privateKey = (keys / "module-signing.key").string();
    const fs::path resources = scratch.path() / "resources";
    const fs::path unreadableResources = scratch.path() / "unreadable-resources";
    const fs::path unreadable = unreadableResources / "res/secret.bin";
};

TEST_F(CommandLineErrorsTest, EachFailureIsOneLineNamingTheFileAtFault) {
    const std::string player = KeelProgram("keel-player");
    const std::string publish = KeelProgram("keel-publish");
    const std::string data = (scratch.path() / "data").string();
    const std::string dir = folder.string();
    // The test does not create this folder itself, so whatever is in it after the loop was left by
    // the commands.
    const std::string out = (scratch.path() / "out").string();
    // The player's own executable serves as a readable module, so that these commands fail on the
    // argument or key under test and not on the module.
    const std::string library = (fs::path(KEEL_BINARY_DIR) / "bin/keel-player").string();
    // Each row gives the arguments, the exit status and the texts that must appear on standard
    // error. The bad-scene package with an empty --data expects status 2, so the argument is
    // refused ahead of the scene's fault.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> mentions;
    } cases[] = {
        {{player, "--package", Package("bad-scene"), "--data", data, "--frames", "1", "--headless"},
         1,
         {(Package("bad-scene") / "scenes/boot.scene").string(),
          "\"type\" of component 1 on 'GameMain' must be a text"}},
        {{player, "--package", Package("scene-folder"), "--data", data, "--frames", "1", "--headless"},
         1,
         {(Package("scene-folder") / "scenes/boot.scene").string() + ": is a folder, not a file"}},
        {{player, "--package", Package("app-folder"), "--data", data, "--frames", "1", "--headless"},
         1,
         {(Package("app-folder") / "app.json").string() + ": is a folder, not a file"}},
        {{player, "--package", Package("bad-scene"), "--data", ""},
         2,
         {"--data needs a path, not an empty text"}},
        {{player, "--package", ""}, 2, {"--package needs a path, not an empty text"}},
        {{player, "--package", Package("bad-scene"), "--log", ""},
         2,
         {"--log needs a path, not an empty text"}},
        {{publish, "bundle", "--module", "gamedll=" + dir, "--key", privateKey, "--out", out + "/g.jpg"},
         1,
         {dir + ": is a folder, not a file"}},
        {{publish, "bundle", "--module", "gamedll=" + library, "--key", dir, "--out", out + "/g.jpg"},
         1,
         {dir + ": is a folder, not a file"}},
        {{publish, "sign", "--name", "gamedll", "--in", dir, "--key", privateKey, "--out", out + "/g.sig"},
         1,
         {dir + ": is a folder, not a file"}},
        {{publish, "sign", "--in", library, "--key", privateKey, "--out", out + "/g.sig"},
         2,
         {"--name is required"}},
        {{publish, "sign", "--name", "", "--in", library, "--key", privateKey, "--out", out + "/g.sig"},
         2,
         {"--name needs the module's name"}},
        {{publish, "sign", "--name", "gamedll", "--in", library, "--key", privateKey, "--out",
          (plainFile / "g.sig").string()},
         1,
         {plainFile.string() + ": cannot be created (Not a directory)"}},
        {{publish, "package", "--resources", resources.string(), "--version", "1", "--out",
          (plainFile / "data").string(), "--cdn", "http://127.0.0.1/cdn"},
         1,
         {(plainFile / "data/android").string() + ": cannot be created (Not a directory)"}},
        {AsOrdinaryUser({publish, "package", "--resources", unreadableResources.string(), "--version", "1",
                         "--out", out + "/data", "--cdn", "http://127.0.0.1/cdn"}),
         1,
         {unreadable.string() + ": cannot be read (Permission denied)"}},
        {AsOrdinaryUser({publish, "patch", "--old", resources.string(), "--new", unreadableResources.string(),
                         "--version", "2", "--out", out + "/cdn", "--cdn", "http://127.0.0.1/cdn"}),
         1,
         {unreadable.string() + ": cannot be read (Permission denied)"}},
    };
    // The checks are EXPECTs, so one failing row does not hide the rows after it.
    for (const auto& c : cases) {
        const ProgramResult ran = Run(c.arguments);
        const std::string command = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(ran.status, c.status) << command << "\n" << ran.errors;
        for (const std::string& mention : c.mentions) {
            EXPECT_THAT(ran.errors, HasSubstr(mention)) << command;
        }
        EXPECT_THAT(ran.errors, Not(HasSubstr("pack.zip"))) << "an input's fault blamed on the output";
        // The exceptions of std::filesystem begin their text with these words in libstdc++;
        // finding them would mean that a raw exception text was printed instead of a composed
        // message.
        EXPECT_THAT(ran.errors, Not(HasSubstr("filesystem error"))) << command;
        // Rows with status 2 are not held to one line. For status 1 the count of newlines is
        // exactly one, so the line must also be terminated.
        if (c.status == 1) {
            EXPECT_EQ(std::count(ran.errors.begin(), ran.errors.end(), '\n'), 1) << ran.errors;
        }
    }
    // The iterator throws on a missing folder, hence the check. Empty folders may stay behind;
    // regular files may not.
    if (fs::exists(out)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
            EXPECT_FALSE(entry.is_regular_file()) << entry.path() << ": a failed command leaves no output";
        }
    }
}

// Help wins over the rest of the line: "-h" succeeds even after a package path that does not
// exist, and "bundle --help" prints the general usage.
TEST_F(CommandLineErrorsTest, HelpPrintsTheUsageOnStandardOutputAndSucceeds) {
    const struct {
        std::vector<std::string> arguments;
        const char* usage;
    } cases[] = {
        {{KeelProgram("keel-player"), "--help"}, "usage: keel-player --package DIR"},
        {{KeelProgram("keel-player"), "--package", "/nonexistent", "-h"}, "usage: keel-player --package DIR"},
        {{KeelProgram("keel-publish"), "--help"}, "usage:\n  keel-publish package"},
        {{KeelProgram("keel-publish"), "bundle", "--help"}, "usage:\n  keel-publish package"},
    };
    for (const auto& c : cases) {
        const ProgramResult ran = Run(c.arguments);
        EXPECT_EQ(ran.status, 0) << ::testing::PrintToString(c.arguments) << "\n" << ran.errors;
        EXPECT_THAT(ran.output, StartsWith(c.usage));
        EXPECT_EQ(ran.errors, "");
    }
}

TEST_F(CommandLineErrorsTest, AnOutputNamedWithoutAFolderIsWrittenIntoTheWorkingFolder) {
    // The child inherits this working folder, so the bare name "gamedll.sig" resolves to a file in
    // scratch, where the size check looks for it.
    const keel::test::ScopedWorkingFolder inside(scratch.path());
    const ProgramResult ran = Run({KeelProgram("keel-publish"), "sign", "--name", "gamedll", "--in",
                                   KeelProgram("keel-player"), "--key", privateKey, "--out", "gamedll.sig"});
    EXPECT_EQ(ran.status, 0) << ran.errors;
    // The size is exact: even one added newline would make it 65 and fail.
    EXPECT_EQ(fs::file_size(scratch.path() / "gamedll.sig"), 64u);
}

}  // namespace
