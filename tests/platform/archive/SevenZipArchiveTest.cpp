/*
 * Builds small 7z archives in memory and checks what comes back when they are listed, read by
 * entry name or swept for several names at once. The fixture opens one archive of three files and
 * an empty folder before each test, and the tests compare against content regenerated with the
 * same Prose and Noise arguments. Changing a size or seed in the fixture therefore means changing
 * the expectations too. The last test builds its own archive, because it has to damage the bytes
 * before opening them.
 */
#include "platform/archive/SevenZipArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/ArchiveTestData.h"

namespace {

using engine::ArchiveEntry;
using engine::SevenZipArchive;
using keel::test::File;
using keel::test::Folder;
using keel::test::Noise;
using keel::test::Prose;
using Bytes = std::vector<std::uint8_t>;

// Copies byte for byte, zero bytes included, so random content can be compared as a string as well
// as text can.
std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class SevenZipArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        m_Bytes = keel::test::BuildSevenZip({File("a/first.txt", Prose(20000, 1)),
                                             File("资源/配置.json", "{\"配置\": 1}"),
                                             File("b/third.bin", Noise(30000, 3)), Folder("empty/")});
        engine::Outcome<SevenZipArchive> archive = SevenZipArchive::Open(m_Bytes);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can
        // dereference m_Archive without checking it.
        ASSERT_TRUE(archive.IsSuccess()) << archive.GetError();
        m_Archive.emplace(std::move(archive).TakeValue());
    }

    // Declared before m_Archive and so destroyed after it: the bytes outlive the archive opened
    // from them.
    Bytes m_Bytes;
    std::optional<SevenZipArchive> m_Archive;
};

TEST_F(SevenZipArchiveTest, ListsEntriesInArchiveOrderWithKindAndSize) {
    std::vector<std::tuple<std::string, ArchiveEntry::Kind, std::uint64_t>> listed;
    for (const ArchiveEntry& entry : m_Archive->Entries()) {
        listed.emplace_back(entry.name, entry.kind, entry.size);
    }
    // Sizes are in bytes, not characters: the JSON text has 9 characters but takes 13 bytes in
    // UTF-8. The folder keeps its trailing slash and counts as an entry, hence the 4 below.
    EXPECT_EQ(listed, (std::vector<std::tuple<std::string, ArchiveEntry::Kind, std::uint64_t>>{
                          {"a/first.txt", ArchiveEntry::Kind::File, 20000},
                          {"资源/配置.json", ArchiveEntry::Kind::File, std::string("{\"配置\": 1}").size()},
                          {"b/third.bin", ArchiveEntry::Kind::File, 30000},
                          {"empty/", ArchiveEntry::Kind::Folder, 0}}));
    EXPECT_EQ(m_Archive->EntryCount(), 4);
}

TEST_F(SevenZipArchiveTest, ExtractsOneNamedEntryOrSaysWhyNot) {
    const engine::Outcome<Bytes> content = m_Archive->ExtractEntry("资源/配置.json");
    ASSERT_TRUE(content.IsSuccess()) << content.GetError();
    EXPECT_EQ(Text(content.GetValue()), "{\"配置\": 1}");

    // Three ways to miss: a name that isn't there, an entry that is a folder, and a parent folder
    // that exists only as part of "a/first.txt". They all give the same message.
    for (const char* name : {"missing.txt", "empty/", "a/"}) {
        const engine::Outcome<Bytes> missing = m_Archive->ExtractEntry(name);
        EXPECT_FALSE(missing.IsSuccess()) << name;
        EXPECT_EQ(missing.GetError(), "no file entry named \"" + std::string(name) + "\"");
    }
}

TEST_F(SevenZipArchiveTest, ExtractsSeveralEntriesInOneSweepInArchiveOrder) {
    // Asked for in reverse order: a sweep still meets them in archive order.
    const std::vector<std::string> names = {"b/third.bin", "missing.txt", "a/first.txt"};
    std::vector<std::pair<std::string, std::string>> received;
    const engine::Outcome<> extracted =
        m_Archive->ExtractEntries(names, [&received](const ArchiveEntry& entry, Bytes content) {
            received.emplace_back(entry.name, Text(content));
        });
    // The unknown name "missing.txt" neither fails the sweep nor reaches the callback.
    EXPECT_TRUE(extracted.IsSuccess()) << extracted.GetError();
    EXPECT_EQ(received, (std::vector<std::pair<std::string, std::string>>{{"a/first.txt", Prose(20000, 1)},
                                                                          {"b/third.bin", Noise(30000, 3)}}));
}

TEST_F(SevenZipArchiveTest, DamagedDataFailsTheExtractionNamingTheEntry) {
    Bytes damaged = keel::test::BuildSevenZip({File("only.bin", Noise(100000, 8))});
    // Skips the 32-byte signature header and lands about halfway into the packed data, which stays
    // near 100000 bytes because noise hardly compresses. The headers are untouched, so Open still
    // succeeds and the damage shows only on extraction.
    damaged[32 + 50000] ^= 0x55;
    const engine::Outcome<SevenZipArchive> archive = SevenZipArchive::Open(damaged);
    ASSERT_TRUE(archive.IsSuccess()) << archive.GetError();

    const engine::Outcome<Bytes> content = archive.GetValue().ExtractEntry("only.bin");
    EXPECT_FALSE(content.IsSuccess());
    EXPECT_TRUE(content.GetError().starts_with("entry \"only.bin\": ")) << content.GetError();
}

}  // namespace
