/*
 * Opens archives through ZipReader from memory and from disk and checks what single entries
 * return. Declaring builds an archive whose headers state a chosen size, and ReadFailure turns
 * either kind of failure, an unsuccessful outcome or a thrown exception, into one string to
 * compare. The file test replaces the archive under its path to show that a reader and its
 * reopened twin stay with the file first opened.
 */
#include "platform/archive/ZipReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/ZipBuilder.h"

namespace {

using engine::ZipReader;
using keel::test::ZipBuilder;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kText = "hello, stored world";

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// One entry whose uncompressed size, in both of its headers, says `declared`.
Bytes Declaring(std::uint32_t declared,
                ZipBuilder::Compression compression = ZipBuilder::Compression::Deflate) {
    Bytes bytes = ZipBuilder(compression).Add("a.txt", kText).Build();
    const auto put = [&bytes, declared](std::size_t at) {
        for (int index = 0; index < 4; ++index) {
            bytes.at(at + static_cast<std::size_t>(index)) =
                static_cast<std::uint8_t>(declared >> (8 * index));
        }
    };
    // The only local header starts at byte 0, so its field offset is also the offset in the
    // archive.
    put(22);  // the local header's uncompressed size
    const std::uint8_t central[] = {0x50, 0x4b, 0x01, 0x02};
    const auto header = std::search(bytes.begin(), bytes.end(), std::begin(central), std::end(central));
    // Both headers have to state the same size, so that the entry is judged by its data and not by
    // a mismatch between them.
    put(static_cast<std::size_t>(header - bytes.begin()) + 24);
    return bytes;
}

// An empty result means the entry was read without a failure.
std::string ReadFailure(const Bytes& archive) {
    const engine::Outcome<ZipReader> reader = ZipReader::OpenMemory(archive);
    if (!reader.IsSuccess()) {
        return "open: " + reader.GetError();
    }
    try {
        // The ceiling is 1048576 bytes. The case declaring 2 << 20, or 2097152, exceeds it
        // although the entry really holds just 19.
        reader.GetValue().ReadEntry(0, 1 << 20);
    } catch (const engine::Exception& failure) {
        return failure.what();
    }
    return {};
}

TEST(ZipReaderTest, ReadsWhatAnEntryDeclaresAndNothingElse) {
    // Stored rather than deflated, so the text stands readable in the archive and can be found and
    // damaged below.
    const Bytes intact = Declaring(static_cast<std::uint32_t>(kText.size()), ZipBuilder::Compression::Store);
    const engine::Outcome<ZipReader> reader = ZipReader::OpenMemory(intact);
    ASSERT_TRUE(reader.IsSuccess()) << reader.GetError();
    EXPECT_EQ(reader.GetValue().Locate("a.txt"), 0u);
    EXPECT_EQ(reader.GetValue().Locate("A.txt"), std::nullopt);
    // A ceiling equal to the entry's size is still enough.
    EXPECT_EQ(Text(reader.GetValue().ReadEntry(0, kText.size())), kText);

    Bytes damaged = intact;
    // Flips one bit of the fourth character, turning "l" into "L". The length stays right, so only
    // the CRC can reveal the change.
    std::search(damaged.begin(), damaged.end(), kText.begin(), kText.end())[3] ^= 0x20;
    const struct {
        const char* label;
        Bytes archive;
        std::string failure;
    } cases[] = {
        {"more than declared", Declaring(5), "holds more than the 5 bytes it declares"},
        {"fewer than declared", Declaring(40), "holds 19 bytes, not the 40 it declares"},
        {"beyond the ceiling", Declaring(2 << 20), "declares 2097152 bytes, more than an entry may hold"},
        {"damaged", damaged, "CRC error"},
        {"empty", {}, "open: not a zip archive"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ReadFailure(testCase.archive), testCase.failure) << testCase.label;
    }
}

TEST(ZipReaderTest, AFileIsReadInPlaceByEveryReaderOfIt) {
    keel::test::TempFolder folder;
    const auto file = folder.path() / "bundle.zip";
    ZipBuilder().Add("a.txt", "first").Add("b.txt", "second").WriteTo(file);
    const engine::Outcome<ZipReader> first = ZipReader::OpenFile(file);
    ASSERT_TRUE(first.IsSuccess()) << first.GetError();
    // Replaced under the path: the readers keep reading the file they opened.
    ZipBuilder().Add("c.txt", "other").WriteTo(folder.path() / "new.zip");
    // The rename swaps in a different file under the same path, while the old one remains readable
    // through handles already open.
    std::filesystem::rename(folder.path() / "new.zip", file);

    const engine::Outcome<ZipReader> second = first.GetValue().Reopen();
    ASSERT_TRUE(second.IsSuccess()) << second.GetError();
    EXPECT_EQ(Text(first.GetValue().ReadEntry(1, 100)), "second");
    // Opening the path afresh would have given "other" as entry 0; "first" proves that Reopen does
    // not go by the path.
    EXPECT_EQ(Text(second.GetValue().ReadEntry(0, 100)), "first");

    EXPECT_EQ(ZipReader::OpenFile(folder.path() / "missing.zip").GetError(), "No such file or directory");
    EXPECT_EQ(ZipReader::OpenFile(folder.path()).GetError(), "not a regular file");
}

}  // namespace
