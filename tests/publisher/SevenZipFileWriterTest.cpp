/*
 * Writes 7z archives from files on disk and checks the result from outside, with the 7z and bsdtar
 * commands, and from inside, with the engine's own layout reader and unpacker. The fixture builds
 * one source tree per test and keeps two records of it in step: the entries handed to the writer,
 * and the content expected under each name after unpacking. Both unpack routes are compared with
 * that same record, so a fault shared by the writer and the engine's reader still shows up through
 * the outside tools. The remaining tests cover repeatable output, size limits, the empty list and
 * refused input.
 */
#include "publisher/SevenZipFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/archive/Lzma2Pieces.h"
#include "platform/archive/SevenZipArchive.h"
#include "platform/archive/SevenZipLayout.h"
#include "platform/core/Exception.h"
#include "platform/files/InputFile.h"
#include "support/ArchiveTestData.h"
#include "support/ChildProcess.h"
#include "support/ExpectSuccess.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using keel::test::ChildProcess;
using keel::test::Noise;
using keel::test::Prose;
using keel::test::ReadTree;
using keel::test::TempFolder;
using keel::test::WriteText;


class SevenZipFileWriterTest : public testing::Test {
protected:
    void SetUp() override {
        m_Source = m_Work.path() / "source";
        // A text file larger than a folder, so that it splits into pieces; many small files that
        // share folders; random bytes; an empty file; a non-ASCII name.
        Add("big/text.txt", Prose(5 << 20, 1));
        // The sizes asked for run from 20000 (index 0) to 137000 (index 39), 3,140,000 in total,
        // and each file has its own seed, so that a mixed-up order or offset shows as wrong
        // content.
        for (int index = 0; index < 40; ++index) {
            Add("small/file" + std::to_string(index) + ".txt", Prose(20000 + 3000 * index, 10 + index));
        }
        Add("assets/noise.bin", Noise(3 << 20, 2));
        Add("empty.txt", "");
        Add("资源/配置.json", "{\"配置\": 1}");
    }

    // Keeps the file on disk, the writer's entry and the expected content in step. The order of
    // calls is the order of the entries, and some tests rely on the big text being the first.
    void Add(const std::string& name, const std::string& content) {
        // The names are UTF-8 bytes, and u8path reads them as such whatever the platform's own
        // narrow encoding is.
        const fs::path file = m_Source / fs::u8path(name);
        fs::create_directories(file.parent_path());
        WriteText(file, content);
        m_Entries.push_back({name, file});
        m_Expected[name] = content;
    }

    // What an unpack gives, without the folders that deeper files imply.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files = ReadTree(folder);
        // ReadTree marks a directory with this text in place of content, so a source file holding
        // exactly that text would be dropped too.
        std::erase_if(files, [](const auto& item) { return item.second == "<folder>"; });
        return files;
    }

    TempFolder m_Work;
    fs::path m_Source;
    std::vector<ArchiveFileEntry> m_Entries;
    std::map<std::string, std::string> m_Expected;
};

TEST_F(SevenZipFileWriterTest, WritesAnArchiveEverySevenZipToolReadsSplitIntoPiecesThatDecodeInParallel) {
    const fs::path archive = m_Work.path() / "out.7z";
    SevenZipFileWriter::Write(archive, m_Entries);

    EXPECT_EQ(ChildProcess::Run({"7z", "t", "-bso0", "-bsp0", archive.string()}), 0);
    std::string listing;
    ASSERT_EQ(ChildProcess::RunCapturing({"bsdtar", "-tf", archive.string()}, listing), 0);
    EXPECT_NE(listing.find("资源/配置.json"), std::string::npos) << listing;
    EXPECT_NE(listing.find("big/text.txt"), std::string::npos) << listing;
    const fs::path byTool = m_Work.path() / "by-tool";
    ASSERT_EQ(ChildProcess::Run({"7z", "x", "-bso0", "-bsp0", "-o" + byTool.string(), archive.string()}), 0);
    // The maps are sorted by name, so the order in which a tool unpacks does not matter, while an
    // extra, absent or changed file does.
    EXPECT_EQ(Files(byTool), m_Expected);

    const Bytes bytes = keel::test::ExpectSuccess(engine::InputFile::ReadBytes(archive));
    const engine::Outcome<engine::SevenZipLayout> layout = engine::SevenZipLayout::Read(bytes);
    ASSERT_TRUE(layout.IsSuccess()) << layout.GetError();
    EXPECT_GE(layout.GetValue().folders.size(), 3u);
    // The big text was added first, so its data is expected in the first folder.
    const engine::SevenZipLayout::Folder& big = layout.GetValue().folders[0];
    // packedOffset is applied to the whole archive's bytes, so the span covers just this folder's
    // packed stream.
    const auto pieces = engine::Lzma2Pieces::Split(std::span(bytes).subspan(big.packedOffset, big.packedSize),
                                                   big.unpackedSize, 1 << 20);
    ASSERT_TRUE(pieces.IsSuccess()) << pieces.GetError();
    // A single piece would mean that the folder could only be decoded from start to end by one
    // thread.
    EXPECT_EQ(pieces.GetValue().size(), 2u);

    engine::Outcome<engine::SevenZipArchive> opened = engine::SevenZipArchive::Open(bytes);
    ASSERT_TRUE(opened.IsSuccess()) << opened.GetError();
    EXPECT_TRUE(opened.GetValue().UnpacksInParallel());
    std::atomic<std::int32_t> progress{0};
    const fs::path ours = m_Work.path() / "ours";
    const engine::Outcome<> unpacked =
        opened.GetValue().UnpackAll(ours, progress, engine::ExistingFiles::Replace);
    ASSERT_TRUE(unpacked.IsSuccess()) << unpacked.GetError();
    EXPECT_EQ(Files(ours), m_Expected);
}

TEST_F(SevenZipFileWriterTest, EqualFilesGiveEqualBytesAndRandomBytesAreStoredNearlyAsIs) {
    // Folders encoded at once on several threads, the big file aside (it takes long to compress).
    const std::vector<ArchiveFileEntry> entries(m_Entries.begin() + 1, m_Entries.end());
    const fs::path first = m_Work.path() / "first.7z";
    const fs::path second = m_Work.path() / "second.7z";
    SevenZipFileWriter::Write(first, entries);
    SevenZipFileWriter::Write(second, entries);
    // Comparing whole files also covers the headers: a time stamp, or an order that depends on
    // which thread finishes first, would break equality.
    EXPECT_EQ(keel::test::ExpectSuccess(engine::InputFile::ReadBytes(first)),
              keel::test::ExpectSuccess(engine::InputFile::ReadBytes(second)));

    const fs::path noise = m_Work.path() / "noise.7z";
    SevenZipFileWriter::Write(noise, {{"noise.bin", m_Source / "assets/noise.bin"}});
    const std::uintmax_t size = fs::file_size(noise);
    EXPECT_GE(size, std::uintmax_t{3} << 20);
    // With 3 MiB of noise the limits are 3145728 and 3145728 + 3145 + 200 = 3149073 bytes: one
    // part in a thousand for chunk headers, and 200 bytes for the archive's own.
    EXPECT_LE(size, (std::uintmax_t{3} << 20) + (std::uintmax_t{3} << 20) / 1000 + 200);

    // Random bytes first in a folder do not keep the text after them from being compressed.
    const fs::path text = m_Source / "text.txt";
    WriteText(text, Prose(1 << 20, 3));
    const fs::path mixed = m_Work.path() / "mixed.7z";
    SevenZipFileWriter::Write(mixed, {{"noise.bin", m_Source / "assets/noise.bin"}, {"text.txt", text}});
    // The 1 MiB of text may add at most 524288 bytes to the noise-only archive. Stored as it is,
    // it would add about twice that.
    EXPECT_LE(fs::file_size(mixed), size + (std::uintmax_t{1} << 20) / 2);
}

TEST_F(SevenZipFileWriterTest, AnEmptyListGivesAValidArchiveWithoutEntries) {
    const fs::path archive = m_Work.path() / "empty.7z";
    SevenZipFileWriter::Write(archive, {});
    EXPECT_EQ(ChildProcess::Run({"7z", "t", "-bso0", "-bsp0", archive.string()}), 0);
    const Bytes bytes = keel::test::ExpectSuccess(engine::InputFile::ReadBytes(archive));
    const engine::Outcome<engine::SevenZipArchive> opened = engine::SevenZipArchive::Open(bytes);
    ASSERT_TRUE(opened.IsSuccess()) << opened.GetError();
    EXPECT_EQ(opened.GetValue().EntryCount(), 0);
}

TEST_F(SevenZipFileWriterTest, RefusesBadNamesAndMissingInputsAndLeavesNoFile) {
    const fs::path archive = m_Work.path() / "refused.7z";
    struct Case {
        std::vector<ArchiveFileEntry> entries;
        std::string said;
    };
    // In the first name \xC3 announces a two-byte character, but the bracket after it is no
    // continuation byte. In the second, \xC0\xAF is a two-byte spelling of the slash, which UTF-8
    // forbids. The first three cases use an input that exists, so only the name can be the reason
    // for refusal.
    const std::vector<Case> cases = {
        {{{"bad\xC3(name", m_Source / "empty.txt"}}, "not valid UTF-8"},
        {{{"overlong\xC0\xAF", m_Source / "empty.txt"}}, "not valid UTF-8"},
        {{{"", m_Source / "empty.txt"}}, "without a name"},
        {{{"gone.txt", m_Source / "gone.txt"}}, (m_Source / "gone.txt").string() + ": missing"},
    };
    for (const Case& refused : cases) {
        try {
            SevenZipFileWriter::Write(archive, refused.entries);
            // ADD_FAILURE records the failure without leaving the loop, so the later cases still
            // run.
            ADD_FAILURE() << refused.said;
        } catch (const engine::Exception& failure) {
            EXPECT_NE(std::string(failure.what()).find(refused.said), std::string::npos) << failure.what();
        }
        // The cases share one path, so this is checked after each of them, before the next one
        // writes there.
        EXPECT_FALSE(fs::exists(archive));
    }
}

}  // namespace
