// The parallel 7z path (SevenZipLayout, Lzma2Pieces, SevenZipParallelUnpack) against `7z x`, on
// archives written by 7-Zip itself, and what it refuses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/archive/Lzma2Pieces.h"
#include "platform/archive/SevenZipArchive.h"
#include "platform/archive/SevenZipLayout.h"
#include "platform/files/InputFile.h"
#include "support/ArchiveTestData.h"
#include "support/ChildProcess.h"
#include "support/ExpectSuccess.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using engine::SevenZipArchive;
using engine::SevenZipLayout;
using keel::test::ChildProcess;
using keel::test::Noise;
using keel::test::Prose;
using keel::test::ReadTree;
using keel::test::TempFolder;
using keel::test::WriteText;


// Text and random bytes in files large and small, an empty file, an empty folder, non-ASCII names.
void WriteCorpus(const fs::path& root, std::size_t scale) {
    // No file goes into "empty", so it reaches the archive as a folder entry of its own.
    for (const char* folder : {"empty", "配置", "group0", "group1", "group2"}) {
        fs::create_directories(root / fs::u8path(folder));
    }
    WriteText(root / "zero.txt", "");
    WriteText(root / "配置" / "名字.json", "{\"名字\": 1}");
    for (std::size_t index = 0; index < 12; ++index) {
        const fs::path folder = root / ("group" + std::to_string(index % 3));
        // With a scale of 65536 the texts grow from 16384 bytes at index 0 to 196608 at index 11.
        // The noise below cycles through 0, 8192, 16384 and 24576 bytes, so some of those files
        // are empty as well. The offsets 100 and 200 keep the seeds of the three kinds apart.
        WriteText(folder / ("text" + std::to_string(index) + ".txt"), Prose(scale * (index + 1) / 4, index));
        WriteText(folder / ("noise" + std::to_string(index) + ".bin"),
                  Noise(scale * (index % 4) / 8, index + 100));
        WriteText(folder / ("small" + std::to_string(index) + ".dat"), Prose(37 * index, index + 200));
    }
}

class SevenZipParallelTest : public testing::Test {
protected:
    // Writes the corpus into an archive with 7-Zip under `settings`, and gives its bytes.
    Bytes SevenZipOf(const std::vector<std::string>& settings, std::size_t scale) {
        const fs::path source = m_Work.path() / "source";
        // The corpus is written once per test, so a second call in the same test reuses it and its
        // scale has no effect.
        if (!fs::exists(source)) {
            WriteCorpus(source, scale);
        }
        const fs::path archive = m_Work.path() / "made.7z";
        // The command "a" adds to an archive that already exists, so an earlier one must go first.
        fs::remove(archive);
        std::vector<std::string> command = {"7z", "a", "-bso0", "-bsp0", "-bse0"};
        command.insert(command.end(), settings.begin(), settings.end());
        command.push_back(archive.string());
        // Packing the contents rather than the folder keeps "source/" out of the entry names.
        command.push_back(source.string() + "/*");
        EXPECT_EQ(ChildProcess::Run(command), 0);
        return keel::test::ExpectSuccess(engine::InputFile::ReadBytes(archive));
    }

    // `7z x` of the same bytes.
    std::map<std::string, std::string> Reference(const Bytes& bytes) {
        const fs::path archive = m_Work.path() / "reference.7z";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before 7z reads it.
        std::ofstream(archive, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const fs::path out = m_Work.path() / "reference";
        // Clears the output of an earlier call, so that the tree returned holds this archive's
        // files alone.
        fs::remove_all(out);
        EXPECT_EQ(
            ChildProcess::Run({"7z", "x", "-bso0", "-bsp0", "-y", "-o" + out.string(), archive.string()}), 0);
        return ReadTree(out);
    }

    // Unpacks with the engine and checks on the way that the archive takes the expected path,
    // parallel or not. Failures to open or unpack are returned rather than reported, so tests can
    // also expect them.
    engine::Outcome<> Unpack(const Bytes& bytes, const fs::path& out, bool parallel = true) {
        engine::Outcome<SevenZipArchive> archive = SevenZipArchive::Open(bytes);
        if (!archive.IsSuccess()) {
            return engine::Failure{archive.GetError()};
        }
        EXPECT_EQ(archive.GetValue().UnpacksInParallel(), parallel);
        std::atomic<std::int32_t> progress{0};
        engine::Outcome<> result =
            archive.GetValue().UnpackAll(out, progress, engine::ExistingFiles::Replace);
        // Progress has to reach the entry count only on success; after a failure its value is left
        // open.
        if (result.IsSuccess()) {
            EXPECT_EQ(progress.load(), archive.GetValue().EntryCount());
        }
        return result;
    }

    TempFolder m_Work;
};

struct Settings {
    std::vector<std::string> switches;
    bool parallel;  // read by our own reader rather than falling back
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SevenZipSettingsTest : public SevenZipParallelTest, public testing::WithParamInterface<Settings> {};

TEST_P(SevenZipSettingsTest, UnpacksWhatSevenZipWroteExactlyAsSevenZipDoes) {
    const Bytes bytes = SevenZipOf(GetParam().switches, 64 * 1024);
    // The layout reader must accept exactly the archives marked parallel. For the others it has to
    // fail here, while the unpacking below must still succeed by the other path.
    EXPECT_EQ(SevenZipLayout::Read(bytes).IsSuccess(), GetParam().parallel)
        << SevenZipLayout::Read(bytes).GetError();
    const fs::path out = m_Work.path() / "ours";
    const engine::Outcome<> unpacked = Unpack(bytes, out, GetParam().parallel);
    ASSERT_TRUE(unpacked.IsSuccess()) << unpacked.GetError();
    // The yardstick is what 7z itself extracts from the same bytes, not the source folder.
    EXPECT_EQ(ReadTree(out), Reference(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    SevenZip, SevenZipSettingsTest,
    testing::Values(Settings{{"-mx=1", "-mmt=4"}, true}, Settings{{"-mx=3", "-ms=off"}, true},
                    Settings{{"-mx=5"}, true}, Settings{{"-mx=7", "-mmt=1"}, true},
                    Settings{{"-mx=9", "-ms=on", "-mmt=2"}, true}, Settings{{"-mx=0"}, true},
                    Settings{{"-m0=lzma", "-mx=5"}, true}, Settings{{"-mhc=off", "-mx=1"}, true},
                    // Filters and codecs of its own reader's choice: libarchive unpacks them.
                    Settings{{"-mf=BCJ", "-mx=1"}, false}, Settings{{"-m0=PPMd"}, false}));

TEST_F(SevenZipParallelTest, SevenZipsBlocksOnSeveralThreadsBecomeIndependentPieces) {
    // At this scale the texts alone come to 19.5 MiB (a quarter MiB times 1+2+...+12), enough for
    // 7-Zip to cut the data into several blocks.
    const Bytes bytes = SevenZipOf({"-mx=1", "-mmt=4"}, 1 << 20);
    const engine::Outcome<SevenZipLayout> layout = SevenZipLayout::Read(bytes);
    ASSERT_TRUE(layout.IsSuccess()) << layout.GetError();
    ASSERT_EQ(layout.GetValue().folders.size(), 1u);
    const SevenZipLayout::Folder& folder = layout.GetValue().folders[0];
    // Split gets only the folder's packed bytes, so the offsets it works with count from the start
    // of that folder, not of the archive.
    const engine::Outcome<std::vector<engine::Lzma2Pieces::Piece>> pieces = engine::Lzma2Pieces::Split(
        std::span(bytes).subspan(folder.packedOffset, folder.packedSize), folder.unpackedSize, 1 << 20);
    ASSERT_TRUE(pieces.IsSuccess()) << pieces.GetError();
    EXPECT_GT(pieces.GetValue().size(), 2u);
    // Tracks where the next piece must begin. With each piece starting where the one before ended
    // and the last ending at unpackedSize, the pieces cover the output without gaps or overlaps.
    std::uint64_t next = 0;
    for (const engine::Lzma2Pieces::Piece& piece : pieces.GetValue()) {
        EXPECT_EQ(piece.unpackedOffset, next);
        next += piece.unpackedSize;
    }
    EXPECT_EQ(next, folder.unpackedSize);

    const fs::path out = m_Work.path() / "ours";
    const engine::Outcome<> unpacked = Unpack(bytes, out);
    ASSERT_TRUE(unpacked.IsSuccess()) << unpacked.GetError();
    EXPECT_EQ(ReadTree(out), Reference(bytes));
}

TEST_F(SevenZipParallelTest, TruncatedOrDamagedArchivesFailAndWriteNothing) {
    // -mhc=off leaves the header uncompressed, so the folder found here holds file data and the
    // damage done below hits that data rather than the header.
    const Bytes whole = SevenZipOf({"-mx=1", "-mmt=4", "-mhc=off"}, 256 * 1024);
    const engine::Outcome<SevenZipLayout> layout = SevenZipLayout::Read(whole);
    ASSERT_TRUE(layout.IsSuccess()) << layout.GetError();
    const SevenZipLayout::Folder& folder = layout.GetValue().folders.at(0);
    std::vector<Bytes> broken;
    // Cuts to nothing, to one byte less than the 32-byte signature header, to half, and to all but
    // the last byte. The last one clips the header, which 7z keeps at the end of the archive.
    for (const std::size_t size : {std::size_t{0}, std::size_t{31}, whole.size() / 2, whole.size() - 1}) {
        broken.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    }
    // The fractions stay below 1, so the offset falls inside the packed data: for 1000 packed
    // bytes it would be 100, 500 and 900. XOR with a nonzero value is certain to change the byte.
    for (const double where : {0.1, 0.5, 0.9}) {
        Bytes damaged = whole;
        damaged[folder.packedOffset +
                static_cast<std::size_t>(where * static_cast<double>(folder.packedSize))] ^= 0x5A;
        broken.push_back(std::move(damaged));
    }
    for (std::size_t index = 0; index < broken.size(); ++index) {
        const fs::path out = m_Work.path() / ("broken" + std::to_string(index));
        // Damaged archives that still open must also report the parallel path, as Unpack expects
        // that by default.
        EXPECT_FALSE(Unpack(broken[index], out).IsSuccess()) << index;
        // The output folder may be missing or may exist empty, but it may not contain anything.
        // Each broken archive has a folder of its own, so leftovers can't be blamed on another.
        EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << index;
    }
}

// Lowest byte first: 0x1234 with a count of 4 gives 34 12 00 00. The count may be at most 8, since
// a shift by 64 bits or more is undefined.
void AppendLittleEndian(Bytes& bytes, std::uint64_t value, int count) {
    for (int index = 0; index < count; ++index) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
}

std::uint32_t Crc(const Bytes& bytes, std::size_t from = 0) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data() + from, static_cast<uInt>(bytes.size() - from)));
}

// A signature header pointing at `header`, with both CRCs right, after `data`.
Bytes ArchiveWithHeader(const Bytes& data, const Bytes& header) {
    // These 20 bytes hold the header's offset, size and CRC. The offset counts from the end of the
    // 32-byte signature header (8 + 4 + 20), so it equals the size of the data in between.
    Bytes start;
    AppendLittleEndian(start, data.size(), 8);
    AppendLittleEndian(start, header.size(), 8);
    AppendLittleEndian(start, Crc(header), 4);
    Bytes archive = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04};
    // Covers the 20 bytes of start only, so it has to be computed once they are complete.
    AppendLittleEndian(archive, Crc(start), 4);
    archive.insert(archive.end(), start.begin(), start.end());
    archive.insert(archive.end(), data.begin(), data.end());
    archive.insert(archive.end(), header.begin(), header.end());
    return archive;
}

// One malformed archive: `what` becomes the test's name, and `refusal` is a piece of the message
// the reader must give.
struct HeaderCase {
    const char* what;
    Bytes data;
    Bytes header;
    const char* refusal;
};

class SevenZipHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(SevenZipHeaderTest, OutOfBoundsHeadersAreRefused) {
    // Both CRCs match whatever the case contains, so the refusal has to come from reading the
    // header's fields and not from a checksum.
    const engine::Outcome<SevenZipLayout> layout =
        SevenZipLayout::Read(ArchiveWithHeader(GetParam().data, GetParam().header));
    ASSERT_FALSE(layout.IsSuccess());
    EXPECT_NE(layout.GetError().find(GetParam().refusal), std::string::npos) << layout.GetError();
}

// Header bytes: kHeader, kMainStreamsInfo, kPackInfo (offset 0, one stream of `packed` bytes),
// kUnpackInfo (one Copy folder of `unpacked` bytes), then what follows.
Bytes StoredHeader(std::uint8_t packed, std::uint8_t unpacked, const Bytes& rest) {
    // The two sizes are written as single bytes, which 7z numbers allow only below 0x80; a larger
    // value would change the meaning of the bytes after it.
    Bytes header = {0x01, 0x04, 0x06, 0x00, 0x01, 0x09, packed,   0x00, 0x07, 0x0B,
                    0x01, 0x00, 0x01, 0x01, 0x00, 0x0C, unpacked, 0x00, 0x00};
    header.insert(header.end(), rest.begin(), rest.end());
    return header;
}

// Most cases bend one thing in an otherwise consistent header. The first claims 4 packed bytes
// where the archive has 3; the one cut short has matching sizes but nothing after the streams; the
// stored folder claims 9 bytes out of 4, though copying can't change a size. The expected text
// differs from case to case, so a header refused for another reason fails the test.
INSTANTIATE_TEST_SUITE_P(
    Refused, SevenZipHeaderTest,
    testing::Values(
        HeaderCase{
            "packed data past the header", {1, 2, 3}, StoredHeader(4, 4, {0x00}), "beyond the archive's end"},
        HeaderCase{"a count larger than the header",
                   {},
                   {0x01, 0x04, 0x06, 0x00, 0xC0, 0xFF, 0xFF, 0x09},
                   "a count of"},
        HeaderCase{"a header cut short", {1, 2, 3, 4}, StoredHeader(4, 4, {}), "ends early"},
        HeaderCase{"more files with data than streams",
                   {1, 2, 3, 4},
                   StoredHeader(4, 4, {0x05, 0x02, 0x00, 0x00}),
                   "more entries with data than streams"},
        HeaderCase{
            "a stored folder whose sizes differ", {1, 2, 3, 4}, StoredHeader(4, 9, {0x00}), "sizes differ"},
        HeaderCase{"a number that overflows an offset",
                   {},
                   {0x01, 0x04, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x09, 0x01},
                   "overflow"},
        HeaderCase{"a filter in front of the codec",
                   {1, 2, 3, 4},
                   {0x01, 0x04, 0x06, 0x00, 0x01, 0x09, 0x04, 0x00, 0x07, 0x0B, 0x01,
                    0x00, 0x01, 0x04, 0x03, 0x03, 0x01, 0x03, 0x0C, 0x04, 0x00, 0x00},
                   "unsupported coder"}),
    [](const testing::TestParamInfo<HeaderCase>& info) {
        // Test names may hold only letters, digits and underscores, so "a header cut short"
        // becomes "a_header_cut_short". Two descriptions that differ only in punctuation would
        // collide.
        std::string name = info.param.what;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can have.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
