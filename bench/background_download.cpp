// Background downloads of single bundles through BackgroundDownloadManager, against the curl
// command-line tool in the same run. COUNT bundles of KIB KiB of incompressible bytes are served by a
// private nginx. Each round the manager fetches them into a fresh folder of the persistent path
// (Init with no sub-packages, the download root set to nginx, one CreateSeperatedBundleDownloadTask
// per bundle, frames until every one is completed), and `curl --parallel --parallel-max 6
// --parallel-immediate` fetches the same addresses into a fresh folder of its own. Prints the median
// times and curl's time / ours (goal: at least 0.90), and the main thread's time inside World::Frame
// while the manager downloads against the same world's idle frames (manager initialised, nothing
// queued).
//
// Both clients fetch over two links in turn, one nginx each, with figures of their own:
//  - loopback: nginx unlimited. A bundle arrives in milliseconds, so the time is the manager's own
//    cost: its checks every 0.1 s and the frames each step of a task waits for. ROUNDS rounds after a
//    first one, not reported, that warms nginx, the page cache and both clients.
//  - mobile: nginx limits each connection to MOBILE_KIB KiB/s. The default, 1 MiB/s, gives six
//    connections 6 MiB/s, about 50 Mbit/s: what a good 4G link delivers to a phone, and a bundle
//    takes about a second, as it does there. The time is what the manager's pacing costs when the
//    network is what limits. nginx limits each connection where a phone's link limits their sum, so a
//    slot the manager leaves idle between checks loses its whole share here; if anything this link
//    overstates that cost. Loopback's round trip stays, latency is not modelled. A round takes about
//    COUNT / 6 s per client, hence MOBILE_ROUNDS rounds (0 leaves the link out) and no warm-up: the
//    loopback link has warmed both clients.
//
// Frames are driven as the player drives them: the world runs on the real clock, one frame every
// 1/60 s, sleeping until the next frame is due, so the manager's checks every 0.1 s of game time
// come every 0.1 s of real time. TIME_SCALE (default 1) scales game time; above 1 the checks come
// that much more often in real time, which shows what the check interval costs.
//
//   keel_bench_background_download [COUNT=200] [KIB=1024] [ROUNDS=5] [TIME_SCALE=1]
//                                  [MOBILE_ROUNDS=1] [MOBILE_KIB=1024]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CurlTool.h"
#include "boot/GameMain.h"
#include "boot/MonoTool.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/core/LogType.h"
#include "platform/core/RealClock.h"
#include "platform/host/Application.h"
#include "platform/host/BuiltinResources.h"
#include "platform/host/Settings.h"
#include "platform/scene/World.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kFrameDuration =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
constexpr auto kRoundTimeout = 300s;
// The manager runs this many single-bundle downloads at a time, and so does curl.
constexpr int kParallelDownloads = 6;
// The manager's documented check interval, in game time.
constexpr double kCheckSeconds = 0.1;
// Before the idle frames are measured: long enough for a check to clear the finished tasks.
constexpr int kSettleFrames = 20;
constexpr int kIdleFramesPerRound = 120;

struct Options {
    int count = 200;
    std::size_t bytes = 1024u << 10;
    int rounds = 5;
    double timeScale = 1.0;
    int mobileRounds = 1;
    std::size_t mobileBytesPerSecond = 1024u << 10;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    if (argc > 1) {
        options.count = std::atoi(argv[1]);
    }
    if (argc > 2) {
        options.bytes = std::strtoul(argv[2], nullptr, 10) << 10;
    }
    if (argc > 3) {
        options.rounds = std::atoi(argv[3]);
    }
    if (argc > 4) {
        options.timeScale = std::atof(argv[4]);
    }
    if (argc > 5) {
        options.mobileRounds = std::atoi(argv[5]);
    }
    if (argc > 6) {
        options.mobileBytesPerSecond = std::strtoul(argv[6], nullptr, 10) << 10;
    }
    if (options.count <= 0 || options.bytes == 0 || options.rounds <= 0 || !(options.timeScale > 0.0) ||
        options.mobileRounds < 0 || options.mobileBytesPerSecond == 0) {
        return std::nullopt;
    }
    return options;
}

double SecondsOf(Clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

void WriteRandomFile(const fs::path& file, std::size_t bytes, std::uint64_t seed) {
    std::vector<std::uint64_t> words((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (auto& word : words) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        word = state;
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(bytes));
}

std::vector<char> ReadAll(const fs::path& file) {
    std::vector<char> bytes(fs::file_size(file));
    std::ifstream(file, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The bundles on nginx: one folder of payloads, reached each round through a folder link of that
// round's own, so that every round downloads into fresh folders under fresh names.
class BundleSet {
public:
    BundleSet(fs::path www, int count, std::size_t bytes) : m_www(std::move(www)), m_bytes(bytes) {
        const fs::path payloads = m_www / "payloads";
        fs::create_directories(payloads);
        for (int index = 0; index < count; ++index) {
            char name[32];
            std::snprintf(name, sizeof name, "bundle_%03d.ab", index);
            m_files.emplace_back(name);
            WriteRandomFile(payloads / name, bytes, static_cast<std::uint64_t>(index) + 1);
        }
    }

    std::string RoundFolder(int round) const { return "round" + std::to_string(round); }
    void Publish(int round) const {
        fs::create_directory_symlink(m_www / "payloads", m_www / RoundFolder(round));
    }
    // The names the manager is asked for: "roundN/bundle_XXX.ab".
    std::vector<std::string> Names(int round) const {
        std::vector<std::string> names;
        for (const std::string& file : m_files) {
            names.push_back(RoundFolder(round) + "/" + file);
        }
        return names;
    }
    std::size_t TotalBytes() const { return m_bytes * m_files.size(); }
    int Count() const { return static_cast<int>(m_files.size()); }

    // Empty when `folder` holds every bundle of the right size and content; else what is wrong.
    std::string Check(const fs::path& folder) const {
        for (const std::string& file : m_files) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(folder / file, error);
            if (error) {
                return (folder / file).string() + " is missing";
            }
            if (size != m_bytes) {
                return (folder / file).string() + " has " + std::to_string(size) + " bytes instead of " +
                       std::to_string(m_bytes);
            }
            if (ReadAll(folder / file) != ReadAll(m_www / "payloads" / file)) {
                return (folder / file).string() + " differs from what nginx serves";
            }
        }
        return {};
    }

private:
    fs::path m_www;
    std::size_t m_bytes;
    std::vector<std::string> m_files;
};

// A world as the player makes one, on the real clock, in temporary folders; the engine log is
// captured so that a failed download or write fails the run.
class RealTimeWorld {
public:
    RealTimeWorld() {
        for (const char* folder : {"data", "resources", "scenes"}) {
            fs::create_directories(m_package.path() / folder);
        }
        engine::WorldSetup setup;
        setup.application = std::make_unique<engine::Application>(engine::Application::ForTests(
            engine::RuntimePlatform::Android, m_writable.path(), m_package.path()));
        setup.settings = engine::Settings::InMemory();
        setup.clock = std::make_unique<engine::RealClock>();
        setup.resources = std::make_unique<engine::BuiltinResources>(m_package.path() / "resources");
        m_world = std::make_unique<engine::World>(std::move(setup));
    }
    RealTimeWorld(const RealTimeWorld&) = delete;
    RealTimeWorld& operator=(const RealTimeWorld&) = delete;

    engine::World& world() { return *m_world; }

    // Empty when nothing went wrong since the last call; else the first error or exception logged.
    std::string TakeFirstError() {
        std::string first;
        for (const auto& entry : m_log.log().Entries()) {
            if (entry.type == engine::LogType::Error || entry.type == engine::LogType::Exception) {
                first = entry.line;
                break;
            }
        }
        m_log.log().Clear();
        return first;
    }

private:
    keel::test::TempFolder m_writable;
    keel::test::TempFolder m_package;
    keel::test::LogCapture m_log;  // outlives the world
    std::unique_ptr<engine::World> m_world;
};

// Runs frames at the player's pace, one every 1/60 s, and times the main thread inside each.
class FrameDriver {
public:
    explicit FrameDriver(engine::World& world) : m_world(world) {}

    // Starts the pace afresh after a pause, so that no frames run back to back to catch up.
    void Resume() { m_nextFrame = Clock::now(); }
    // One frame; returns the seconds spent inside it.
    double RunFrame() {
        const auto start = Clock::now();
        m_world.Frame();
        return SecondsOf(Clock::now() - start);
    }
    void WaitForNextFrame() {
        m_nextFrame += kFrameDuration;
        std::this_thread::sleep_until(m_nextFrame);
    }
    void RunFrames(int count, std::vector<double>* costs = nullptr) {
        for (int frame = 0; frame < count; ++frame) {
            const double cost = RunFrame();
            if (costs != nullptr) {
                costs->push_back(cost);
            }
            WaitForNextFrame();
        }
    }

private:
    engine::World& m_world;
    Clock::time_point m_nextFrame = Clock::now();
};

bool AllCompleted(const BackgroundDownloadManager& manager, const std::vector<std::string>& names) {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return manager.IsSeperatedBundleDownloadTaskCompleted(name);
    });
}

// Seconds from queueing every bundle to the frame that sees the last one completed; the cost of
// each frame in between goes to `frameCosts`.
std::optional<double> FetchWithManager(BackgroundDownloadManager& manager, FrameDriver& frames,
                                       const std::vector<std::string>& names,
                                       std::vector<double>& frameCosts) {
    const auto start = Clock::now();
    for (const std::string& name : names) {
        manager.CreateSeperatedBundleDownloadTask(name);
    }
    frames.Resume();
    for (;;) {
        frameCosts.push_back(frames.RunFrame());
        if (AllCompleted(manager, names)) {
            return SecondsOf(Clock::now() - start);
        }
        if (Clock::now() - start > kRoundTimeout) {
            std::fprintf(stderr, "the manager did not finish %zu bundles within %lld s\n", names.size(),
                         static_cast<long long>(kRoundTimeout.count()));
            return std::nullopt;
        }
        frames.WaitForNextFrame();
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct FrameCostSummary {
    double mean = 0.0;
    double p99 = 0.0;
    double max = 0.0;
    std::size_t frames = 0;
};

FrameCostSummary Summarise(std::vector<double> costs) {
    std::sort(costs.begin(), costs.end());
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(costs.size())));
    return {std::accumulate(costs.begin(), costs.end(), 0.0) / static_cast<double>(costs.size()),
            costs[std::max<std::size_t>(rank, 1) - 1], costs.back(), costs.size()};
}

void PrintFrameCosts(const char* what, const FrameCostSummary& costs) {
    std::printf("main thread per frame, %s: mean %.1f us, p99 %.1f us, max %.1f us over %zu frames\n", what,
                costs.mean * 1e6, costs.p99 * 1e6, costs.max * 1e6, costs.frames);
}

double MegabytesPerSecond(std::size_t bytes, double seconds) {
    return static_cast<double>(bytes) / 1e6 / seconds;
}

// One link the bundles come over: its own nginx, its own rounds and figures.
struct Link {
    std::string name;
    std::size_t limitBytesPerSecond = 0;  // per connection; 0 is unlimited
    int rounds = 0;
    bool warmUp = false;
};

std::vector<Link> Links(const Options& options) {
    std::vector<Link> links = {{"loopback", 0, options.rounds, true}};
    if (options.mobileRounds > 0) {
        links.push_back({"mobile", options.mobileBytesPerSecond, options.mobileRounds, false});
    }
    return links;
}

struct LinkFigures {
    std::vector<double> keelTimes;
    std::vector<double> curlTimes;
    std::vector<double> idleFrameCosts;
    std::vector<double> downloadFrameCosts;
};

// Everything one run needs: the bundles on nginx, the world with the manager, and the figures of
// each link in turn.
class DownloadBench {
public:
    DownloadBench(const Options& options, const BundleSet& bundles, fs::path curlFolder)
        : m_options(options),
          m_bundles(bundles),
          m_curlFolder(std::move(curlFolder)),
          m_frames(m_world.world()),
          m_manager(BackgroundDownloadManager::CreateInstance(m_world.world())) {
        m_world.world().GetTime().SetTimeScale(options.timeScale);
        m_manager.Init({});
    }

    // Every round of `link` from `nginx`, then its summary; false, with the reason on standard
    // error, when a round failed.
    bool Run(const Link& link, const keel::test::NginxServer& nginx) {
        GameMain::m_remoteAsssetsDownloadURLRoot = nginx.Url("/");
        if (link.warmUp && !WarmUp(nginx)) {
            return false;
        }
        LinkFigures figures;
        for (int round = 1; round <= link.rounds; ++round) {
            if (!MeasureRound(link, nginx, round, figures)) {
                return false;
            }
        }
        PrintSummary(link, figures);
        return true;
    }

private:
    struct RoundTimes {
        double keel = 0.0;
        double curl = 0.0;
    };

    // Both clients fetch every bundle once before the rounds, so that nginx, the page cache, the
    // network thread and the worker threads are warm; nothing of it is reported.
    bool WarmUp(const keel::test::NginxServer& nginx) {
        LinkFigures unreported;
        return RunRound(nginx, unreported).has_value();
    }

    // False, with the reason on standard error, when a round must not be reported.
    bool MeasureRound(const Link& link, const keel::test::NginxServer& nginx, int round,
                      LinkFigures& figures) {
        const std::optional<RoundTimes> times = RunRound(nginx, figures);
        if (!times || !LinkLimited(link, times->curl)) {
            return false;
        }
        figures.keelTimes.push_back(times->keel);
        figures.curlTimes.push_back(times->curl);
        std::printf("round %d: keel %.3f s, curl %.3f s, ratio %.2f\n", round, times->keel, times->curl,
                    times->curl / times->keel);
        return true;
    }

    // False when curl beat the limited link by far: nginx did not hold the limit, and the round
    // would show the loopback link again.
    bool LinkLimited(const Link& link, double curlSeconds) const {
        if (curlSeconds >= 0.5 * LinkFloorSeconds(link)) {
            return true;
        }
        std::fprintf(stderr, "curl took %.3f s over the %s link, which allows no less than about %.2f s\n",
                     curlSeconds, link.name.c_str(), LinkFloorSeconds(link));
        return false;
    }

    // About the least time a round takes over `link`: waves of six bundles at one connection's
    // rate; 0 when the link is unlimited.
    double LinkFloorSeconds(const Link& link) const {
        if (link.limitBytesPerSecond == 0) {
            return 0.0;
        }
        const double bundleSeconds = static_cast<double>(m_bundles.TotalBytes()) / m_bundles.Count() /
                                     static_cast<double>(link.limitBytesPerSecond);
        return Waves() * bundleSeconds;
    }

    int Waves() const { return (m_bundles.Count() + kParallelDownloads - 1) / kParallelDownloads; }

    // Idle frames, then the manager's downloads, then curl's, each checked; nullopt when one failed.
    // Every round, of whichever link, fetches under a folder name of its own.
    std::optional<RoundTimes> RunRound(const keel::test::NginxServer& nginx, LinkFigures& figures) {
        const int folderNumber = m_publishedRounds++;
        m_bundles.Publish(folderNumber);
        MeasureIdleFrames(figures.idleFrameCosts);
        const fs::path keelFolder =
            fs::path(KSN::MonoTool::GetPersistentPath()) / m_bundles.RoundFolder(folderNumber);
        const auto keelTime =
            FetchWithManager(m_manager, m_frames, m_bundles.Names(folderNumber), figures.downloadFrameCosts);
        if (!keelTime || !Verified("the manager", keelFolder)) {
            return std::nullopt;
        }
        const fs::path curlFolder = m_curlFolder / m_bundles.RoundFolder(folderNumber);
        const auto curlTime =
            keel::bench::FetchWithCurlTool(Urls(nginx, folderNumber), curlFolder, kParallelDownloads);
        if (!curlTime || !Verified("curl", curlFolder)) {
            return std::nullopt;
        }
        return RoundTimes{*keelTime, *curlTime};
    }

    void MeasureIdleFrames(std::vector<double>& costs) {
        m_frames.Resume();
        m_frames.RunFrames(kSettleFrames);
        m_frames.RunFrames(kIdleFramesPerRound, &costs);
    }

    std::vector<std::string> Urls(const keel::test::NginxServer& nginx, int folderNumber) const {
        std::vector<std::string> urls;
        for (const std::string& name : m_bundles.Names(folderNumber)) {
            urls.push_back(nginx.Url(name));
        }
        return urls;
    }

    // Checks the log and the files of one download, then removes the files.
    bool Verified(const char* who, const fs::path& folder) {
        if (const std::string error = m_world.TakeFirstError(); !error.empty()) {
            std::fprintf(stderr, "%s: the engine log has an error: %s\n", who, error.c_str());
            return false;
        }
        if (const std::string fault = m_bundles.Check(folder); !fault.empty()) {
            std::fprintf(stderr, "%s: %s\n", who, fault.c_str());
            return false;
        }
        fs::remove_all(folder);
        return true;
    }

    void PrintSummary(const Link& link, const LinkFigures& figures) const {
        const double keel = Median(figures.keelTimes);
        const double curl = Median(figures.curlTimes);
        std::printf(
            "median: keel %.3f s (%.1f MB/s), curl %.3f s (%.1f MB/s), ratio curl/keel %.2f (goal >= 0.90)\n",
            keel, MegabytesPerSecond(m_bundles.TotalBytes(), keel), curl,
            MegabytesPerSecond(m_bundles.TotalBytes(), curl), curl / keel);
        PrintLowerBounds(link);
        const FrameCostSummary downloading = Summarise(figures.downloadFrameCosts);
        const FrameCostSummary idle = Summarise(figures.idleFrameCosts);
        PrintFrameCosts("downloading", downloading);
        PrintFrameCosts("idle", idle);
        std::printf("ratio downloading/idle: mean %.2f, p99 %.2f, max %.2f\n", downloading.mean / idle.mean,
                    downloading.p99 / idle.p99, downloading.max / idle.max);
    }

    // The least time a round can take: the manager's checks bound the manager, and on a limited link
    // the waves of six bundles at one connection's rate bound both clients.
    void PrintLowerBounds(const Link& link) const {
        const int waves = Waves();
        std::printf(
            "the manager starts at most %d bundles per check of %.1f s of game time: %d checks, at least "
            "%.2f s of real time at time scale %g\n",
            kParallelDownloads, kCheckSeconds, waves, (waves - 1) * kCheckSeconds / m_options.timeScale,
            m_options.timeScale);
        if (link.limitBytesPerSecond != 0) {
            std::printf("the link gives each connection %zu KiB/s: %d waves of %d bundles, about %.2f s\n",
                        link.limitBytesPerSecond >> 10, waves, kParallelDownloads, LinkFloorSeconds(link));
        }
    }

    const Options m_options;
    const BundleSet& m_bundles;
    const fs::path m_curlFolder;
    RealTimeWorld m_world;
    FrameDriver m_frames;
    BackgroundDownloadManager& m_manager;
    int m_publishedRounds = 0;
};

// Starts the nginx of `link` in a folder of its own under `work` and runs the link's rounds.
bool RunOnLink(DownloadBench& bench, const Link& link, const fs::path& www, const fs::path& work) {
    const fs::path nginxFolder = work / ("nginx-" + link.name);
    fs::create_directories(nginxFolder);
    const keel::test::NginxServer nginx(www, nginxFolder,
                                        {.limitRateBytesPerSecond = link.limitBytesPerSecond});
    if (!nginx.Running()) {
        // The work folder goes with this process: its error log is shown here.
        std::ifstream errorLog(nginxFolder / "error.log");
        std::fprintf(stderr, "nginx could not be started for the %s link\n%s", link.name.c_str(),
                     std::string(std::istreambuf_iterator<char>(errorLog), {}).c_str());
        return false;
    }
    const std::string rate = link.limitBytesPerSecond == 0
                                 ? "unlimited"
                                 : std::to_string(link.limitBytesPerSecond >> 10) + " KiB/s per connection";
    std::printf("\n== %s link: nginx at %s, %s; %d round%s, %s\n", link.name.c_str(), nginx.Url("/").c_str(),
                rate.c_str(), link.rounds, link.rounds == 1 ? "" : "s",
                link.warmUp ? "after a warm-up" : "no warm-up");
    std::fflush(stdout);
    return bench.Run(link, nginx);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [COUNT] [KIB] [ROUNDS] [TIME_SCALE] [MOBILE_ROUNDS] [MOBILE_KIB]\n",
                     argv[0]);
        return 2;
    }
    keel::test::TempFolder work;
    const BundleSet bundles(work.path() / "www", options->count, options->bytes);
    std::printf("%d bundles of %zu KiB, time scale %g\n", options->count, options->bytes >> 10,
                options->timeScale);

    DownloadBench bench(*options, bundles, work.path() / "curl");
    for (const Link& link : Links(*options)) {
        if (!RunOnLink(bench, link, work.path() / "www", work.path())) {
            return 1;
        }
    }
    return 0;
}
