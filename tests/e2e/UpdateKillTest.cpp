// The whole update killed with SIGKILL at random moments: the real player on a package of
// application 1.0.0 shipping resources 10, updating from the loopback CDN to 12 through two patches.
// It is killed while it unpacks the shipped pack.zip on its first start, while it downloads a patch
// and while it unpacks one; every time, one more start must bring the installed resources to exactly
// those of version 12 and leave no temporary file and no partial download behind. A download killed
// halfway is resumed by that start from the bytes it had written.
//
// The moments come from a seed (KEEL_KILL_SEED, or a fixed one): an unpack is stopped at its K-th
// file change, K a place drawn within the changes an uninterrupted start makes, and a download
// after B bytes of the patch. A failure names the seed and the draw; how far the player gets past
// the K-th change before the kill reaches it depends on the machine, so a kill is counted for its
// phase only if the phase was still running when it landed.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Md5Digest.h"
#include "platform/core/UniqueFd.h"
#include "platform/net/PartialFile.h"
#include "support/ChildProcess.h"
#include "support/FolderEvents.h"
#include "support/KeelPrograms.h"
#include "support/LoopbackCdn.h"
#include "support/PublishedVersions.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ChildProcess;
using keel::test::FolderEvents;
using keel::test::PublishedVersions;
using keel::test::ReadFile;
using keel::test::WriteFile;
// Relative path to the MD5 of the file's bytes.
using Digests = std::map<std::string, std::string>;

constexpr std::uint64_t kDefaultSeed = 20261224;
constexpr int kKillsPerPhase = 10;
constexpr auto kPhaseTimeout = std::chrono::seconds(30);

std::uint64_t Seed() {
    const char* text = std::getenv("KEEL_KILL_SEED");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : kDefaultSeed;
}

bool IsKeelTemporary(const fs::path& file) {
    const std::string name = file.filename().string();
    return name.starts_with(".keel-") && name.ends_with(".tmp");
}

// The files below `folder`, temporaries of keel's naming left out (they are looked for apart).
Digests DigestsOf(const fs::path& folder) {
    Digests digests;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !IsKeelTemporary(entry.path())) {
            digests[fs::relative(entry.path(), folder).string()] =
                engine::Md5Digest::ToHex(engine::Md5Digest::OfFile(entry.path()));
        }
    }
    return digests;
}

std::vector<std::string> KeelTemporaries(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (IsKeelTemporary(entry.path())) {
            found.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    return found;
}

// The size of the partial download directly in `folder`; 0 when there is none.
std::uint64_t PartialBytes(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (engine::PartialFile::IsPartial(entry.path().filename().string())) {
            return fs::file_size(entry.path(), error);
        }
    }
    return 0;
}

// Waits until a partial download in `folder` holds at least `bytes`, woken by the folder's file
// writes (inotify); whether it got there before `timeout`.
bool WaitForPartialBytes(const fs::path& folder, std::uint64_t bytes, std::chrono::milliseconds timeout) {
    const engine::UniqueFd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!watch.IsOpen() || inotify_add_watch(watch.Get(), folder.c_str(), IN_MODIFY | IN_CREATE) < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (PartialBytes(folder) < bytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{.fd = watch.Get(), .events = POLLIN, .revents = 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return PartialBytes(folder) >= bytes;
        }
        char events[4096];
        while (read(watch.Get(), events, sizeof events) > 0) {
        }
    }
    return true;
}

bool KilledBySigkill(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class UpdateKillTest : public ::testing::Test {
protected:
    UpdateKillTest() : random(Seed()) {
        cdn.ServeFolder(cdnRoot);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
        fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/resources", Resources(10), fs::copy_options::recursive);
        for (const auto& [name, bytes] : Art(0, 24)) {
            WriteFile(Resources(10) / name, bytes);
        }
        versions.PublishPackage(package / "data");
        // The CDN first offers what the package ships, signed, so that one start installs version 10.
        const fs::path offered = cdnRoot / "cdn/1.0.0/versionconfig.json";
        WriteFile(offered, ReadFile(package / "data/android/versionconfig.json"));
        PublishedVersions::Publish({"sign", "--name", "versionconfig.json", "--key", PublishedVersions::DemoKey(),
                                    "--in", offered, "--out", offered.string() + ".sig"});
        const keel::test::PlayerResult installed = keel::test::RunPlayer(Start());
        EXPECT_EQ(installed.status, 0) << installed.errors << installed.log;
        fs::rename(data, installed10);

        AddVersion(11, 0, 12);
        AddVersion(12, 6, 30);
    }

    fs::path Resources(int version) const { return versions.Resources(version); }
    fs::path Patch(int version) const {
        return cdnRoot / ("cdn/1.0.0/patch_" + std::to_string(version) + ".7z");
    }
    keel::test::PlayerStart Start() const { return {package, data, work.path() / "player.log", 30}; }

    // Art files `first` to `last` - 1, of sizes up to 24 KiB that do not compress.
    PublishedVersions::Changes Art(int first, int last) {
        std::uniform_int_distribution<std::size_t> size(1, 24 * 1024);
        std::uniform_int_distribution<int> byte(0, 255);
        PublishedVersions::Changes art;
        for (int i = first; i < last; ++i) {
            std::string& bytes =
                art["art/set" + std::to_string(i % 3) + "/piece" + std::to_string(i) + ".bin"];
            bytes.resize(size(random));
            for (char& c : bytes) {
                c = static_cast<char>(byte(random));
            }
        }
        return art;
    }

    // Version `version`: the previous one with art files `first` to `last` - 1 rewritten or new.
    void AddVersion(int version, int first, int last) {
        PublishedVersions::Changes changes = Art(first, last);
        changes["res/version.txt"] = std::to_string(version);
        versions.AddVersion(version, changes);
    }

    // Starts the player on the data folder as it is and kills it once `armKill` has fired with its
    // process id; whether the kill ended it (rather than the player ending first).
    bool StartAndKill(const std::function<bool(pid_t)>& armKill) {
        const pid_t player = ChildProcess::Spawn(Start().Command(), ChildProcess::Streams::Discarded);
        EXPECT_NE(player, 0);
        if (player == 0) {
            return false;
        }
        const bool fired = armKill(player);
        if (fired) {
            kill(player, SIGKILL);
        }
        int status = 0;
        waitpid(player, &status, 0);
        return KilledBySigkill(status);
    }

    // Kills the player at the `count`-th change it makes below the persistent folder.
    bool KillAtChange(std::size_t count) {
        FolderEvents changes(data, BelowPersistent);
        return StartAndKill([&](pid_t player) { return changes.WaitForCount(count, player, kPhaseTimeout); });
    }

    // Kills the player once the CDN has sent `bytes` of patch `version`; with `onceWritten`, only once
    // the player has written them to its partial download as well.
    bool KillInDownload(int version, std::size_t bytes, bool onceWritten = false) {
        std::atomic<pid_t> running{0};
        keel::test::LoopbackCdn::Fault cut;
        cut.cutAfterBytes = bytes;
        cut.onCut = [&running, bytes, onceWritten, persistent = data / "android"] {
            if (onceWritten) {
                EXPECT_TRUE(WaitForPartialBytes(persistent, bytes, kPhaseTimeout));
            }
            if (const pid_t player = running.load(); player > 0) {
                kill(player, SIGKILL);
            }
        };
        cut.times = 1;
        cdn.InjectFault("/cdn/1.0.0/patch_" + std::to_string(version) + ".7z", cut);
        const bool killed = StartAndKill([&running](pid_t player) {
            running = player;
            return false;  // the CDN kills it
        });
        cdn.ClearFaults();
        return killed;
    }

    // The changes of one start from the data folder as it is, for the range a kill is drawn from.
    std::vector<FolderEvents::Change> ChangesOfOneStart() {
        FolderEvents changes(data, BelowPersistent);
        const pid_t player = ChildProcess::Spawn(Start().Command(), ChildProcess::Streams::Discarded);
        if (player == 0) {
            ADD_FAILURE() << "the player did not start";
            return {};
        }
        changes.WaitForCount(SIZE_MAX, player, kPhaseTimeout);
        int status = 0;
        waitpid(player, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the uninterrupted start failed";
        return changes.Changes();
    }

    static bool BelowPersistent(const fs::path& relative) { return *relative.begin() == "android"; }

    void ResetData(const std::optional<fs::path>& from) {
        fs::remove_all(data);
        if (from) {
            fs::copy(*from, data, fs::copy_options::recursive);
        } else {
            fs::create_directories(data);
        }
    }

    // One more start after the kill: the game starts on exactly the files of version 12.
    void ExpectConverged() {
        const keel::test::PlayerResult rerun = keel::test::RunPlayer(Start());
        ASSERT_EQ(rerun.status, 0) << rerun.errors << rerun.log;
        Digests installed = DigestsOf(data / "android");
        const auto stamp = installed.extract("app.version");
        const auto config = installed.extract("versionconfig.json");
        ASSERT_FALSE(stamp.empty() || config.empty()) << rerun.log;
        EXPECT_EQ(ReadFile(data / "android/app.version"), "1.0.0");
        EXPECT_EQ(nlohmann::json::parse(ReadFile(data / "android/versionconfig.json")).at("resVersion"), 12);
        EXPECT_EQ(DifferencesFromVersion12(installed), std::vector<std::string>{});
        EXPECT_EQ(KeelTemporaries(data), std::vector<std::string>{});
    }

    // Each installed file that is not as version 12 has it: missing, unexpected, or as which
    // version has it instead.
    std::vector<std::string> DifferencesFromVersion12(const Digests& installed) const {
        std::map<int, Digests> published;
        for (int version = 10; version <= 12; ++version) {
            published[version] = DigestsOf(Resources(version));
        }
        std::vector<std::string> differences;
        for (const auto& [name, digest] : published[12]) {
            if (!installed.contains(name)) {
                differences.push_back(name + " is missing");
            }
        }
        for (const auto& [name, digest] : installed) {
            if (!published[12].contains(name)) {
                differences.push_back(name + " was not published");
            } else if (digest != published[12][name]) {
                std::string as = " as in no version";
                for (int version = 10; version < 12; ++version) {
                    as =
                        published[version][name] == digest ? " as in version " + std::to_string(version) : as;
                }
                differences.push_back(name + " differs," + as);
            }
        }
        return differences;
    }

    // Kill attempts, each from the data folder `from` (empty when not given) and each followed by
    // the start that must converge, until kKillsPerPhase kills have landed inside the phase or the
    // first failure. An attempt describes its draw and says whether its kill ended the player;
    // `stillInPhase` tells from the data folder after the kill whether the phase was still running.
    void KillRepeatedly(const std::optional<fs::path>& from,
                        const std::function<bool(std::string& draw)>& attempt,
                        const std::function<bool()>& stillInPhase) {
        int kills = 0;
        int attempts = 0;
        for (; attempts < 3 * kKillsPerPhase && kills < kKillsPerPhase && !HasFailure(); ++attempts) {
            ResetData(from);
            std::string draw;
            const bool killed = attempt(draw);
            const bool landed = killed && stillInPhase();
            SCOPED_TRACE(::testing::Message() << "seed " << Seed() << ", attempt " << attempts << ": " << draw
                                              << (!killed  ? " (the player ended before the kill)"
                                                  : landed ? ""
                                                           : " (the kill came after the phase)"));
            kills += landed ? 1 : 0;
            ExpectConverged();
        }
        if (!HasFailure()) {
            EXPECT_EQ(kills, kKillsPerPhase)
                << "only " << kills << " of " << attempts << " kills landed inside the phase";
        }
    }

    // Whether the installed version is still the one the patches start from.
    bool StillAtVersion10() const {
        return nlohmann::json::parse(ReadFile(data / "android/versionconfig.json")).at("resVersion") == 10;
    }

    // A kill at a change drawn from the first `range` changes of `reference`. The seed draws the
    // place within the range, which is the same however many changes a start was seen to make.
    bool KillAtDrawnChange(const std::vector<FolderEvents::Change>& reference, std::size_t range,
                           std::string& draw) {
        const double place = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        const std::size_t count =
            1 + std::min(range - 1, static_cast<std::size_t>(place * static_cast<double>(range)));
        draw = "kill at change " + std::to_string(count) + " of " + std::to_string(range) + " (" +
               reference[count - 1].path.string() + ")";
        return KillAtChange(count);
    }

    keel::test::TempFolder work;
    fs::path cdnRoot = work.path() / "cdn-root";
    fs::path package = work.path() / "package";
    fs::path data = work.path() / "data";
    fs::path installed10 = work.path() / "installed10";
    keel::test::LoopbackCdn cdn;
    PublishedVersions versions{work.path(), cdnRoot / "cdn/1.0.0", cdn.Url("/cdn"), 10,
                               PublishedVersions::DemoKey()};
    std::mt19937_64 random;
};

TEST_F(UpdateKillTest, AKillDuringTheFirstUnpackIsRepairedByTheNextStart) {
    ResetData(std::nullopt);
    const std::vector<FolderEvents::Change> reference = ChangesOfOneStart();
    std::size_t unpack = 0;  // the changes up to the stamp that marks the unpack done
    while (unpack < reference.size() && !(reference[unpack].kind == FolderEvents::Kind::MovedInto &&
                                          reference[unpack].path == "android/app.version")) {
        ++unpack;
    }
    ASSERT_LT(unpack, reference.size()) << "no stamp was written";
    ASSERT_GT(unpack, 24u) << "every shipped file is written and renamed into place";

    KillRepeatedly(
        std::nullopt, [&](std::string& draw) { return KillAtDrawnChange(reference, unpack, draw); },
        [&] { return !fs::exists(data / "android/app.version"); });
}

TEST_F(UpdateKillTest, AKillDuringAPatchDownloadIsRepairedByTheNextStart) {
    KillRepeatedly(
        installed10,
        [&](std::string& draw) {
            const int version = std::uniform_int_distribution<int>(11, 12)(random);
            const std::size_t bytes =
                std::uniform_int_distribution<std::size_t>(0, fs::file_size(Patch(version)) - 1)(random);
            draw = "kill after " + std::to_string(bytes) + " bytes of patch " + std::to_string(version);
            return KillInDownload(version, bytes);
        },
        [&] { return StillAtVersion10(); });
}

TEST_F(UpdateKillTest, AKillDuringAPatchDownloadIsResumedFromTheBytesWrittenByTheNextStart) {
    ResetData(installed10);
    const std::string path = "/cdn/1.0.0/patch_11.7z";
    const std::uint64_t size = fs::file_size(Patch(11));
    const std::uint64_t half = size / 2;
    ASSERT_TRUE(KillInDownload(11, half, true));
    ASSERT_EQ(PartialBytes(data / "android"), half);
    const std::uint64_t servedBefore = cdn.BytesServed(path);

    ExpectConverged();
    EXPECT_EQ(cdn.LatestRange(path), "bytes=" + std::to_string(half) + "-");
    EXPECT_EQ(cdn.BytesServed(path) - servedBefore, size - half) << "only the bytes not written were sent";
}

TEST_F(UpdateKillTest, AConnectionCutHalfwayIsResumedWithinTheSameStart) {
    ResetData(installed10);
    const std::string path = "/cdn/1.0.0/patch_12.7z";
    const std::uint64_t size = fs::file_size(Patch(12));
    cdn.InjectFault(path, {.cutAfterBytes = size / 2, .times = 1});

    const keel::test::PlayerResult run = keel::test::RunPlayer(Start());
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    EXPECT_EQ(nlohmann::json::parse(ReadFile(data / "android/versionconfig.json")).at("resVersion"), 12);
    ASSERT_EQ(cdn.RequestCount(path), 2);
    // The second request asks for what the player had written when the first was cut.
    const std::string range = cdn.LatestRange(path);
    ASSERT_TRUE(range.starts_with("bytes=") && range.ends_with("-")) << range;
    const std::uint64_t resumedFrom = std::stoull(range.substr(6));
    EXPECT_GT(resumedFrom, 0U);
    EXPECT_LE(resumedFrom, size / 2);
    EXPECT_EQ(cdn.BytesServed(path), size / 2 + (size - resumedFrom));
}

TEST_F(UpdateKillTest, AKillDuringAPatchUnpackIsRepairedByTheNextStart) {
    ResetData(installed10);
    const std::vector<FolderEvents::Change> reference = ChangesOfOneStart();
    ASSERT_GT(reference.size(), 30u) << "both patches are written and renamed into place";

    KillRepeatedly(
        installed10, [&](std::string& draw) { return KillAtDrawnChange(reference, reference.size(), draw); },
        [&] { return StillAtVersion10(); });
}

}  // namespace
