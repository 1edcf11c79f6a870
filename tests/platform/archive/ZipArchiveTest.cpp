/*
 * Unpacks archives held in memory into temporary folders and compares the resulting tree, or the
 * error, with what was put in. Ordinary archives come from ZipBuilder; RawZip writes single-entry
 * ones by hand, and PutAt, CentralField and WithBoth then falsify chosen header fields. UnpackInto
 * joins opening and unpacking into one outcome for the tests that need only the final error. The
 * remaining tests unpack with several threads and check that the tree matches a sequential run and
 * that duplicate names are refused before anything is written.
 */
#include "platform/archive/ZipArchive.h"

#include <gtest/gtest.h>

#include <zip.h>
#include <zlib.h>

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
        // The two remainders spread the files over 21 folders, since 7 and 3 share no factor.
        const std::string folder = "bundles/" + std::to_string(index % 7) + "/" + std::to_string(index % 3);
        const std::string name = folder + "/asset" + std::to_string(index) + ".jpg";
        // Every fiftieth entry has 300000 bytes and the others stay below 5000: index 1 gives 37
        // bytes, index 136 gives 5032 % 5000 = 32.
        const std::size_t size = index % 50 == 0 ? 300000 : static_cast<std::size_t>(index * 37 % 5000);
        const std::string data =
            index % 2 == 0 ? keel::test::Noise(size, index) : keel::test::Prose(size, index);
        // The content alternates by 2 and the compression by 5, so noise and prose each occur both
        // stored and deflated.
        builder.Add(name, data,
                    index % 5 == 0 ? ZipBuilder::Compression::Store : ZipBuilder::Compression::Deflate);
        expected[name] = data;
        // ReadTree reports folders as well as files, so each ancestor up to "bundles" needs its
        // own line in the expected tree. Repeats just overwrite the same value.
        for (fs::path parent = fs::path(name).parent_path(); !parent.empty(); parent = parent.parent_path()) {
            expected[parent.generic_string()] = "<folder>";
        }
    }
    // No file implies this folder, so it appears in the tree only if its own entry is unpacked.
    builder.AddDirectory("bundles/empty");
    expected["bundles/empty"] = "<folder>";
    return builder.Build();
}

// A one-entry zip archive written byte by byte, for what libzip will not write: an entry whose
// local header leaves its CRC and sizes to a data descriptor, and headers that disagree.
struct RawEntry {
    std::string name = "a.txt";
    std::string data;
    bool deflate = true;
    bool descriptor = false;
    bool utf8Name = true;
};

// Offsets inside a local header: the signature takes 4 bytes and five 2-byte fields follow, which
// puts the CRC at 14 and the two sizes at 18 and 22. RawZip places that header at byte 0, so they
// are also offsets into the whole archive.
constexpr std::size_t kLocalCrc = 14;
constexpr std::size_t kLocalCompressedSize = 18;
constexpr std::size_t kLocalSize = 22;

std::string RawDeflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits make zlib emit a bare deflate stream. A zip entry holds no zlib header
    // or trailing checksum, so a positive value would produce data that does not inflate as an
    // entry.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // With a buffer of deflateBound bytes one Z_FINISH call is enough to end the stream; the
    // surplus is cut off afterwards by total_out.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Appends the low `width` bytes of the value, lowest first, as zip requires: 0x0314 in two bytes
// becomes 14 03.
void Put(Bytes& bytes, std::uint64_t value, int width) {
    for (int index = 0; index < width; ++index) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
}

// Overwrites four bytes in place, lowest first. The checked access throws if the field would lie
// beyond the archive, so a wrong offset cannot go unnoticed.
void PutAt(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int index = 0; index < 4; ++index) {
        bytes.at(at + static_cast<std::size_t>(index)) = static_cast<std::uint8_t>(value >> (8 * index));
    }
}

Bytes RawZip(const RawEntry& entry) {
    const std::string stored = entry.deflate ? RawDeflate(entry.data) : entry.data;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
    // Bit 3 announces a data descriptor and bit 11 a UTF-8 name. Both headers receive the same
    // flags.
    const std::uint16_t flags = (entry.descriptor ? 0x0008 : 0) | (entry.utf8Name ? 0x0800 : 0);
    const std::uint16_t method = entry.deflate ? 8 : 0;
    // Writes the run of fields that the local and central headers share. The central one has an
    // extra leading version field, which is why its CRC and sizes lie two bytes further in, at 16,
    // 20 and 24.
    const auto header = [&](Bytes& out, bool local) {
        Put(out, local ? 20 : 0x0314, 2);  // version made by (unix) / needed
        if (!local) {
            Put(out, 20, 2);
        }
        Put(out, flags, 2);
        Put(out, method, 2);
        Put(out, 0x0000, 2);  // time
        Put(out, 0x5821, 2);  // date
        // Only the local header is left with zeros; the central header carries the real CRC and
        // sizes even when a descriptor follows the data.
        const bool deferred = local && entry.descriptor;
        Put(out, deferred ? 0 : crc, 4);
        Put(out, deferred ? 0 : stored.size(), 4);
        Put(out, deferred ? 0 : entry.data.size(), 4);
        Put(out, entry.name.size(), 2);
        Put(out, 0, 2);  // extra
    };
    Bytes bytes;
    Put(bytes, 0x04034b50, 4);
    header(bytes, true);
    bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    if (entry.descriptor) {
        Put(bytes, 0x08074b50, 4);
        Put(bytes, crc, 4);
        Put(bytes, stored.size(), 4);
        Put(bytes, entry.data.size(), 4);
    }
    const std::size_t directory = bytes.size();
    Put(bytes, 0x02014b50, 4);
    header(bytes, false);
    Put(bytes, 0, 2);  // comment
    Put(bytes, 0, 2);  // disk
    Put(bytes, 0, 2);  // internal attributes
    // The upper 16 bits hold the unix mode, here a regular file with permissions 644. Readers
    // interpret them so because the version field above names unix as the maker.
    Put(bytes, 0100644u << 16, 4);
    Put(bytes, 0, 4);  // local header offset
    bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
    const std::size_t directorySize = bytes.size() - directory;
    Put(bytes, 0x06054b50, 4);
    // Two 2-byte disk numbers written at once, both zero. The two ones after them count the
    // entries on this disk and in the whole archive.
    Put(bytes, 0, 4);
    Put(bytes, 1, 2);
    Put(bytes, 1, 2);
    Put(bytes, directorySize, 4);
    Put(bytes, directory, 4);
    Put(bytes, 0, 2);
    return bytes;
}

// Where the central header of the one entry of `bytes` keeps a field (16: CRC, 20: compressed
// size, 24: size).
std::size_t CentralField(const Bytes& bytes, std::size_t field) {
    const std::uint8_t signature[] = {0x50, 0x4b, 0x01, 0x02};
    // If the signature is absent the search yields the end of the bytes, and PutAt then throws on
    // the resulting offset.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
    return static_cast<std::size_t>(at - bytes.begin()) + field;
}

// Changes a field in both headers alike, so the false value reaches the check on the data instead
// of being stopped as a disagreement between headers. The archive is taken by value, which leaves
// the caller's copy intact for the next case.
Bytes WithBoth(Bytes bytes, std::size_t localField, std::size_t centralField, std::uint32_t value) {
    PutAt(bytes, CentralField(bytes, centralField), value);
    PutAt(bytes, localField, value);
    return bytes;
}

engine::Outcome<> UnpackInto(const Bytes& bytes, const fs::path& folder, int threads = 2) {
    const engine::Outcome<ZipArchive> archive = ZipArchive::Open(bytes);
    if (!archive.IsSuccess()) {
        // The prefix separates a failure to open from one while unpacking; the expected errors
        // below carry no such prefix, so an archive refused on opening fails those tests.
        return engine::Failure{"open: " + archive.GetError()};
    }
    std::atomic<std::int32_t> progress{0};
    return archive.GetValue().UnpackAll(folder, progress, ExistingFiles::Replace, threads);
}

TEST(ZipArchiveTest, UnpacksEveryWayAnEntryCanBeStored) {
    const std::string text = keel::test::Prose(70000, 5);
    std::string large;  // beyond one whole-buffer inflate (ZipEntryInflater::kWholeBufferBytes)
    // Each round appends the same 64 KiB piece and then the current length in digits, so no two
    // rounds are identical. It stops once 9 MiB is reached.
    for (const std::string piece = keel::test::Prose(64 << 10, 6); large.size() < (9 << 20);) {
        large += piece + std::to_string(large.size());
    }
    const std::string bzipped = keel::test::Noise(3000, 7);
    // The second argument asks whether libzip can compress with bzip2, since the test has to write
    // such an entry before reading it. Builds of libzip without bzip2 skip the case.
    const bool haveBzip2 = zip_compression_method_supported(ZIP_CM_BZIP2, 1) != 0;
    struct Case {
        const char* label;
        Bytes bytes;
        std::string name;
        std::string data;
    };
    std::vector<Case> cases = {
        {"stored", RawZip({.data = text, .deflate = false}), "a.txt", text},
        {"deflated", RawZip({.data = text}), "a.txt", text},
        {"stored, empty", RawZip({.data = "", .deflate = false}), "a.txt", ""},
        {"deflated, empty", RawZip({.data = ""}), "a.txt", ""},
        {"deflated with a data descriptor", RawZip({.data = text, .descriptor = true}), "a.txt", text},
        {"stored with a data descriptor", RawZip({.data = text, .deflate = false, .descriptor = true}),
         "a.txt", text},
        {"deflated in chunks", ZipBuilder().Add("big.csv", large).Build(), "big.csv", large},
        // libzip reads a name without the UTF-8 flag as CP437; the directory's raw bytes differ,
        // so that entry goes through libzip.
        {"a CP437 name", RawZip({.name = "caf\x82.txt", .data = text, .utf8Name = false}), "caf\xc3\xa9.txt",
         text},
    };
    if (haveBzip2) {  // a method only libzip reads
        cases.push_back({"bzip2, through libzip",
                         ZipBuilder().Add("b.bin", bzipped, ZipBuilder::Compression::Bzip2).Build(), "b.bin",
                         bzipped});
    }
    TempFolder temp;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const fs::path folder = temp.path() / test.label;
        const engine::Outcome<> unpacked = UnpackInto(test.bytes, folder);
        ASSERT_TRUE(unpacked.IsSuccess()) << unpacked.GetError();
        // Comparing the whole tree also catches a stray extra file, not just wrong content.
        EXPECT_EQ(ReadTree(folder), (std::map<std::string, std::string>{{test.name, test.data}}));
    }
}

TEST(ZipArchiveTest, AnEntryThatIsNotWhatItDeclaresFailsAndWritesNothing) {
    const std::string text = keel::test::Prose(5000, 8);
    const Bytes deflated = RawZip({.data = text});
    const Bytes stored = RawZip({.data = text, .deflate = false});
    Bytes brokenData = deflated;
    brokenData.at(30 + 5) ^= 0xFF;  // the first byte of the deflate stream: an invalid block type
    // Bits 1 and 2 of the first byte are the block type. Setting both gives type 3, which deflate
    // reserves, whatever the flip above left there.
    brokenData.at(30 + 5) |= 0x06;
    // The text has 5000 bytes, so declaring 4999 or 5001 misses by one on either side. In the
    // short stored case the compressed size drops to 4999 too, leaving fewer bytes to read than
    // the 5001 declared.
    const struct {
        const char* label;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"CRC mismatch", WithBoth(deflated, kLocalCrc, 16, 0x12345678), "CRC error"},
        {"CRC mismatch, stored", WithBoth(stored, kLocalCrc, 16, 0x12345678), "CRC error"},
        {"CRC mismatch behind a data descriptor",
         [&] {
             Bytes bytes = RawZip({.data = text, .descriptor = true});
             // The local header holds zeros here, so only the central CRC is falsified; the
             // descriptor keeps the true one.
             PutAt(bytes, CentralField(bytes, 16), 0x12345678);
             return bytes;
         }(),
         "CRC error"},
        {"local size unlike the central one",
         [&] {
             Bytes bytes = deflated;
             PutAt(bytes, kLocalSize, 4000);
             return bytes;
         }(),
         "its local header disagrees with the central directory"},
        {"more than declared", WithBoth(deflated, kLocalSize, 24, 4999),
         "holds more than the 4999 bytes it declares"},
        {"fewer than declared", WithBoth(deflated, kLocalSize, 24, 5001),
         "holds 5000 bytes, not the 5001 it declares"},
        {"stored, fewer than declared",
         WithBoth(WithBoth(stored, kLocalSize, 24, 5001), kLocalCompressedSize, 20, 4999),
         "holds 4999 bytes, not the 5001 it declares"},
        {"broken deflate data", brokenData, "broken deflate data"},
    };
    TempFolder temp;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        const fs::path folder = temp.path() / test.label;
        // Made beforehand so that ReadTree has a folder to read even when the unpack creates
        // nothing.
        fs::create_directories(folder);
        EXPECT_EQ(UnpackInto(test.bytes, folder).GetError(), "entry \"a.txt\": " + test.error);
        EXPECT_TRUE(ReadTree(folder).empty());
    }
}

TEST(ZipArchiveTest, ParallelUnpackGivesTheTreeOfASequentialOne) {
    std::map<std::string, std::string> expected;
    const Bytes bytes = ManyEntries(expected);
    const engine::Outcome<ZipArchive> archive = ZipArchive::Open(bytes);
    ASSERT_TRUE(archive.IsSuccess()) << archive.GetError();

    TempFolder temp;
    // Both runs use the same opened archive but separate folders, so neither can pass on files
    // left by the other.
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
    // Overwrites each occurrence, in the local and the central header, and resumes the search
    // behind the name just written. The two names must be equally long, as "data/same.txt" and
    // "data/othr.txt" are with 13 bytes, or the bytes around them would no longer fit the headers.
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
    // Opening accepts the duplicate and counts both entries; the refusal comes from UnpackAll,
    // before the first write.
    ASSERT_EQ(archive.GetValue().EntryCount(), 2);

    TempFolder temp;
    std::atomic<std::int32_t> progress{0};
    EXPECT_EQ(archive.GetValue().UnpackAll(temp.path(), progress, ExistingFiles::Replace, 2).GetError(),
              "entry \"data/same.txt\" refused: its path appears twice");
    EXPECT_TRUE(ReadTree(temp.path()).empty());
}

}  // namespace
