#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DownloadFixture.h"
#include "platform/core/Exception.h"
#include "platform/core/UniqueFd.h"

namespace {

namespace fs = std::filesystem;
using keel::test::DownloadFixture;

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

    const fs::path m_file = persistent() / "bundles/ui/a.ab";
};

TEST_F(WriteFileAsyncSafeTest, WritesTheFileCreatingItsFoldersAndLeavesNoTemporaryFile) {
    Write("content", m_file).Get();
    EXPECT_EQ(Read(m_file), "content");
    EXPECT_FALSE(fs::exists(m_file.string() + ".tmp"));
}

TEST_F(WriteFileAsyncSafeTest, AnExistingFileIsNeverReplaced) {
    fs::create_directories(m_file.parent_path());
    std::ofstream(m_file) << "old";
    Write("new and longer", m_file).Get();
    EXPECT_EQ(Read(m_file), "old");
    EXPECT_FALSE(fs::exists(m_file.string() + ".tmp"));
}

TEST_F(WriteFileAsyncSafeTest, ASecondWriterOfThePathJoinsTheFirstAndItsDataIsDropped) {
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
        return std::string(64 * 1024 + writer, static_cast<char>('a' + writer));
    };
    std::vector<std::thread> threads;
    std::vector<int> failures(kThreads, 0);
    for (int writer = 0; writer < kThreads; ++writer) {
        threads.emplace_back([&, writer] {
            std::vector<engine::Task<void>> writes;
            for (int path = 0; path < kPaths; ++path) {
                writes.push_back(
                    Write(content(writer), persistent() / ("many/" + std::to_string(path) + ".ab")));
            }
            for (auto& write : writes) {
                write.Wait();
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
        EXPECT_EQ(written, content(written.front() - 'a')) << path;
    }
}

struct Blocker {
    std::string name;
    // Blocks the temporary file; the returned call lifts the block.
    std::function<std::function<void()>(const fs::path& temporary)> block;
    friend void PrintTo(const Blocker& blocker, std::ostream* out) { *out << blocker.name; }
};

class WriteFileAsyncSafeFailureTest : public WriteFileAsyncSafeTest,
                                      public ::testing::WithParamInterface<Blocker> {};

TEST_P(WriteFileAsyncSafeFailureTest, AFailedWriteEndsWithItsErrorAndTheNextWriteSucceeds) {
    const fs::path temporary = m_file.string() + ".tmp";
    fs::create_directories(m_file.parent_path());
    const std::function<void()> unblock = GetParam().block(temporary);
    EXPECT_THROW(Write("data", m_file).Get(), engine::Exception);
    EXPECT_FALSE(fs::exists(m_file));

    unblock();
    // What a failed write left in the temporary file does not survive the next write.
    std::ofstream(temporary, std::ios::trunc) << "left behind by a failed write, and longer";
    Write("data", m_file).Get();
    EXPECT_EQ(Read(m_file), "data");
}

INSTANTIATE_TEST_SUITE_P(
    Blockers, WriteFileAsyncSafeFailureTest,
    ::testing::Values(Blocker{"FolderInTheWay",
                              [](const fs::path& temporary) {
                                  fs::create_directories(temporary);
                                  return std::function<void()>([temporary] { fs::remove(temporary); });
                              }},
                      Blocker{"AnotherWriterHoldsTheTemporaryFile",
                              [](const fs::path& temporary) {
                                  auto holder = std::make_shared<engine::UniqueFd>(
                                      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                                  ::flock(holder->Get(), LOCK_EX);
                                  return std::function<void()>([holder] { holder->Close(); });
                              }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
