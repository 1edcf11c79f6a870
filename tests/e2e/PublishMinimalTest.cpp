/*
 * Runs the "minimal" command of keel-publish, which cuts a resource folder into numbered 7z
 * sub-packages, and checks the cut, the archives and the list that describes them. The list is
 * read back through the record reader and each entry is compared with its archive on disk. Two
 * failing commands follow in the same folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/archive/SevenZipArchive.h"
#include "platform/core/Sha256Digest.h"
#include "records/MinimalBundles.h"
#include "records/RecordReader.h"
#include "support/KeelPrograms.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::RunPublish;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// An archive that does not open gives an empty set, so the caller's comparison fails and shows the
// names it expected.
std::set<std::string> EntryNames(const fs::path& archive) {
    const std::vector<std::uint8_t> bytes = ReadBytes(archive);
    const engine::Outcome<engine::SevenZipArchive> opened = engine::SevenZipArchive::Open(bytes);
    std::set<std::string> names;
    for (const auto& entry :
         opened.IsSuccess() ? opened.GetValue().Entries() : std::vector<engine::ArchiveEntry>{}) {
        names.insert(entry.name);
    }
    return names;
}

TEST(PublishMinimalTest, TheFirstSubPackageHoldsTheStartFilesAndTheRestAreCutBySize) {
    keel::test::TempFolder folder;
    const fs::path resources = folder.path() / "res";
    fs::create_directories(resources / "codeconfig/gamedll");
    fs::create_directories(resources / "art");
    std::ofstream(resources / "codeconfig/gamedll/gamedll.jpg") << "module";
    for (int i = 0; i < 3; ++i) {
        // 700 KiB is 716,800 bytes; two of them make 1,433,600, over the limit of 1 MB, so no two
        // share a sub-package. The start files take number 0, which puts big0 in 1, big1 in 2 and
        // big2 in 3. The temporary stream closes at the end of the statement, so the file is
        // complete before the command runs.
        std::ofstream(resources / ("art/big" + std::to_string(i) + ".jpg"))
            << std::string(700 * 1024, char('a' + i));
    }
    const fs::path cdn = folder.path() / "cdn";
    const fs::path list = folder.path() / "package/resources/minimal_bundles";
    ASSERT_EQ(RunPublish({"minimal", "--resources", resources, "--first", "codeconfig/", "--max-size", "1",
                          "--out", cdn, "--list", list})
                  .status,
              0);
    const auto bundles = PatchCommon::RecordReader::Read<PatchCommon::MinimalBundles>(
        keel::test::ReadFile(list), list.string());
    ASSERT_EQ(bundles.infos.size(), 4u) << "the start files, then one 700 KiB file per 1 MB sub-package";
    EXPECT_EQ(bundles.infos[0].name, "minimal_0");
    EXPECT_EQ(EntryNames(cdn / "minimal_0.7z"), std::set<std::string>{"codeconfig/gamedll/gamedll.jpg"});
    EXPECT_EQ(EntryNames(cdn / "minimal_2.7z"), std::set<std::string>{"art/big1.jpg"});
    for (const auto& info : bundles.infos) {
        // Size and digest describe the archive file itself, not the resources packed in it.
        EXPECT_EQ(info.size, static_cast<int64_t>(fs::file_size(cdn / (info.name + ".7z")))) << info.name;
        const std::string archive = keel::test::ReadFile(cdn / (info.name + ".7z"));
        EXPECT_EQ(info.sha256, engine::Sha256Digest::OfBytes(std::span(
                                   reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size())))
            << info.name;
    }

    // A --first that matches no file is a failure and leaves no list behind; leaving --first out
    // altogether is a usage error with status 2.
    EXPECT_EQ(RunPublish({"minimal", "--resources", resources, "--first", "nothing/", "--out", cdn, "--list",
                          folder.path() / "other"})
                  .status,
              1);
    EXPECT_FALSE(fs::exists(folder.path() / "other"));
    EXPECT_EQ(RunPublish({"minimal", "--resources", resources, "--out", cdn, "--list", "x"}).status, 2);
}

}  // namespace
