/*
 * Checks the manager's file writing directly, without any download. Each test starts writes
 * through Write, waits for the returned tasks, then reads the target and, in most cases, looks for
 * leftover temporary files. Together they pin down that the first content at a path stays, that
 * writers of one path do not mix their bytes, and that a failed write can be repeated.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DownloadFixture.h"
#include "platform/core/Exception.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::DownloadFixture;
using keel::test::TemporaryFilesBelow;

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string Read(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

class WriteFileAsyncSafeTest : public ::testing::Test, protected DownloadFixture {
protected:
    engine::Task<void> Write(std::string_view text, const fs::path& file) {
        return manager().WriteFileAsyncSafe(Bytes(text), file.string());
    }

    // The fixture creates the persistent folder alone, so bundles/ui does not exist until a write
    // or a test makes it.
    const fs::path m_file = persistent() / "bundles/ui/a.ab";
};

TEST_F(WriteFileAsyncSafeTest, WritesTheFileCreatingItsFoldersAndLeavesNoTemporaryFile) {
    Write("content", m_file).Get();
    EXPECT_EQ(Read(m_file), "content");
    EXPECT_EQ(TemporaryFilesBelow(persistent()), std::vector<fs::path>{});
}

TEST_F(WriteFileAsyncSafeTest, AnExistingFileIsNeverReplaced) {
    fs::create_directories(m_file.parent_path());
    std::ofstream(m_file) << "old";
    // Get would throw the write's error, so keeping the old file counts as success, not failure.
    Write("new and longer", m_file).Get();
    EXPECT_EQ(Read(m_file), "old");
    EXPECT_EQ(TemporaryFilesBelow(persistent()), std::vector<fs::path>{});
}

TEST_F(WriteFileAsyncSafeTest, ASecondWriterOfThePathJoinsTheFirstAndItsDataIsDropped) {
    // Eight MiB make it likely that the first write is still running when the second arrives.
    const std::string first(8 << 20, 'f');
    engine::Task<void> one = Write(first, m_file);
    engine::Task<void> two = Write("second", m_file);
    two.Get();
    one.Get();
    EXPECT_EQ(Read(m_file), first);
}

// Many threads write the same paths at once, each with its own content: every file is one
// writer's content, whole.
TEST_F(WriteFileAsyncSafeTest, ConcurrentWritersOfTheSamePathsNeverMixTheirBytes) {
    constexpr int kThreads = 8;
    constexpr int kPaths = 40;
    const auto content = [](int writer) {
        // Both length and letter depend on the writer: writer 0 has 65536 times 'a', writer 7 has
        // 65543 times 'h'. Mixed or cut content therefore matches no writer.
        return std::string(64 * 1024 + writer, static_cast<char>('a' + writer));
    };
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int writer = 0; writer < kThreads; ++writer) {
        // The writer number is captured by value because the loop changes it while threads run.
        threads.emplace_back([&, writer] {
            std::vector<engine::Task<void>> writes;
            for (int path = 0; path < kPaths; ++path) {
                writes.push_back(
                    Write(content(writer), persistent() / ("many/" + std::to_string(path) + ".ab")));
            }
            for (auto& write : writes) {
                write.Wait();
                // Each thread touches only its own element, so no lock is needed. Errors are
                // counted here because an exception leaving a thread's function would end the
                // process.
                failures[writer] += write.Exception() != nullptr ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    for (int path = 0; path < kPaths; ++path) {
        const std::string written = Read(persistent() / ("many/" + std::to_string(path) + ".ab"));
        ASSERT_FALSE(written.empty()) << path;
        // The first byte tells whose content to expect: 'c' means writer 2, so 65538 times 'c'.
        EXPECT_EQ(written, content(written.front() - 'a')) << path;
    }
}

// A write that cannot be made ends with its error and leaves nothing behind, not even its
// temporary file; once the cause is gone, the next write of the path succeeds.
TEST_F(WriteFileAsyncSafeTest, AFailedWriteEndsWithItsErrorLeavesNothingAndTheNextWriteSucceeds) {
    const fs::path blocker = m_file.parent_path();
    fs::create_directories(blocker.parent_path());
    // Puts a regular file named "ui" where the target's folder must be, so that folder cannot be
    // created.
    std::ofstream(blocker) << "a file where the folder must go";
    EXPECT_THROW(Write("data", m_file).Get(), engine::Exception);
    EXPECT_FALSE(fs::exists(m_file));
    EXPECT_EQ(TemporaryFilesBelow(persistent()), std::vector<fs::path>{});

    fs::remove(blocker);
    Write("data", m_file).Get();
    EXPECT_EQ(Read(m_file), "data");
}

}  // namespace
