/*
 * Reads central directories from raw bytes and checks the records, the bounds on an entry's data
 * and the refusals. Archives from the external zip program show that another writer's layouts are
 * understood: ReadBytes loads them, Inflated fetches the stored data and decompresses it. Refusals
 * come from patching a good archive's end record, or from altering a copied record before asking
 * for its data. The first test needs a shell with zip on its path.
 */
#include "platform/archive/ZipDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/archive/ZipEntryInflater.h"
#include "support/ArchiveTestData.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using engine::ZipDirectory;
using engine::ZipEntryInflater;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened yields an empty vector, which ZipDirectory::Read then refuses.
Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The sink appends, so the content comes out whole whether it arrives in one chunk or many. The
// record has to belong to the given directory, because its offsets are looked up in that archive's
// bytes.
std::string Inflated(const ZipDirectory& directory, const ZipDirectory::Record& record) {
    const engine::Outcome<std::span<const std::uint8_t>> stored = directory.StoredData(record);
    EXPECT_TRUE(stored.IsSuccess()) << stored.GetError();
    std::string content;
    ZipEntryInflater inflater;
    inflater.Inflate(record, stored.GetValue(), 4096, [&content](std::span<const std::uint8_t> chunk) {
        content.append(chunk.begin(), chunk.end());
    });
    return content;
}

// Archives written by the zip tool in the layouts a packer may choose: plain, with zip64 end
// records, and streamed into a pipe (zip64 local headers, data descriptors after the data).
TEST(ZipDirectoryTest, ReadsTheLayoutsOfAnotherWriter) {
    keel::test::TempFolder temp;
    const std::string content = keel::test::Prose(200000, 11);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // zip reads it.
    std::ofstream(temp.path() / "content.txt", std::ios::binary) << content;
    const struct {
        const char* label;
        const char* archive;
        const char* command;
        bool descriptor;
    } cases[] = {
        {"plain", "plain.zip", "zip -q -X plain.zip content.txt", false},
        {"zip64 end records", "zip64.zip", "zip -q -X -fz zip64.zip content.txt", false},
        {"streamed", "streamed.zip", "zip -q -X - content.txt | cat > streamed.zip", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        // Changing the folder within the same shell command keeps the entry name a bare
        // "content.txt" and puts the archive in the temporary folder. The quotes let that path
        // contain spaces.
        const std::string command = "cd '" + temp.path().string() + "' && " + test.command;
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Bytes bytes = ReadBytes(temp.path() / test.archive);

        const engine::Outcome<ZipDirectory> directory = ZipDirectory::Read(bytes);
        ASSERT_TRUE(directory.IsSuccess()) << directory.GetError();
        ASSERT_EQ(directory.GetValue().Records().size(), 1u);
        const ZipDirectory::Record& record = directory.GetValue().Records()[0];
        EXPECT_EQ(record.name, "content.txt");
        EXPECT_EQ(record.size, content.size());
        EXPECT_EQ(record.method, ZipDirectory::kDeflated);
        EXPECT_EQ(record.HasDataDescriptor(), test.descriptor);
        EXPECT_EQ(Inflated(directory.GetValue(), record), content);
    }
}

TEST(ZipDirectoryTest, RefusesBytesWithoutASoundDirectory) {
    // Long names, so that the directory's size alone would allow a few entries more.
    const std::string folder(60, 'f');
    const Bytes archive =
        keel::test::ZipBuilder().Add(folder + "/a.txt", "a").Add(folder + "/b.txt", "b").Build();
    // The end record takes 22 bytes when it has no comment, and it is the last thing in the
    // archive.
    const std::size_t end = archive.size() - 22;
    // Returns a copy with one field of the end record replaced, lowest byte first. Field 4 is the
    // disk number, 8 the two 16-bit entry counts and 16 the directory's offset; 3 << 16 | 3
    // therefore sets both counts to 3 in one go.
    const auto patched = [&archive, end](std::size_t field, std::uint32_t value, int width) {
        Bytes bytes = archive;
        for (int index = 0; index < width; ++index) {
            bytes.at(end + field + static_cast<std::size_t>(index)) =
                static_cast<std::uint8_t>(value >> (8 * index));
        }
        return bytes;
    };
    // Each name has 66 bytes, so with the fixed 46 bytes per header the two entries fill at least
    // 224. Three bare headers would fit in that (138), so a count of 3 is noticed only while
    // walking the entries, whereas 40 would need 1840 and fails on size alone. An offset of all
    // ones is the marker that sends the reader to a zip64 record.
    const struct {
        const char* label;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "no central directory"},
        {"foreign bytes", Bytes(4096, 0x50), "no central directory"},
        {"cut before its end record", Bytes(archive.begin(), archive.end() - 30), "no central directory"},
        {"more entries than the directory's size allows", patched(8, 40 << 16 | 40, 4),
         "the central directory runs past the archive"},
        {"one entry more than written", patched(8, 3 << 16 | 3, 4),
         "the central directory holds fewer entries than it declares"},
        {"directory beyond the bytes", patched(16, 0x7FFFFFF0, 4),
         "the central directory runs past the archive"},
        {"several disks", patched(4, 1, 2), "an archive spanning several disks"},
        {"a zip64 end record that is not there", patched(16, 0xFFFFFFFF, 4), "no zip64 end record"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        const engine::Outcome<ZipDirectory> directory = ZipDirectory::Read(test.bytes);
        ASSERT_FALSE(directory.IsSuccess());
        EXPECT_EQ(directory.GetError(), test.error);
    }
}

TEST(ZipDirectoryTest, StoredDataStaysInsideTheArchive) {
    const Bytes archive = keel::test::ZipBuilder().Add("a.txt", keel::test::Prose(3000, 2)).Build();
    const engine::Outcome<ZipDirectory> directory = ZipDirectory::Read(archive);
    ASSERT_TRUE(directory.IsSuccess()) << directory.GetError();
    // A copy, so the changes below leave the directory's own record as it was.
    ZipDirectory::Record record = directory.GetValue().Records()[0];
    // The local header and the name precede the data, so a length equal to the whole archive
    // cannot fit behind them.
    record.compressedSize = archive.size();
    EXPECT_EQ(directory.GetValue().StoredData(record).GetError(), "its data runs past the archive");
    // One byte into the header the signature no longer matches. The oversized length is still set,
    // so this error also shows that the header is checked before the range.
    record.localHeaderOffset = 1;
    EXPECT_EQ(directory.GetValue().StoredData(record).GetError(),
              "no local header where the central directory says");
    // Only 10 bytes remain here, fewer than the 30 of a local header.
    record.localHeaderOffset = archive.size() - 10;
    EXPECT_EQ(directory.GetValue().StoredData(record).GetError(),
              "no local header where the central directory says");
}

}  // namespace
