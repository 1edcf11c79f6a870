/*
 * Runs the keel-publish program on small resource trees in a temporary folder and checks what it
 * leaves there: archives, the version configuration, signatures, exit status and messages. A test
 * writes its trees, runs a subcommand, and reads the output back through libzip, libarchive and
 * VersionConfig, comparing whole trees and whole file lists so that an extra file fails as well as
 * a lost one. The fixture holds the scratch folder, the CDN folder below it and the umask for one
 * test. Runs that share the CDN folder build on each other, so their order matters. A
 * parameterised suite feeds wrong command lines and unusable folders and expects a message and no
 * output.
 */
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/core/Sha256Digest.h"
#include "platform/core/ThreadUtf8Locale.h"
#include "records/VersionConfig.h"
#include "support/ChildProcess.h"
#include "support/KeelPrograms.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "update/RecordSignature.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ChildProcess;
using keel::test::ProgramResult;
using keel::test::RunPublish;
using keel::test::TempFolder;
using PatchCommon::VersionConfig;
// Relative name to bytes: a resource folder, or an archive's entries.
using Tree = std::map<std::string, std::string>;

// What keel-publish lists as the digest of an archive it wrote.
engine::Sha256Digest::Value Sha256Of(const fs::path& file) {
    // The expected digest is taken from the finished file on disk, so a configuration that lists
    // the digest of other bytes than those shipped does not match it.
    const std::string bytes = keel::test::ReadFile(file);
    // ReadFile returns chars while the digest takes unsigned bytes, hence the cast. The span only
    // views `bytes`, which has to stay alive until OfBytes returns.
    return engine::Sha256Digest::OfBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Creates `folder` even when `files` is empty, which is how the tests get an empty resource
// folder. Files already there under other names are kept.
void WriteTree(const fs::path& folder, const Tree& files) {
    fs::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        // A name may hold slashes, and an ofstream does not create folders: for "ui/main.jpg" the
        // folder `ui` has to exist before the file is opened.
        fs::create_directories((folder / name).parent_path());
        // Binary mode and the string's own length keep zero bytes in the content. The unnamed
        // stream is closed at the end of the statement, so the file is complete before a program
        // is run on it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
}

// Lists one level, subfolders by name included, without going into them. A folder that does not
// exist throws and so fails the test.
std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order; sorting lets the callers compare with a literal list
    // written in alphabetical order.
    std::sort(names.begin(), names.end());
    return names;
}

// The entries of a zip archive; every one must be deflated.
Tree ZipEntries(const fs::path& archive) {
    int error = 0;
    // The archive is only read, so the owner lets go of it with zip_discard, which closes it
    // without writing anything back.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(archive.c_str(), ZIP_RDONLY, &error),
                                                             zip_discard);
    // A failed open is recorded but does not leave the function. The loop condition tests `zip`
    // again, so the result is then an empty tree and not a call on a null archive.
    EXPECT_NE(zip, nullptr) << archive;
    Tree entries;
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip.get(), 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &stat);
        // The method is checked per entry, so it also holds for a file of zero bytes, where
        // storing it plainly would be the obvious choice.
        EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
        // The size is that of the unpacked content, so one read fills the buffer exactly.
        std::string bytes(stat.size, '\0');
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
            zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0), zip_fclose);
        // A read error gives -1 and a truncated entry a smaller count; both differ from the
        // announced size and fail here. An empty entry reads 0 of 0 bytes and passes.
        EXPECT_EQ(zip_fread(file.get(), bytes.data(), bytes.size()), static_cast<zip_int64_t>(bytes.size()));
        entries[stat.name] = bytes;
    }
    return entries;
}

// Walks the archive front to back, as libarchive shows one header at a time and the data of an
// entry has to be read before the next header is asked for.
Tree SevenZipEntries(const fs::path& archive) {
    // libarchive converts entry names through the current locale, and names such as "added/新.txt"
    // are not ASCII. The object is declared before the reader, so it is destroyed after it.
    const engine::ThreadUtf8Locale utf8;
    const std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                               archive_read_free);
    // Only the 7z format is enabled: an archive written in another format is not accepted, even if
    // libarchive could read it.
    archive_read_support_format_7zip(reader.get());
    // 1 << 16 is the block size for reading, 65536 bytes; it does not limit the size of the
    // archive.
    EXPECT_EQ(archive_read_open_filename(reader.get(), archive.c_str(), 1 << 16), ARCHIVE_OK) << archive;
    Tree entries;
    archive_entry* entry = nullptr;
    // A damaged header ends the loop just as the end of the archive does, and then shows as
    // entries lacking in the caller's comparison.
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        std::string bytes(static_cast<size_t>(archive_entry_size(entry)), '\0');
        EXPECT_EQ(archive_read_data(reader.get(), bytes.data(), bytes.size()),
                  static_cast<la_ssize_t>(bytes.size()));
        entries[archive_entry_pathname_utf8(entry)] = bytes;
    }
    return entries;
}

// The configuration is compared by its parsed fields, so these tests do not depend on the order or
// layout of the JSON text the program writes.
VersionConfig ReadConfig(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return VersionConfig::ReadFrom(input, file.string());
}

// Tests the 0004 permission bit. Under the fixture's umask 022 a file created with mode 0666 ends
// as 0644 and passes, while one created with 0600 stays closed to others and fails.
bool ReadableByOthers(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::others_read) != fs::perms::none;
}

// gtest builds a new object for each test, so no test sees the folders of another. The umask is
// state of the whole process and is inherited by child processes, so it is set before a test runs
// anything.
class PublishTest : public ::testing::Test {
protected:
    // What keel-publish makes readable by others must not depend on the umask of whoever runs it.
    PublishTest() : m_previousUmask(::umask(022)) {}
    // Without putting the old mask back, later tests in the same process would run under 022 as
    // well.
    ~PublishTest() override { ::umask(m_previousUmask); }

    static ProgramResult Run(std::vector<std::string> arguments) { return RunPublish(std::move(arguments)); }

    // Runs `patch` with the options its callers share and appends `more` behind them. The output
    // goes to `cdn` each time, so a second call in one test finds the archives of the first, as a
    // real release folder would offer them.
    ProgramResult Patch(const fs::path& oldFolder, const fs::path& newFolder, int version,
                        const std::vector<std::string>& more = {}) {
        // Paths and literals can share this list because on POSIX a path converts to std::string
        // by itself.
        std::vector<std::string> arguments{"patch",
                                           "--old",
                                           oldFolder,
                                           "--new",
                                           newFolder,
                                           "--version",
                                           std::to_string(version),
                                           "--out",
                                           cdn,
                                           "--cdn",
                                           "http://cdn.example/res"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Run(std::move(arguments));
    }

    // Every standard 7z tool must accept what the devices will download.
    static bool SevenZipToolAccepts(const fs::path& archive) {
        // `7z t` unpacks the archive without writing files and compares the checksums; it exits
        // with 0 only if it found nothing wrong. The listing is captured just to keep it out of
        // the test's output.
        std::string listing;
        return ChildProcess::RunCapturing({"7z", "t", archive}, listing) == 0;
    }

    // Initialised from the return value of ::umask(022), which is the mask that was in force
    // before the call.
    const mode_t m_previousUmask;
    TempFolder scratch;
    // Declared after `scratch`, whose path its initialiser reads. The key test repeats the last
    // folder name, 1.4.2, in the web address it checks the configuration under.
    fs::path cdn = scratch.path() / "cdn" / "1.4.2";
};

// Packages the same resources twice into one output folder. The run without --platform writes
// below `android`, the run with --platform ios below `ios`.
TEST_F(PublishTest, PackageShipsEveryResourceFileAndTheConfigurationOfTheirVersion) {
    // One file for each kind of trouble: a plain name, zero bytes in the content, a name outside
    // ASCII and an empty file. The image needs its length of 7 spelled out, since a string built
    // from the literal alone would end at the first zero byte, after four.
    const Tree resources{{"a.txt", "alpha"},
                         {"ui/main.jpg", std::string("\x89PNG\0\0\x01", 7)},
                         {"ui/新.txt", "unicode name"},
                         {"empty", ""}};
    WriteTree(scratch.path() / "res", resources);
    // Neither this folder nor its parent exists yet, so the program has to create the whole chain.
    const fs::path data = scratch.path() / "package" / "data";

    const ProgramResult result =
        Run({"package", "--resources", scratch.path() / "res", "--version", "5", "--out", data, "--cdn",
             "http://a.example/res", "--cdn", "http://b.example/res/", "--server", "s1=10.0.0.1:7001",
             "--server", "south=[::1]:7002"});

    // An assertion rather than an expectation: the checks below open files that a failed run would
    // not have written.
    ASSERT_EQ(result.status, 0) << result.errors;
    // Comparing the full list also rules out leftover temporary files and, as no key was given, a
    // signature.
    EXPECT_EQ(FileNames(data / "android"), (std::vector<std::string>{"pack.zip", "versionconfig.json"}));
    EXPECT_EQ(ZipEntries(data / "android" / "pack.zip"), resources);
    std::string unzipReport;
    // A second reader besides libzip: `unzip -t` tests the checksum of the entries, `q` keeps it
    // short.
    EXPECT_EQ(ChildProcess::RunCapturing({"unzip", "-tq", data / "android" / "pack.zip"}, unzipReport), 0);
    const VersionConfig config = ReadConfig(data / "android" / "versionconfig.json");
    EXPECT_EQ(config.resVersion, 5);
    // The addresses come back in the order of the command line and as they were spelled: the
    // second keeps its closing slash and the first gains none.
    EXPECT_EQ(config.cdns, (std::vector<PatchCommon::CDN>{{"", "http://a.example/res", ""},
                                                          {"", "http://b.example/res/", ""}}));
    // The port is what follows the last colon. From "south=[::1]:7002" come the name south, the
    // host [::1] with its brackets, and 7002; splitting at the first colon would cut the IPv6
    // address.
    EXPECT_EQ(config.servers,
              (std::vector<PatchCommon::Server>{{"10.0.0.1", 7001, "s1"}, {"[::1]", 7002, "south"}}));
    // A package lists no patches: what it ships is the complete state of version 5.
    EXPECT_EQ(config.fullPatchSize, 0);
    EXPECT_TRUE(config.patchFileInfos.empty());
    EXPECT_TRUE(ReadableByOthers(data / "android" / "pack.zip"));
    EXPECT_TRUE(ReadableByOthers(data / "android" / "versionconfig.json"));

    ASSERT_EQ(Run({"package", "--resources", scratch.path() / "res", "--version", "5", "--out", data,
                   "--platform", "ios", "--cdn", "http://a.example/res"})
                  .status,
              0);
    EXPECT_EQ(ZipEntries(data / "ios" / "pack.zip"), resources);
}

// Publishes 5 to 6 and then 6 to 7 into one folder. The second run has to leave patch_6.7z alone
// and still list it, since a device at version 5 needs both patches.
TEST_F(PublishTest, PatchHoldsWhatChangedFullPatchEverythingAndConfigurationTheirSizes) {
    // Each file stands for one outcome of the comparison. "same-size.bin" goes from "abcd" to
    // "abce" in v7, four bytes both times, so comparing sizes alone would miss the change.
    const Tree v5{{"same.txt", "same"}, {"changed.txt", "old"}, {"same-size.bin", "abcd"}, {"gone.txt", "x"}};
    const Tree v6{{"same.txt", "same"},
                  {"changed.txt", "old"},
                  {"same-size.bin", "abcd"},
                  {"gone.txt", "x"},
                  {"six.txt", "6"}};
    // Against v6 this tree drops gone.txt, changes two files, adds two in a new folder and keeps
    // two as they were.
    const Tree v7{{"same.txt", "same"},      {"changed.txt", "new and longer"},
                  {"same-size.bin", "abce"}, {"six.txt", "6"},
                  {"added/新.txt", "n"},     {"added/empty", ""}};
    WriteTree(scratch.path() / "v5", v5);
    WriteTree(scratch.path() / "v6", v6);
    WriteTree(scratch.path() / "v7", v7);

    ASSERT_EQ(Patch(scratch.path() / "v5", scratch.path() / "v6", 6).status, 0);
    const ProgramResult result =
        Patch(scratch.path() / "v6", scratch.path() / "v7", 7, {"--server", "s=h:1"});

    ASSERT_EQ(result.status, 0) << result.errors;
    // The second run replaced the full patch and the configuration under their old names and added
    // only patch_7.7z.
    EXPECT_EQ(FileNames(cdn),
              (std::vector<std::string>{"full_patch.7z", "patch_6.7z", "patch_7.7z", "versionconfig.json"}));
    // Read after the second run, so it also shows that the earlier patch was not rebuilt against
    // v7.
    EXPECT_EQ(SevenZipEntries(cdn / "patch_6.7z"), (Tree{{"six.txt", "6"}}));
    EXPECT_EQ(SevenZipEntries(cdn / "patch_7.7z"), (Tree{{"changed.txt", "new and longer"},
                                                         {"same-size.bin", "abce"},
                                                         {"added/新.txt", "n"},
                                                         {"added/empty", ""}}));
    // Without --full-from the full patch is the whole new tree, unchanged files such as same.txt
    // included.
    EXPECT_EQ(SevenZipEntries(cdn / "full_patch.7z"), v7);
    EXPECT_TRUE(SevenZipToolAccepts(cdn / "patch_7.7z"));
    EXPECT_TRUE(SevenZipToolAccepts(cdn / "full_patch.7z"));
    // A patch has no entry for a removed file, so the removal does not travel with it. The program
    // names gone.txt in its messages and still exits with 0.
    EXPECT_NE(result.errors.find("gone.txt"), std::string::npos) << result.errors;
    // patch_6.7z is in the folder from the first run, so there is no earlier patch to report.
    EXPECT_EQ(result.errors.find("is missing"), std::string::npos) << result.errors;

    const VersionConfig config = ReadConfig(cdn / "versionconfig.json");
    EXPECT_EQ(config.resVersion, 7);
    EXPECT_EQ(config.cdns, (std::vector<PatchCommon::CDN>{{"", "http://cdn.example/res", ""}}));
    // Only the second run was given a server. The configuration is that of the last run; of the
    // earlier one it carries on the patch list.
    EXPECT_EQ(config.servers, (std::vector<PatchCommon::Server>{{"h", 1, "s"}}));
    // Size and digest are taken from the file on disk, because the packed length cannot be
    // foretold from the contents.
    EXPECT_EQ(config.fullPatchSize, static_cast<int64_t>(fs::file_size(cdn / "full_patch.7z")));
    EXPECT_EQ(config.fullPatchSha256, Sha256Of(cdn / "full_patch.7z"));
    // The patches are listed in ascending version order, with version 6 described from the file
    // the earlier run left.
    EXPECT_EQ(
        config.patchFileInfos,
        (std::vector<PatchCommon::PatchBundleInfo>{
            {6, static_cast<int64_t>(fs::file_size(cdn / "patch_6.7z")), Sha256Of(cdn / "patch_6.7z")},
            {7, static_cast<int64_t>(fs::file_size(cdn / "patch_7.7z")), Sha256Of(cdn / "patch_7.7z")}}));
    // Goes over whatever lies in the folder, so the configuration and the patch of the first run
    // are checked along with the new archives.
    for (const std::string& name : FileNames(cdn)) {
        EXPECT_TRUE(ReadableByOthers(cdn / name)) << name;
    }
}

TEST_F(PublishTest, FullPatchFromOlderVersionsBringsEachOfThemToTheNewest) {
    // `a` changes in v2, `d` appears in v3, `c` changes in v4 and `b` stays the same throughout. A
    // device at v1 therefore lacks a, c and d; one at v2 lacks only c and d.
    const Tree v1{{"a", "1"}, {"b", "1"}, {"c", "1"}};
    const Tree v2{{"a", "2"}, {"b", "1"}, {"c", "1"}};
    const Tree v3{{"a", "2"}, {"b", "1"}, {"c", "1"}, {"d", "3"}};
    const Tree v4{{"a", "2"}, {"b", "1"}, {"c", "4"}, {"d", "3"}};
    for (const auto& [name, files] :
         std::map<std::string, Tree>{{"v1", v1}, {"v2", v2}, {"v3", v3}, {"v4", v4}}) {
        WriteTree(scratch.path() / name, files);
    }

    // Each --full-from names one more version the full patch has to serve. Neither of them is the
    // --old version, v3.
    const ProgramResult result =
        Patch(scratch.path() / "v3", scratch.path() / "v4", 4,
              {"--full-from", scratch.path() / "v1", "--full-from", scratch.path() / "v2"});

    ASSERT_EQ(result.status, 0) << result.errors;
    const Tree full = SevenZipEntries(cdn / "full_patch.7z");
    // The union of both differences: {a, c, d} for v1 and {c, d} for v2. `b` is left out because
    // both versions already hold it as v4 has it.
    EXPECT_EQ(full, (Tree{{"a", "2"}, {"c", "4"}, {"d", "3"}}));
    for (const Tree& installed : {v1, v2}) {
        // Assigning into a copy acts like unpacking over an installation: it replaces or adds
        // files and removes none. A device at v2 gets `a` a second time, which changes nothing.
        Tree unpacked = installed;
        for (const auto& [name, bytes] : full) {
            unpacked[name] = bytes;
        }
        EXPECT_EQ(unpacked, v4);
    }
}

TEST_F(PublishTest, IdenticalVersionsGiveAnEmptyButValidPatchAndAMissingEarlierPatchIsReported) {
    WriteTree(scratch.path() / "v1", {{"a", "1"}});

    // With one folder as both old and new there is nothing to pack. Version 2 also follows a
    // version 1 whose patch was not published in this folder.
    const ProgramResult result = Patch(scratch.path() / "v1", scratch.path() / "v1", 2);

    ASSERT_EQ(result.status, 0) << result.errors;
    // The lacking patch is named in the messages only; the exit status stays 0.
    EXPECT_NE(result.errors.find("patch_1.7z is missing"), std::string::npos) << result.errors;
    EXPECT_TRUE(SevenZipEntries(cdn / "patch_2.7z").empty());
    // An empty tree would also come from an archive whose headers cannot be read, so the 7z tool
    // has to accept the file too.
    EXPECT_TRUE(SevenZipToolAccepts(cdn / "patch_2.7z"));
    // Only archives that exist are listed: version 2 is there, version 1 is not, although it comes
    // before it.
    EXPECT_EQ(
        ReadConfig(cdn / "versionconfig.json").patchFileInfos,
        (std::vector<PatchCommon::PatchBundleInfo>{
            {2, static_cast<int64_t>(fs::file_size(cdn / "patch_2.7z")), Sha256Of(cdn / "patch_2.7z")}}));
}

// One command line that has to fail, with what the program must answer.
struct CommandCase {
    // Becomes the last part of the test's name, so gtest needs it to be unique and made of
    // letters, digits or underscores.
    std::string name;
    // Split at blanks by Expand, so a single argument cannot hold one. SCRATCH is replaced as
    // well, by the folder that holds the prepared inputs.
    std::string arguments;  // RES stands for a good resource folder, OUT for the output folder
    // 2 for a command line that is wrong in itself, 1 for a well-formed one whose folders cannot
    // be used.
    int status;
    // A part of the message. Cases pick the piece that names the culprit, such as '1x', so that
    // another error does not pass for the expected one.
    std::string expectedInMessage;
};

// gtest finds this through the type's namespace, so it has to stay in the same namespace as
// CommandCase.
void PrintTo(const CommandCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Prepares the good folder and the unusable ones before each case, so a case only has to name the
// one it needs.
class PublishCommandTest : public PublishTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    PublishCommandTest() {
        WriteTree(scratch.path() / "res", {{"a.txt", "a"}});
        WriteTree(scratch.path() / "empty", {});
        // A good file lies beside the link, so this folder is refused for the link and not for
        // being empty.
        WriteTree(scratch.path() / "linked", {{"a.txt", "a"}});
        fs::create_symlink("/etc/passwd", scratch.path() / "linked" / "passwd");
        // The byte 0xFF cannot occur in UTF-8. The hex escape ends at the dot, which is no hex
        // digit, so the name is `a`, that byte and ".txt".
        WriteTree(scratch.path() / "bad-name", {{"a\xff.txt", "a"}});
        // On POSIX a backslash is an ordinary character: this makes one file named `ui\a.txt` and
        // no folder `ui`.
        WriteTree(scratch.path() / "backslash", {{"ui\\a.txt", "a"}});
        std::ofstream(scratch.path() / "plain-file") << "not a folder";
    }

    // The case's words, one argument each, with the folder tokens replaced.
    std::vector<std::string> Expand(const std::string& text) const {
        std::vector<std::string> arguments;
        std::istringstream words(text);
        // Reading with >> skips runs of blanks, so the closing blank of kPackage yields no empty
        // argument, and an empty text yields none at all, as NoSubcommand needs.
        for (std::string word; words >> word;) {
            for (const auto& [token, path] : {std::pair<std::string, fs::path>{"RES", scratch.path() / "res"},
                                              {"OUT", out},
                                              {"SCRATCH", scratch.path()}}) {
                // Only the start of a word is compared and the rest is kept: "SCRATCH/missing"
                // becomes the scratch path followed by "/missing", and "RES/cdn" a folder inside
                // the resources. Flags start with dashes and are left alone.
                if (word.starts_with(token)) {
                    word = path.string() + word.substr(token.size());
                }
            }
            arguments.push_back(word);
        }
        return arguments;
    }

    // The fixture does not create this folder, so finding it after a run means that the program
    // wrote something.
    fs::path out = scratch.path() / "out";
};

TEST_P(PublishCommandTest, FailsWithOneMessageAndWritesNothing) {
    const ProgramResult result = Run(Expand(GetParam().arguments));

    EXPECT_EQ(result.status, GetParam().status) << result.errors;
    EXPECT_TRUE(result.errors.starts_with("keel-publish: ")) << result.errors;
    EXPECT_NE(result.errors.find(GetParam().expectedInMessage), std::string::npos) << result.errors;
    // Compares two booleans, which tests both directions: the usage text has to come with status 2
    // and must not come with status 1.
    EXPECT_EQ(result.errors.find("usage:") != std::string::npos, GetParam().status == 2) << result.errors;
    EXPECT_FALSE(fs::exists(out));
    // Covers the cases that aim --out at the resource folder or below it, where the absence of
    // `out` would prove nothing.
    EXPECT_EQ(FileNames(scratch.path() / "res"), std::vector<std::string>{"a.txt"});
}

// Leaves out --resources, so MissingResources can use it as it stands. The closing blank lets the
// other cases append their flags.
const std::string kPackage = "package --version 1 --out OUT --cdn http://cdn ";
// The counterpart for `patch`, without --old and --new; version 2 lies above the lowest version a
// patch may have.
const std::string kPatch = "patch --version 2 --out OUT --cdn http://cdn ";

// The numbers sit at the limits: 2147483648 is one more than a signed 32-bit integer holds, and
// 70000 lies above the last port, 65535. A package may have version 0, so its message says "at
// least 0", while a patch needs at least 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublishCommandTest,
    ::testing::Values(
        CommandCase{"NoSubcommand", "", 2, "a subcommand is required"},
        CommandCase{"UnknownSubcommand", "unpack", 2, "unknown subcommand 'unpack'"},
        CommandCase{"UnknownFlag", kPackage + "--resources RES --colour red", 2, "unknown flag '--colour'"},
        CommandCase{"FlagWithoutValue", kPackage + "--resources", 2, "--resources needs a value"},
        CommandCase{"MissingResources", kPackage, 2, "--resources is required"},
        CommandCase{"MissingVersion", "package --resources RES --out OUT --cdn http://cdn", 2,
                    "--version is required"},
        CommandCase{"VersionNotANumber", "package --resources RES --out OUT --cdn x --version 1x", 2, "'1x'"},
        CommandCase{"VersionAbove32Bits", "package --resources RES --out OUT --cdn x --version 2147483648", 2,
                    "'2147483648'"},
        CommandCase{"NegativeVersion", "package --resources RES --out OUT --cdn x --version -1", 2,
                    "at least 0"},
        CommandCase{"PatchOfVersionZero", "patch --old RES --new RES --out OUT --cdn x --version 0", 2,
                    "at least 1"},
        CommandCase{"VersionTwice", kPackage + "--resources RES --version 2", 2,
                    "--version is given more than once"},
        CommandCase{"NoCdn", "package --resources RES --version 1 --out OUT", 2, "--cdn URL is required"},
        CommandCase{"ServerWithoutPort", kPackage + "--resources RES --server s=host", 2, "NAME=HOST:PORT"},
        CommandCase{"ServerPortOutOfRange", kPackage + "--resources RES --server s=h:70000", 2, "1 to 65535"},
        CommandCase{"UnknownPlatform", kPackage + "--resources RES --platform wii", 2, "'wii'"},
        CommandCase{"ResourcesMissing", kPackage + "--resources SCRATCH/missing", 1, "missing: not a folder"},
        CommandCase{"ResourcesAFile", kPackage + "--resources SCRATCH/plain-file", 1,
                    "plain-file: not a folder"},
        CommandCase{"ResourcesEmpty", kPackage + "--resources SCRATCH/empty", 1, "holds no file to pack"},
        CommandCase{"ResourcesWithALink", kPackage + "--resources SCRATCH/linked", 1,
                    "passwd: only regular files"},
        CommandCase{"NameNotUtf8", kPackage + "--resources SCRATCH/bad-name", 1, "must be UTF-8"},
        CommandCase{"NameWithBackslash", kPackage + "--resources SCRATCH/backslash", 1,
                    "without backslashes"},
        CommandCase{"PackageIntoResources", "package --version 1 --out RES --cdn x --resources RES", 1,
                    "cannot lie inside"},
        CommandCase{"NewMissing", kPatch + "--old RES --new SCRATCH/missing", 1, "missing: not a folder"},
        CommandCase{"FullFromMissing", kPatch + "--old RES --new RES --full-from SCRATCH/missing", 1,
                    "missing: not a folder"},
        CommandCase{"PatchIntoResources", "patch --version 2 --cdn x --old RES --new RES --out RES/cdn", 1,
                    "cannot lie inside"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Blocks first the archive and then the configuration, to see what a run leaves when it fails at
// either place.
TEST_F(PublishTest, FailedWriteLeavesNoPartialOrTemporaryFile) {
    WriteTree(scratch.path() / "res", {{"a.txt", "a"}});
    const fs::path data = scratch.path() / "data";
    const std::vector<std::string> package{
        "package", "--resources", scratch.path() / "res", "--version", "1", "--cdn", "x", "--out", data};
    // A folder under the archive's name makes the final step fail for any user, which permission
    // bits would not do for root.
    fs::create_directories(data / "android" / "pack.zip");

    const ProgramResult blocked = Run(package);

    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.errors.find("pack.zip"), std::string::npos) << blocked.errors;
    // Only the blocking folder is there: no temporary archive, and no configuration describing an
    // archive that was not written.
    EXPECT_EQ(FileNames(data / "android"), std::vector<std::string>{"pack.zip"});

    WriteTree(scratch.path() / "v1", {{"a", "1"}});
    // Now the archives can be written and only the configuration's name is taken.
    fs::create_directories(cdn / "versionconfig.json");
    EXPECT_EQ(Patch(scratch.path() / "v1", scratch.path() / "v1", 2).status, 1);
    // The finished archives stay; the configuration is still the blocking folder, and no temporary
    // file lies beside it.
    EXPECT_EQ(FileNames(cdn),
              (std::vector<std::string>{"full_patch.7z", "patch_2.7z", "versionconfig.json"}));
}

// The records keel-publish writes with --key carry a signature beside them that verifies under the
// record's own file name only; a record written again without a key loses the signature it no longer
// matches.
TEST_F(PublishTest, WithAKeyTheConfigurationAndTheMinimalListAreSignedUnderTheirNames) {
    const fs::path keys = scratch.path() / "keys";
    ASSERT_EQ(Run({"keygen", "--out", keys}).status, 0);
    // Keeps the first 64 characters of the public key file and drops what follows them, so that
    // only the key itself goes into the trusted list.
    const std::vector<std::string> trusted = {keel::test::ReadFile(keys / "module-signing.pub").substr(0, 64)};
    const std::vector<std::string> key = {"--key", keys / "module-signing.key"};
    WriteTree(scratch.path() / "v1", {{"code/a", "1"}, {"art/b", "2"}});
    // The list goes outside `cdn`, so its signature has to be written beside the list and not
    // among the CDN's files.
    const fs::path list = scratch.path() / "package" / "minimal_bundles";

    ASSERT_EQ(Patch(scratch.path() / "v1", scratch.path() / "v1", 2, key).status, 0);
    std::vector<std::string> minimal = {"minimal", "--resources", scratch.path() / "v1", "--first", "code/",
                                        "--out", cdn, "--list", list};
    minimal.insert(minimal.end(), key.begin(), key.end());
    ASSERT_EQ(Run(minimal).status, 0);

    // Checks the exact bytes on disk under the given address. The signature's name is the record's
    // whole name plus ".sig", so versionconfig.json.sig and not versionconfig.sig.
    const auto verifies = [&](const fs::path& record, const std::string& address) {
        const std::string bytes = keel::test::ReadFile(record);
        const std::string signature = keel::test::ReadFile(record.string() + ".sig");
        return RecordSignature::Check(address, std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                      std::vector<std::uint8_t>(signature.begin(), signature.end()), trusted)
            .IsSuccess();
    };
    // The configuration is checked under a web address and the list under a path on disk; both end
    // in the record's file name.
    EXPECT_TRUE(verifies(cdn / "versionconfig.json", "http://cdn.example/res/1.4.2/versionconfig.json"));
    EXPECT_TRUE(verifies(list, list.string()));
    EXPECT_FALSE(verifies(list, "http://cdn.example/res/1.4.2/versionconfig.json"))
        << "the list's signature does not pass for the configuration";
    // A device has to download the signature too, so it needs the same permissions as the record.
    EXPECT_TRUE(ReadableByOthers(cdn / "versionconfig.json.sig"));

    // Publishes version 3 into the same folder without the key, which replaces the configuration
    // that was signed as version 2.
    ASSERT_EQ(Patch(scratch.path() / "v1", scratch.path() / "v1", 3).status, 0);
    EXPECT_FALSE(fs::exists(cdn / "versionconfig.json.sig"));
}

}  // namespace
