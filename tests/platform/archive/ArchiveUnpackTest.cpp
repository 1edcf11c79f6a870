// What an unpack-all guarantees for every archive format keel unpacks: full paths, progress,
// replacing or keeping existing files, safe entry paths, and truthful failures that change nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/archive/SevenZipArchive.h"
#include "platform/archive/ZipArchive.h"
#include "platform/core/Task.h"
#include "support/ArchiveTestData.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using engine::ExistingFiles;
using keel::test::File;
using keel::test::Folder;
using keel::test::Noise;
using keel::test::Prose;
using keel::test::ReadTree;
using keel::test::Symlink;
using keel::test::TempFolder;
using keel::test::TestEntry;
using keel::test::WriteText;
using Tree = std::map<std::string, std::string>;
using Bytes = std::vector<std::uint8_t>;

// One archive format as the tests drive it: open and unpack in one call, so a failure of either
// is an answer.
struct Format {
    const char* name;
    // Takes the entries in order; the damage functions rely on this, as the zip one aims at the
    // first entry added.
    std::function<Bytes(const std::vector<TestEntry>&)> build;
    // The atomic is the progress cell: the unpack writes it and another thread may read it
    // meanwhile.
    std::function<engine::Outcome<>(const Bytes&, const fs::path&, std::atomic<std::int32_t>&, ExistingFiles)>
        unpack;
    // A failure when the archive does not open.
    std::function<engine::Outcome<std::int32_t>(const Bytes&)> count;
    // Damages the compressed data of the archive's files, leaving its listing readable.
    std::function<void(Bytes&)> damageData;
};

// Adapts an archive class to the signature of Format::unpack, so the tests run unchanged on each
// format.
template <class Archive>
engine::Outcome<> Unpack(const Bytes& bytes, const fs::path& folder, std::atomic<std::int32_t>& progress,
                         ExistingFiles existing) {
    const engine::Outcome<Archive> archive = Archive::Open(bytes);
    if (!archive.IsSuccess()) {
        // The prefix keeps a failed open apart from a failed entry: tests that expect an error
        // starting with "entry" cannot pass because the archive did not open.
        return engine::Failure{"open: " + archive.GetError()};
    }
    return archive.GetValue().UnpackAll(folder, progress, existing);
}

// Opens the archive and stops there, writing nothing to disk. Folder entries count too, so
// Resources() gives 7: five files and two folders.
template <class Archive>
engine::Outcome<std::int32_t> Count(const Bytes& bytes) {
    const engine::Outcome<Archive> archive = Archive::Open(bytes);
    if (!archive.IsSuccess()) {
        return engine::Failure{archive.GetError()};
    }
    return archive.GetValue().EntryCount();
}

// A byte in the middle of the compressed data of the first entry, found through its local header.
void FlipInsideZipData(Bytes& bytes) {
    // Reads a little-endian number of up to 4 bytes, starting from its highest byte: 50 4b 03 04
    // becomes 0x04034b50. An offset beyond the archive makes at() throw rather than read outside
    // the buffer.
    const auto le = [&bytes](std::size_t at, int width) {
        std::uint32_t value = 0;
        for (int index = width - 1; index >= 0; --index) {
            value = value << 8 | bytes.at(at + static_cast<std::size_t>(index));
        }
        return value;
    };
    ASSERT_EQ(le(0, 4), 0x04034b50u);
    // The local header has 30 fixed bytes, then the name and the extra field, whose lengths stand
    // at offsets 26 and 28. For "damaged.bin" with no extra field the data starts at 30 + 11 + 0 =
    // 41.
    const std::size_t data = 30 + le(26, 2) + le(28, 2);
    // Offset 18 holds the compressed size, so the builder must record it in the local header; a
    // zero there would move the flip to the first data byte. XOR with a nonzero mask is certain to
    // change the byte.
    bytes.at(data + le(18, 4) / 2) ^= 0x55;
}

// The packed streams lie between the 32-byte start header and the offset it records.
void FlipInsideSevenZipData(Bytes& bytes) {
    ASSERT_GT(bytes.size(), 32u);
    std::uint64_t nextHeaderOffset = 0;
    // The offset is a 64-bit little-endian field at byte 12, copied with memcpy because that
    // position need not be aligned. The copy takes the bytes as they are, so it relies on a
    // little-endian host.
    std::memcpy(&nextHeaderOffset, bytes.data() + 12, sizeof nextHeaderOffset);
    ASSERT_LT(32 + nextHeaderOffset, bytes.size());
    // The recorded offset counts from the end of the start header. With an offset of 1000 the
    // listing begins at byte 1032 and byte 532 is flipped, which leaves the listing intact.
    bytes[32 + nextHeaderOffset / 2] ^= 0x55;
}

// Both suites draw their parameters from this table, so a further row is tested for unpacking and
// for disk faults alike.
const Format kFormats[] = {
    {"Zip", keel::test::BuildZip, Unpack<engine::ZipArchive>, Count<engine::ZipArchive>, FlipInsideZipData},
    {"SevenZip", keel::test::BuildSevenZip, Unpack<engine::SevenZipArchive>, Count<engine::SevenZipArchive>,
     FlipInsideSevenZipData},
};

// A disk that fills up during the unpack, in the two ways a test can bring about.
enum class DiskFault { FullFilesystem, FileSizeLimit };

// GoogleTest finds this overload by argument type. Besides failure messages it supplies half of
// the test names of the disk fault suite, so its output must stay alphanumeric and unique per
// format.
void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

void PrintTo(DiskFault fault, std::ostream* out) {
    *out << (fault == DiskFault::FullFilesystem ? "FullFilesystem" : "FileSizeLimit");
}

std::string FormatName(const testing::TestParamInfo<Format>& info) {
    return info.param.name;
}

class ArchiveUnpackTest : public testing::TestWithParam<Format> {
protected:
    const Format& format() const { return GetParam(); }
    fs::path Output() const { return m_Temp.path() / "out"; }

    engine::Outcome<> UnpackInto(const Bytes& bytes, const fs::path& folder,
                                 ExistingFiles existing = ExistingFiles::Replace) {
        return format().unpack(bytes, folder, m_Progress, existing);
    }

    TempFolder m_Temp;
    // Shared by the unpacks of one test. GoogleTest builds a new fixture for each test, so it
    // starts at 0 there.
    std::atomic<std::int32_t> m_Progress{0};
};

// A mix of awkward entries: an empty file, names outside ASCII, folders that hold no file, and
// files whose parent folders have no entry of their own and must be created on the way.
std::vector<TestEntry> Resources() {
    return {
        File("versionconfig.json", "{\"resVersion\": 12}"),
        File("android/ui/main.jpg", Noise(70000, 1)),
        File("android/ui/empty.bytes", ""),
        File("codeconfig/config/t_tableBean.txt", Prose(50000, 2)),
        File("资源/配置.json", "{\"配置\": 1}"),
        Folder("android/cache/"),
        Folder("空的/"),
    };
}

TEST_P(ArchiveUnpackTest, WritesEveryEntryUnderItsFullPathWhileProgressCountsEntries) {
    const std::vector<TestEntry> entries = Resources();
    const Bytes bytes = format().build(entries);
    const engine::Outcome<std::int32_t> count = format().count(bytes);
    ASSERT_TRUE(count.IsSuccess()) << count.GetError();
    ASSERT_EQ(count.GetValue(), static_cast<std::int32_t>(entries.size()));

    // As the update runs it: on a worker, with the main thread sampling the cell meanwhile.
    engine::Task<engine::Outcome<>> unpack = engine::Task<engine::Outcome<>>::Run(
        [&] { return format().unpack(bytes, Output(), m_Progress, ExistingFiles::Replace); });
    std::vector<std::int32_t> samples;
    while (!unpack.IsDone()) {
        // Relaxed order is enough: one thread's successive reads of one atomic cannot go back to
        // an older value, so an unsorted sample would mean that the worker lowered the count.
        samples.push_back(m_Progress.load(std::memory_order_relaxed));
    }
    EXPECT_TRUE(unpack.Get().IsSuccess()) << unpack.Get().GetError();
    EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end()));
    // The list is empty when the unpack finishes before the first look at it. As the samples are
    // sorted, checking the last one bounds them all.
    EXPECT_TRUE(samples.empty() || samples.back() <= static_cast<std::int32_t>(entries.size()));
    EXPECT_EQ(m_Progress.load(), static_cast<std::int32_t>(entries.size()));
    EXPECT_EQ(ReadTree(Output()), keel::test::ExpectedTree(entries));
}

struct ExistingCase {
    ExistingFiles existing;
    const char* label;
    const char* expected;
};

TEST_P(ArchiveUnpackTest, ReplacesOrKeepsExistingFilesAsAsked) {
    for (const ExistingCase& existingCase : {ExistingCase{ExistingFiles::Replace, "replace", "new"},
                                             ExistingCase{ExistingFiles::Keep, "keep", "old"}}) {
        SCOPED_TRACE(existingCase.label);
        const fs::path folder = m_Temp.path() / existingCase.label;
        fs::create_directories(folder / "sub");
        WriteText(folder / "sub/a.txt", "old");
        // The folder entry comes after the files inside it and names a folder already on disk;
        // neither may fail the unpack.
        const Bytes bytes =
            format().build({File("sub/a.txt", "new"), File("sub/b.txt", "b"), Folder("sub/")});

        const engine::Outcome<> unpacked = UnpackInto(bytes, folder, existingCase.existing);
        EXPECT_TRUE(unpacked.IsSuccess()) << unpacked.GetError();
        // The cell still holds 3 from the first round when the second begins, so this also
        // requires an unpack to restart the count instead of adding to it. A kept file counts as
        // an entry done.
        EXPECT_EQ(m_Progress.load(), 3);
        EXPECT_EQ(ReadTree(folder),
                  (Tree{{"sub", "<folder>"}, {"sub/a.txt", existingCase.expected}, {"sub/b.txt", "b"}}));
    }
}

TEST_P(ArchiveUnpackTest, OpenRefusesWhatIsNotAnArchive) {
    const Bytes archive = format().build(Resources());
    const std::string noise = Noise(4096, 5);
    const Bytes garbage(noise.begin(), noise.end());
    for (const auto& [label, bytes] : std::vector<std::pair<const char*, Bytes>>{
             {"empty", {}},
             {"garbage", garbage},
             {"truncated", Bytes(archive.begin(), archive.begin() + archive.size() / 2)}}) {
        SCOPED_TRACE(label);
        const engine::Outcome<std::int32_t> count = format().count(bytes);
        EXPECT_FALSE(count.IsSuccess());
        EXPECT_FALSE(count.GetError().empty());
    }
}

TEST_P(ArchiveUnpackTest, DamagedDataFailsNamingTheEntryAndChangesNothing) {
    fs::create_directories(Output());
    WriteText(Output() / "keep.txt", "old");
    // The damaged entry comes first and the intact "keep.txt" would replace an existing file, so
    // the old text surviving shows that good entries are not placed when another one fails.
    Bytes bytes = format().build({File("damaged.bin", Noise(200000, 4)), File("keep.txt", "new"),
                                  File("sub/small.txt", Prose(300, 3))});
    format().damageData(bytes);

    const engine::Outcome<> unpacked = UnpackInto(bytes, Output());
    ASSERT_FALSE(unpacked.IsSuccess());
    EXPECT_TRUE(unpacked.GetError().starts_with("entry \"")) << unpacked.GetError();
    // No partial file, no temporary file, no folder made for the archive.
    EXPECT_EQ(ReadTree(Output()), (Tree{{"keep.txt", "old"}}));
}

TEST_P(ArchiveUnpackTest, AFolderWhereTheArchiveHasAFileFailsBeforeAnyFileIsPlaced) {
    fs::create_directories(Output() / "b.txt");
    // "a.txt" precedes the blocked entry and "c.txt" follows it. An unpack that placed files one
    // by one would leave "a.txt" behind, which the tree check below would show.
    const Bytes bytes = format().build({File("a.txt", "a"), File("b.txt", "b"), File("c.txt", "c")});

    EXPECT_EQ(UnpackInto(bytes, Output()).GetError(), "entry \"b.txt\": a folder is in the way");
    EXPECT_EQ(ReadTree(Output()), (Tree{{"b.txt", "<folder>"}}));
}

// Runs each format against each fault. Both faults reach beyond the test's own folder, a mount and
// a process-wide limit, so the fixture records which one it set up and undoes it.
class ArchiveDiskFaultTest : public testing::TestWithParam<std::tuple<Format, DiskFault>> {
protected:
    // Runs before the members are destroyed, so the mount is gone from the folder by the time
    // m_Temp is cleaned up. It also runs after a skip or a failed assertion.
    void TearDown() override {
        if (m_Mounted) {
            ::umount2(m_Disk.c_str(), MNT_DETACH);
        }
        // The limit and the signal handler belong to the whole process; left in place, they would
        // make large writes fail in later tests.
        if (m_Limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_PreviousLimit);
            ::signal(SIGXFSZ, m_PreviousHandler);
        }
    }

    // A 1 MiB filesystem of its own, where root may mount one.
    bool MountSmallDisk() {
        m_Disk = m_Temp.path() / "disk";
        fs::create_directories(m_Disk);
        m_Mounted = ::mount("tmpfs", m_Disk.c_str(), "tmpfs", 0, "size=1m") == 0;
        return m_Mounted;
    }

    // Files may grow to 1 MiB; a larger write fails with EFBIG instead of raising SIGXFSZ.
    void LimitFileSize() {
        m_Disk = m_Temp.path() / "disk";
        fs::create_directories(m_Disk);
        ::getrlimit(RLIMIT_FSIZE, &m_PreviousLimit);
        m_PreviousHandler = ::signal(SIGXFSZ, SIG_IGN);
        // Starting from the previous limit keeps the hard limit as it was. Lowering that too would
        // stop an unprivileged process from raising the soft limit again in TearDown.
        rlimit limit = m_PreviousLimit;
        limit.rlim_cur = 1 << 20;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
        m_Limited = true;
    }

    TempFolder m_Temp;
    fs::path m_Disk;
    bool m_Mounted = false;
    bool m_Limited = false;
    rlimit m_PreviousLimit{};
    sighandler_t m_PreviousHandler = SIG_DFL;
};

TEST_P(ArchiveDiskFaultTest, FailedWriteFailsTheUnpackNamingTheEntry) {
    const auto& [format, fault] = GetParam();
    // The big file is 2 MiB of noise, twice what either fault allows, while the small one has 5
    // bytes and stays far below the file size limit.
    const Bytes bytes = format.build({File("small.txt", "small"), File("big.bin", Noise(2 << 20, 6))});
    if (fault == DiskFault::FullFilesystem) {
        // Mounting needs privileges that an ordinary test run may lack, so a refusal skips the
        // case rather than failing it.
        if (!MountSmallDisk()) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
    } else {
        LimitFileSize();
    }

    std::atomic<std::int32_t> progress{0};
    const engine::Outcome<> unpacked = format.unpack(bytes, m_Disk / "out", progress, ExistingFiles::Replace);
    ASSERT_FALSE(unpacked.IsSuccess());
    const std::string& failure = unpacked.GetError();
    // Only the big file passes the size limit; entries written side by side may each be the one
    // that finds the disk full.
    const bool eitherEntry =
        fault == DiskFault::FullFilesystem && failure.starts_with("entry \"small.txt\": write: ");
    EXPECT_TRUE(eitherEntry || failure.starts_with("entry \"big.bin\": write: ")) << failure;
    // Even if "small.txt" was written in full before the failure, it must not be left in the
    // output.
    EXPECT_TRUE(ReadTree(m_Disk / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveDiskFaultTest,
                         testing::Combine(testing::ValuesIn(kFormats),
                                          testing::Values(DiskFault::FullFilesystem,
                                                          DiskFault::FileSizeLimit)),
                         [](const testing::TestParamInfo<std::tuple<Format, DiskFault>>& info) {
                             // Joins the two printed values into names such as ZipFullFilesystem
                             // and SevenZipFileSizeLimit.
                             return testing::PrintToString(std::get<0>(info.param)) +
                                    testing::PrintToString(std::get<1>(info.param));
                         });

TEST_P(ArchiveUnpackTest, TwoArchivesUnpackAtOnceOnTwoThreads) {
    std::vector<TestEntry> first, second;
    for (int index = 0; index < 40; ++index) {
        // The index is passed as the seed and the two archives use different folders and kinds of
        // content, so data mixed up between the threads would show in the trees.
        first.push_back(File("first/" + std::to_string(index) + ".bytes", Noise(60000, index)));
        second.push_back(File("second/" + std::to_string(index) + ".txt", Prose(60000, index)));
    }
    const Bytes firstBytes = format().build(first);
    const Bytes secondBytes = format().build(second);

    // Holds both threads until the second one arrives, so that the unpacks overlap instead of one
    // ending while the other thread is still starting.
    std::latch start(2);
    // Starting as failures, the results cannot pass for success unless an unpack has assigned
    // them.
    engine::Outcome<> firstResult = engine::Failure{"not run"}, secondResult = engine::Failure{"not run"};
    std::atomic<std::int32_t> firstProgress{0}, secondProgress{0};
    std::thread other([&] {
        start.arrive_and_wait();
        secondResult =
            format().unpack(secondBytes, m_Temp.path() / "b", secondProgress, ExistingFiles::Replace);
    });
    start.arrive_and_wait();
    firstResult = format().unpack(firstBytes, m_Temp.path() / "a", firstProgress, ExistingFiles::Replace);
    // The join must come before the checks: it makes the other thread's write to secondResult
    // visible here and ends its use of the captured locals.
    other.join();

    EXPECT_TRUE(firstResult.IsSuccess()) << firstResult.GetError();
    EXPECT_TRUE(secondResult.IsSuccess()) << secondResult.GetError();
    EXPECT_EQ(ReadTree(m_Temp.path() / "a"), keel::test::ExpectedTree(first));
    EXPECT_EQ(ReadTree(m_Temp.path() / "b"), keel::test::ExpectedTree(second));
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveUnpackTest, testing::ValuesIn(kFormats), FormatName);

}  // namespace
