// Archives whose entries try to write outside the output folder, in both formats: the archive is
// refused as a whole, the refusal is logged naming the entry, and nothing is written anywhere.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/archive/SevenZipArchive.h"
#include "platform/archive/ZipArchive.h"
#include "support/ArchiveTestData.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using engine::ExistingFiles;
using keel::test::File;
using keel::test::Folder;
using keel::test::ReadTree;
using keel::test::Symlink;
using keel::test::TempFolder;
using keel::test::TestEntry;
using keel::test::WriteText;
using Bytes = std::vector<std::uint8_t>;
using Tree = std::map<std::string, std::string>;

// Pairs a builder and an unpacker for one archive format behind std::function, so the same test
// bodies run against both formats. The name becomes the first part of the generated test names.
struct Format {
    const char* name;
    std::function<Bytes(const std::vector<TestEntry>&)> build;
    std::function<engine::Outcome<>(const Bytes&, const fs::path&, ExistingFiles)> unpack;
};

// Opens the bytes as Archive and unpacks them into the folder in one call. A failure to open gets
// the prefix "open: ", so it cannot pass for the "entry ..." failures the tests below look for.
template <class Archive>
engine::Outcome<> Unpack(const Bytes& bytes, const fs::path& folder, ExistingFiles existing) {
    const engine::Outcome<Archive> archive = Archive::Open(bytes);
    if (!archive.IsSuccess()) {
        return engine::Failure{"open: " + archive.GetError()};
    }
    // UnpackAll needs a progress counter; these tests don't read it back.
    std::atomic<std::int32_t> progress{0};
    return archive.GetValue().UnpackAll(folder, progress, existing);
}

const Format kFormats[] = {
    {"Zip", keel::test::BuildZip, Unpack<engine::ZipArchive>},
    {"SevenZip", keel::test::BuildSevenZip, Unpack<engine::SevenZipArchive>},
};

// The output folder is ROOT/out and its neighbour ROOT/outside is where an escape would land.
struct Hostile {
    // Appended to the format's name to form the test name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* label;
    // The entries beside a harmless "good.txt"; OUTSIDE stands for the neighbour's absolute path.
    std::function<std::vector<TestEntry>(const std::string& outside)> entries;
    // The refused entry's name, as the failure and the log name it.
    std::function<std::string(const std::string& outside)> refused;
};

// For refusals whose name doesn't depend on where the temporary folder is; the outside path is
// accepted and ignored.
std::function<std::string(const std::string&)> Named(std::string name) {
    return [name](const std::string&) { return name; };
}

// Builds the list for a case with a single file entry. The content "escaped" would show up under
// ROOT/outside if the file got there.
std::function<std::vector<TestEntry>(const std::string&)> One(std::string name) {
    return [name](const std::string&) { return std::vector<TestEntry>{File(name, "escaped")}; };
}

// The climbing paths go up one level more than they go down: "a/b/../../../outside/x" enters two
// folders and leaves three, which puts it in ROOT and then in ROOT/outside. The backslash and
// drive letter cases must be refused on every platform, even where those characters are legal in a
// file name.
const Hostile kHostile[] = {
    {"Absolute", [](const std::string& outside) { return std::vector{File(outside + "/x", "escaped")}; },
     [](const std::string& outside) { return outside + "/x"; }},
    {"ParentFirst", One("../outside/x"), Named("../outside/x")},
    {"ClimbsThroughOne", One("a/../../outside/x"), Named("a/../../outside/x")},
    {"ClimbsThroughTwo", One("a/b/../../../outside/x"), Named("a/b/../../../outside/x")},
    {"BackslashParent", One("..\\outside\\x"), Named("..\\outside\\x")},
    {"BackslashClimb", One("a\\..\\..\\outside\\x"), Named("a\\..\\..\\outside\\x")},
    {"DriveLetter", One("C:/outside/x"), Named("C:/outside/x")},
    {"FolderOutside", [](const std::string&) { return std::vector{Folder("../outside/made/")}; },
     Named("../outside/made/")},
    {"RelativeLinkThenFileThroughIt",
     [](const std::string&) {
         // The link comes before the file that goes through it, so an unpacker working in order
         // would have the link on disk when it reached "link/x". The refusal expected is that of
         // the link itself, not of the file.
         return std::vector{Symlink("link", "../outside"), File("link/x", "escaped")};
     },
     Named("link")},
    {"AbsoluteLinkThenFileThroughIt",
     [](const std::string& outside) {
         return std::vector{Symlink("link", outside), File("link/x", "escaped")};
     },
     Named("link")},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a parameter,
// instead of a raw byte dump of the struct.
void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.label;
}

class SafeUnpackTest : public testing::TestWithParam<std::tuple<Format, Hostile>> {
protected:
    // The neighbour has to exist beforehand, so that a path or link leading there would have a
    // real folder to write into. The output folder is left for the unpacker.
    void SetUp() override { fs::create_directories(m_Outside); }

    // Must stay above the two paths: members are initialised in declaration order, and both
    // initialisers call m_Temp.path().
    TempFolder m_Temp;
    const fs::path m_Output = m_Temp.path() / "out";
    const fs::path m_Outside = m_Temp.path() / "outside";
    const keel::test::LogCapture m_Log;
};

TEST_P(SafeUnpackTest, RefusesTheArchiveAndWritesNothingAnywhere) {
    const auto& [format, hostile] = GetParam();
    // The harmless entry goes first, so an unpacker that wrote entries as it met them would leave
    // good.txt behind before reaching the hostile one.
    std::vector<TestEntry> entries = {File("good.txt", "good")};
    for (TestEntry& entry : hostile.entries(m_Outside.string())) {
        entries.push_back(std::move(entry));
    }
    const std::string refused = hostile.refused(m_Outside.string());

    const engine::Outcome<> unpacked = format.unpack(format.build(entries), m_Output, ExistingFiles::Replace);

    ASSERT_FALSE(unpacked.IsSuccess());
    const std::string& failure = unpacked.GetError();
    // Only the beginning is compared, since the reason after "refused: " differs with the kind of
    // entry. The text is printed when the check fails.
    EXPECT_TRUE(failure.starts_with("entry \"" + refused + "\" refused: ")) << failure;
    const auto logged = m_Log.log().Entries();
    // Exactly one line is expected, even for the link cases with two hostile entries. The assert
    // also guards the indexing below.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, engine::LogType::Error);
    EXPECT_NE(logged[0].line.find(failure), std::string::npos) << logged[0].line;
    EXPECT_TRUE(ReadTree(m_Outside).empty());
    EXPECT_FALSE(fs::exists(m_Output / "good.txt"));
}

// Combine runs each hostile case against each format, and the lambda joins the two names, giving
// for example "ZipAbsolute" and "SevenZipParentFirst".
INSTANTIATE_TEST_SUITE_P(Entries, SafeUnpackTest,
                         testing::Combine(testing::ValuesIn(kFormats), testing::ValuesIn(kHostile)),
                         [](const testing::TestParamInfo<std::tuple<Format, Hostile>>& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).label;
                         });

// Links that are already on disk inside the output folder, however they got there.
class PlantedLinkTest : public testing::TestWithParam<Format> {
protected:
    // Unlike in the suite above, the output folder is made here, because the tests plant links in
    // it before unpacking.
    void SetUp() override {
        fs::create_directories(m_Output);
        fs::create_directories(m_Outside);
        WriteText(m_Outside / "target.txt", "outside");
    }

    TempFolder m_Temp;
    const fs::path m_Output = m_Temp.path() / "out";
    const fs::path m_Outside = m_Temp.path() / "outside";
};

TEST_P(PlantedLinkTest, AFolderLinkIsNotFollowed) {
    // The entry names in this archive are harmless by themselves; only the link on disk leads
    // outside. Since target.txt already exists there, following the link would turn its "outside"
    // into "escaped".
    fs::create_directory_symlink(m_Outside, m_Output / "planted");
    const Bytes bytes = GetParam().build({File("planted/target.txt", "escaped"), File("good.txt", "good")});

    const engine::Outcome<> unpacked = GetParam().unpack(bytes, m_Output, ExistingFiles::Replace);

    ASSERT_FALSE(unpacked.IsSuccess());
    EXPECT_EQ(unpacked.GetError(),
              "entry \"planted/target.txt\": folder \"planted\": a symbolic link is in the way");
    EXPECT_EQ(ReadTree(m_Outside), (Tree{{"target.txt", "outside"}}));
    // good.txt comes after the blocked entry, so its absence shows that the unpacking did not
    // carry on past the failure.
    EXPECT_FALSE(fs::exists(m_Output / "good.txt"));
}

TEST_P(PlantedLinkTest, AFileLinkIsReplacedOrKeptButNeverWrittenThrough) {
    fs::create_symlink(m_Outside / "target.txt", m_Output / "file.txt");
    const Bytes bytes = GetParam().build({File("file.txt", "new")});

    // With Keep, the link itself counts as the existing file: unpacking succeeds and leaves it
    // alone. ReadTree shows a link as "-> " and its target.
    ASSERT_TRUE(GetParam().unpack(bytes, m_Output, ExistingFiles::Keep).IsSuccess());
    EXPECT_EQ(ReadTree(m_Output), (Tree{{"file.txt", "-> " + (m_Outside / "target.txt").string()}}));

    // Runs over the folder the Keep pass left, so the link is still there to be replaced.
    // Afterwards file.txt must be a regular file with the new content, while the old target keeps
    // its own.
    ASSERT_TRUE(GetParam().unpack(bytes, m_Output, ExistingFiles::Replace).IsSuccess());
    EXPECT_EQ(ReadTree(m_Output), (Tree{{"file.txt", "new"}}));
    EXPECT_EQ(ReadTree(m_Outside), (Tree{{"target.txt", "outside"}}));
}

INSTANTIATE_TEST_SUITE_P(Formats, PlantedLinkTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
