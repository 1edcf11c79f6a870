#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "download/BackgroundDownloadManager.h"
#include "platform/core/DrivenClock.h"
#include "platform/core/Log.h"
#include "platform/host/Application.h"
#include "platform/host/BuiltinResources.h"
#include "platform/host/Settings.h"
#include "platform/scene/World.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

// A writer process killed at random moments never leaves a partial file at a target path: each
// target is complete or absent (temporary files may stay), and a later run completes every file.
//
// The writer is a forked child running the writes in-process. Fork keeps only the calling thread,
// so the parent must not have started the worker pool or the network thread: this test does
// nothing else in its process.
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFiles = 150;
constexpr int kKills = 60;
constexpr std::size_t kWritesInFlight = 8;

std::vector<std::uint8_t> MakeContent(int index) {
    std::vector<std::uint8_t> bytes(512 + static_cast<std::size_t>(index) * 7919 % (96 * 1024));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(index * 131 + i * 7);
    }
    return bytes;
}

// Made once, before the first fork, so the writers and the checks share it.
const std::vector<std::uint8_t>& Content(int index) {
    static const std::vector<std::vector<std::uint8_t>> contents = [] {
        std::vector<std::vector<std::uint8_t>> all;
        for (int i = 0; i < kFiles; ++i) {
            all.push_back(MakeContent(i));
        }
        return all;
    }();
    return contents[static_cast<std::size_t>(index)];
}

// The whole file, or nullopt when there is none.
std::optional<std::vector<std::uint8_t>> ReadFile(const fs::path& file) {
    std::ifstream input(file, std::ios::binary | std::ios::ate);
    if (!input) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(input.tellg()));
    input.seekg(0);
    input.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

fs::path Target(const fs::path& folder, int index) {
    return folder / ("bundles/" + std::to_string(index % 9) + "/b" + std::to_string(index) + ".ab");
}

// The child: a world of its own, then every file written through the manager.
[[noreturn]] void RunWriter(const fs::path& folder) {
    try {
        engine::Log::ClearSinks();
        engine::WorldSetup setup;
        setup.application = std::make_unique<engine::Application>(
            engine::Application::ForTests(engine::RuntimePlatform::Android, folder / "writable",
                                          folder / "package")
                .Config());
        setup.settings = engine::Settings::InMemory();
        setup.clock = std::make_unique<engine::DrivenClock>();
        setup.resources = std::make_unique<engine::BuiltinResources>(folder / "package/resources");
        engine::World world(std::move(setup));
        BackgroundDownloadManager& manager = BackgroundDownloadManager::CreateInstance(world);
        std::vector<engine::Task<void>> writes;
        for (int index = 0; index < kFiles; ++index) {
            writes.push_back(manager.WriteFileAsyncSafe(Content(index), Target(folder, index).string()));
            if (writes.size() == kWritesInFlight || index + 1 == kFiles) {
                for (auto& write : writes) {
                    write.Get();
                }
                writes.clear();
            }
        }
    } catch (const std::exception&) {
        ::_exit(1);
    }
    ::_exit(0);
}

pid_t StartWriter(const fs::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        RunWriter(folder);
    }
    return child;
}

int WaitFor(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

struct Census {
    int complete = 0;
    int temporary = 0;
    std::vector<int> torn;
};

Census Check(const fs::path& folder) {
    Census census;
    census.temporary = static_cast<int>(keel::test::TemporaryFilesBelow(folder).size());
    for (int index = 0; index < kFiles; ++index) {
        const fs::path target = Target(folder, index);
        const std::optional<std::vector<std::uint8_t>> bytes = ReadFile(target);
        if (!bytes) {
            continue;
        }
        if (*bytes == Content(index)) {
            ++census.complete;
        } else {
            census.torn.push_back(index);
        }
    }
    return census;
}

int CountTargets(const fs::path& folder) {
    int count = 0;
    for (int index = 0; index < kFiles; ++index) {
        count += fs::exists(Target(folder, index)) ? 1 : 0;
    }
    return count;
}

// Lets the writer run until `threshold` targets are in place (or it ends), then a little longer,
// so the kill lands anywhere in a write: before the temporary file, inside it, around the rename.
void KillWhenWritten(pid_t child, const fs::path& folder, int threshold, std::chrono::microseconds extra) {
    while (CountTargets(folder) < threshold) {
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            return;  // it finished first
        }
        std::this_thread::sleep_for(100us);
    }
    std::this_thread::sleep_for(extra);
    ::kill(child, SIGKILL);
    WaitFor(child);
}

TEST(WriteFileAsyncSafeCrashTest, AKilledWriterLeavesEveryTargetCompleteOrAbsent) {
    keel::test::TempFolder root;
    Content(0);
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> threshold(0, kFiles - 1);
    std::uniform_int_distribution<std::int64_t> extra(0, 3000);

    int interrupted = 0;
    fs::path lastInterrupted;
    for (int kill = 0; kill < kKills; ++kill) {
        const fs::path folder = root.path() / ("run" + std::to_string(kill));
        KillWhenWritten(StartWriter(folder), folder, threshold(random), std::chrono::microseconds(extra(random)));
        const Census census = Check(folder);
        ASSERT_TRUE(census.torn.empty())
            << "kill " << kill << ": " << census.torn.size() << " torn files, first b" << census.torn.front();
        if (census.complete < kFiles && census.complete + census.temporary > 0) {
            ++interrupted;
            lastInterrupted = folder;
        }
    }
    // The kills must really have come in the middle of the writing.
    ASSERT_GE(interrupted, kKills / 2);

    const int status = WaitFor(StartWriter(lastInterrupted));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Census final = Check(lastInterrupted);
    EXPECT_TRUE(final.torn.empty());
    EXPECT_EQ(final.complete, kFiles);
}

}  // namespace
