// The unpack job as the update and the background download use it: owned by the main thread,
// dropped whenever its owner goes away, and refused up front when the disk cannot hold it.

#include "platform/archive/ArchiveUnpackJob.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/TaskPool.h"
#include "platform/files/FreeSpace.h"
#include "support/ArchiveTestData.h"
#include "support/SevenZipBuilder.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

namespace {

namespace fs = std::filesystem;
using engine::ExistingFiles;
using engine::FreeSpace;
using keel::test::ReadTree;
using keel::test::TempFolder;
using Bytes = std::vector<std::uint8_t>;
using Format = ArchiveUnpackJob::Format;

struct JobCase {
    const char* name;
    Format format;
    // An archive whose unpack takes long enough to be caught in the middle.
    std::function<Bytes()> large;
    std::function<Bytes()> small;
};

constexpr std::uint64_t kSmallBytes = 3 * 1000;

Bytes LargeZip() {
    keel::test::ZipBuilder builder(keel::test::ZipBuilder::Compression::Store);
    for (int index = 0; index < 48; ++index) {
        builder.Add("big/" + std::to_string(index) + ".bin", keel::test::Noise(1 << 20, index));
    }
    return builder.Build();
}

// LZMA makes short work of repeated bytes, so the archive is quick to build but not to write.
Bytes LargeSevenZip() {
    keel::test::SevenZipBuilder builder;
    for (int index = 0; index < 400; ++index) {
        builder.Add("big/" + std::to_string(index) + ".bin",
                    std::string(1 << 16, static_cast<char>('a' + index % 26)));
    }
    return builder.Build();
}

template <class Builder>
Bytes Small() {
    return Builder()
        .Add("a.txt", std::string(1000, 'a'))
        .Add("b/b.txt", std::string(1000, 'b'))
        .Add("b/c.txt", std::string(1000, 'c'))
        .Build();
}

const JobCase kJobCases[] = {
    {"Zip", Format::Zip, LargeZip, Small<keel::test::ZipBuilder>},
    {"SevenZip", Format::SevenZip, LargeSevenZip, Small<keel::test::SevenZipBuilder>},
};

class ArchiveUnpackJobTest : public testing::TestWithParam<JobCase> {
protected:
    fs::path Output() const { return m_Temp.path() / "out"; }

    std::shared_ptr<ArchiveUnpackJob> Start(Bytes bytes) const {
        return ArchiveUnpackJob::Start(std::move(bytes), GetParam().format, Output(), ExistingFiles::Replace);
    }

    TempFolder m_Temp;
};

// The worker used the job's own bytes and progress cell: dropped while it ran, the job must stop
// it, and the stopped unpack must leave no file behind.
TEST_P(ArchiveUnpackJobTest, ADroppedJobStopsItsWorkerPromptlyAndChangesNothing) {
    fs::create_directories(Output());
    std::shared_ptr<ArchiveUnpackJob> job = Start(GetParam().large());
    ASSERT_GT(job->Total(), 0) << job->Result().GetError();
    while (job->Done() == 0 && !job->IsDone()) {
        std::this_thread::yield();
    }
    ASSERT_FALSE(job->IsDone()) << "the unpack ended before it could be dropped";

    job.reset();
    engine::TaskPool::Instance().WaitAll();

    // A finished unpack would have placed every file: none is there, so the worker stopped early.
    EXPECT_TRUE(ReadTree(Output()).empty());
}

TEST_P(ArchiveUnpackJobTest, TooLittleFreeSpaceFailsAtOnceAndWritesNothing) {
    const FreeSpace::ScopedQuery tight([](const fs::path&) -> engine::Outcome<std::uint64_t> {
        return kSmallBytes + FreeSpace::kMarginBytes - 1;
    });
    const std::shared_ptr<ArchiveUnpackJob> job = Start(GetParam().small());

    ASSERT_TRUE(job->IsDone());
    EXPECT_EQ(job->MissingBytes(), 1u);
    EXPECT_TRUE(job->Result().GetError().starts_with("not enough free space below " + Output().string()))
        << job->Result().GetError();
    EXPECT_FALSE(fs::exists(Output()));
}

TEST_P(ArchiveUnpackJobTest, JustEnoughFreeSpaceUnpacks) {
    const FreeSpace::ScopedQuery exact([](const fs::path&) -> engine::Outcome<std::uint64_t> {
        return kSmallBytes + FreeSpace::kMarginBytes;
    });
    const std::shared_ptr<ArchiveUnpackJob> job = Start(GetParam().small());
    engine::TaskPool::Instance().WaitAll();

    ASSERT_TRUE(job->IsDone());
    EXPECT_TRUE(job->Result().IsSuccess()) << job->Result().GetError();
    EXPECT_EQ(job->MissingBytes(), 0u);
    EXPECT_EQ(ReadTree(Output()).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchiveUnpackJobTest, testing::ValuesIn(kJobCases),
                         [](const testing::TestParamInfo<JobCase>& info) {
                             return std::string(info.param.name);
                         });

// What the child of RunOnSmallDisk reports through its exit status.
enum ChildResult {
    kPassed = 0,
    kNoNamespace = 77,
    kFreeSpaceWrong = 1,
    kSmallArchiveRefused = 2,
    kBombNotRefused = 3,
    kBombWroteSomething = 4,
};

bool WriteProcFile(const char* file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    return static_cast<bool>(out.flush());
}

// A user and mount namespace of its own lets an unprivileged process mount a tmpfs.
bool MountTmpfs(const fs::path& folder, const char* options) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
}

// 4 x 8 MiB of zeros: a few tens of kilobytes of archive that would not fit a 24 MiB disk.
Bytes ZipBomb() {
    keel::test::ZipBuilder builder;
    for (int index = 0; index < 4; ++index) {
        builder.Add("zeros" + std::to_string(index) + ".bin", std::string(std::size_t{8} << 20, '\0'));
    }
    return builder.Build();
}

TEST(ArchiveUnpackJobDiskTest, AnArchiveBombIsRefusedOnARealSmallFilesystem) {
    TempFolder temp;
    const fs::path disk = temp.path() / "disk";
    fs::create_directories(disk);
    Bytes bomb = ZipBomb();
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);

    // In a child, so the namespace and the mount go with it. A refused job starts no worker, so
    // the child runs no thread.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!MountTmpfs(disk, "size=24m")) {
            ::_exit(kNoNamespace);
        }
        const engine::Outcome<std::uint64_t> available = FreeSpace::Available(disk / "out/android");
        if (!available.IsSuccess() || available.GetValue() > (std::uint64_t{24} << 20)) {
            ::_exit(kFreeSpaceWrong);
        }
        if (FreeSpace::Shortfall(disk / "out", std::uint64_t{1} << 20) != 0) {
            ::_exit(kSmallArchiveRefused);
        }
        const auto job =
            ArchiveUnpackJob::Start(std::move(bomb), Format::Zip, disk / "out", ExistingFiles::Replace);
        if (!job->IsDone() || job->MissingBytes() == 0) {
            ::_exit(kBombNotRefused);
        }
        ::_exit(fs::exists(disk / "out") ? kBombWroteSomething : kPassed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "no user namespace with a tmpfs mount here";
    }
    EXPECT_EQ(WEXITSTATUS(status), kPassed);
}

}  // namespace
