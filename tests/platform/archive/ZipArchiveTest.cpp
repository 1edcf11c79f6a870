#include "platform/archive/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "support/ArchiveTestData.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using engine::ExistingFiles;
using engine::ZipArchive;
using keel::test::ReadTree;
using keel::test::TempFolder;
using keel::test::ZipBuilder;
using Bytes = std::vector<std::uint8_t>;

// Many entries of very different sizes in nested folders, stored and deflated, so threads finish
// them out of order.
Bytes ManyEntries(std::map<std::string, std::string>& expected) {
    ZipBuilder builder;
    for (int index = 0; index < 600; ++index) {
        const std::string folder = "bundles/" + std::to_string(index % 7) + "/" + std::to_string(index % 3);
        const std::string name = folder + "/asset" + std::to_string(index) + ".jpg";
        const std::size_t size = index % 50 == 0 ? 300000 : static_cast<std::size_t>(index * 37 % 5000);
        const std::string data =
            index % 2 == 0 ? keel::test::Noise(size, index) : keel::test::Prose(size, index);
        builder.Add(name, data,
                    index % 5 == 0 ? ZipBuilder::Compression::Store : ZipBuilder::Compression::Deflate);
        expected[name] = data;
        for (fs::path parent = fs::path(name).parent_path(); !parent.empty(); parent = parent.parent_path()) {
            expected[parent.generic_string()] = "<folder>";
        }
    }
    builder.AddDirectory("bundles/empty");
    expected["bundles/empty"] = "<folder>";
    return builder.Build();
}

TEST(ZipArchiveTest, ParallelUnpackGivesTheTreeOfASequentialOne) {
    std::map<std::string, std::string> expected;
    const Bytes bytes = ManyEntries(expected);
    const engine::Outcome<ZipArchive> archive = ZipArchive::Open(bytes);
    ASSERT_TRUE(archive.IsSuccess()) << archive.GetError();

    TempFolder temp;
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        const fs::path folder = temp.path() / std::to_string(threads);
        std::atomic<std::int32_t> progress{0};
        const engine::Outcome<> unpacked =
            archive.GetValue().UnpackAll(folder, progress, ExistingFiles::Replace, threads);
        ASSERT_TRUE(unpacked.IsSuccess()) << unpacked.GetError();
        EXPECT_EQ(progress.load(), archive.GetValue().EntryCount());
        EXPECT_EQ(ReadTree(folder), expected);
    }
}

// libzip writes one entry per name, so the second name is made equal in the finished bytes.
Bytes WithTwoEntriesNamed(const std::string& name, const std::string& stand_in) {
    Bytes bytes = ZipBuilder().Add(name, "first").Add(stand_in, "second").Build();
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), stand_in.begin(), stand_in.end())) != bytes.end();) {
        at = std::copy(name.begin(), name.end(), at);
    }
    return bytes;
}

TEST(ZipArchiveTest, TwoEntriesWithOneNameAreRefusedRatherThanRacing) {
    const Bytes bytes = WithTwoEntriesNamed("data/same.txt", "data/othr.txt");
    const engine::Outcome<ZipArchive> archive = ZipArchive::Open(bytes);
    ASSERT_TRUE(archive.IsSuccess()) << archive.GetError();
    ASSERT_EQ(archive.GetValue().EntryCount(), 2);

    TempFolder temp;
    std::atomic<std::int32_t> progress{0};
    EXPECT_EQ(archive.GetValue().UnpackAll(temp.path(), progress, ExistingFiles::Replace, 2).GetError(),
              "entry \"data/same.txt\" refused: its path appears twice");
    EXPECT_TRUE(ReadTree(temp.path()).empty());
}

}  // namespace
