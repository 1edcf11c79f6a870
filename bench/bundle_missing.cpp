// COUNT bundles that a minimal package lacks, of KIB KiB each, requested at once through an
// AssetbundleLoader: the store asks the background download manager for each as a single bundle
// (at most six downloads at a time) from a private nginx that limits each connection to LINK_KIB
// KiB/s (default 1 MiB/s: a good 4G link, see background_download), and the loader serves each
// request once its file is on disk. Against the same files fetched by `curl --parallel
// --parallel-max 6` and then loaded directly (AssetBundle::LoadFromFile, LoadAsset, Unload(true)).
// Each of ROUNDS rounds starts in a fresh world with an empty writable folder and prints:
//  - the seconds from the requests to the last callback, curl's seconds, and curl's / ours;
//  - the latency of a request for a bundle already on disk made while all of them are pending,
//    against the same request with nothing pending.
// Frames run at the player's pace, one every 1/60 s of real time.
//
//   keel_bench_bundle_missing [COUNT=100] [KIB=256] [ROUNDS=3] [LINK_KIB=1024]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "CurlTool.h"
#include "LoaderBench.h"
#include "boot/GameMain.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/assets/TextAsset.h"
#include "support/NginxServer.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using keel::bench::LoaderBench;

constexpr int kParallelDownloads = 6;
constexpr const char* kOnDisk = "ui/on_disk.jpg";

struct Options {
    int count = 100;
    std::size_t bytes = 256u << 10;
    int rounds = 3;
    std::size_t linkBytesPerSecond = 1024u << 10;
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
        options.linkBytesPerSecond = std::strtoul(argv[4], nullptr, 10) << 10;
    }
    if (options.count <= 0 || options.bytes == 0 || options.rounds < 3 || options.linkBytesPerSecond == 0) {
        return std::nullopt;
    }
    return options;
}

std::string MissingName(int index) {
    return "ui/missing" + std::to_string(index) + ".jpg";
}

// A bundle of the text asset "t" and `bytes` that no archive compresses.
std::vector<std::uint8_t> MakeBundle(int index, std::size_t bytes) {
    const std::string padding = keel::test::IncompressibleBytes(bytes + static_cast<std::size_t>(index));
    return engine::AssetBundleWriter()
        .AddText("t", std::to_string(index))
        .AddBytes("padding", std::vector<std::uint8_t>(padding.begin(), padding.end()))
        .ToBytes();
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct RoundFigures {
    double keel = 0.0;
    double curl = 0.0;
    double aloneLatency = 0.0;
    double pendingLatency = 0.0;
};

// One round: a fresh world whose list names every bundle, the missing ones only on nginx.
class Round {
public:
    Round(const Options& options, const std::vector<LoaderBench::Bundle>& bundles,
          const keel::test::NginxServer& nginx)
        : m_options(options), m_bench(bundles), m_nginx(nginx) {
        for (int index = 0; index < options.count; ++index) {
            fs::remove(m_bench.File(MissingName(index)));
        }
        GameMain::m_remoteAsssetsDownloadURLRoot = nginx.Url("/");
        BackgroundDownloadManager::CreateInstance(m_bench.World()).Init({});
    }

    std::optional<RoundFigures> Run(const fs::path& curlFolder) {
        RoundFigures figures;
        figures.aloneLatency = OnDiskLatency();
        int served = 0;
        int failed = 0;
        std::vector<std::shared_ptr<ABRequest>> handles;
        const auto start = Clock::now();
        for (int index = 0; index < m_options.count; ++index) {
            handles.push_back(Request(MissingName(index), served, failed));
        }
        // One frame: every fetch has been started and waits for its download.
        int frames = 0;
        m_bench.StepUntil([&] { return frames++ == 1; }, nullptr, true);
        figures.pendingLatency = OnDiskLatency();
        m_bench.StepUntil([&] { return served + failed == m_options.count; }, nullptr, true);
        figures.keel = SecondsSince(start);
        if (failed > 0) {
            std::fprintf(stderr, "%d of the missing bundles failed\n", failed);
            return std::nullopt;
        }
        for (const auto& handle : handles) {
            m_bench.Loader().UnloadPrefab(handle);
        }
        const std::optional<double> curl = FetchAndLoadDirectly(curlFolder);
        if (!curl) {
            return std::nullopt;
        }
        figures.curl = *curl;
        return figures;
    }

private:
    std::shared_ptr<ABRequest> Request(const std::string& bundle, int& served, int& failed) {
        return m_bench.Loader().LoadAssetAsync(
            engine::AssetType::Of<engine::TextAsset>(), bundle, "t",
            [&served](const KSN::ResData&, const std::any&) { ++served; },
            [&failed](ABRequestResult) { ++failed; });
    }

    // Seconds from a request for the bundle on disk to its callback.
    double OnDiskLatency() {
        int served = 0;
        int failed = 0;
        const auto start = Clock::now();
        const auto handle = Request(kOnDisk, served, failed);
        m_bench.StepUntil([&] { return served + failed > 0; }, nullptr, true);
        const double seconds = SecondsSince(start);
        m_bench.Loader().UnloadPrefab(handle);
        return seconds;
    }

    std::optional<double> FetchAndLoadDirectly(const fs::path& folder) {
        std::vector<std::string> urls;
        for (int index = 0; index < m_options.count; ++index) {
            urls.push_back(m_nginx.Url("/codeconfig/" + MissingName(index)));
        }
        const auto start = Clock::now();
        if (!keel::bench::FetchWithCurlTool(urls, folder, kParallelDownloads)) {
            return std::nullopt;
        }
        for (int index = 0; index < m_options.count; ++index) {
            const std::string file = fs::path(MissingName(index)).filename().string();
            auto bundle = engine::AssetBundle::LoadFromFile(folder / file);
            if (!bundle.IsSuccess() || !bundle.GetValue()->LoadAsset<engine::TextAsset>("t")) {
                std::fprintf(stderr, "the direct load of %s failed\n", file.c_str());
                return std::nullopt;
            }
            bundle.GetValue()->Unload(true);
        }
        return SecondsSince(start);
    }

    const Options& m_options;
    LoaderBench m_bench;
    const keel::test::NginxServer& m_nginx;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: keel_bench_bundle_missing [COUNT=100] [KIB=256] [ROUNDS>=3] [LINK_KIB=1024]\n");
        return 2;
    }
    keel::test::TempFolder work;
    const fs::path www = work.path() / "www";
    std::vector<LoaderBench::Bundle> bundles{{kOnDisk, MakeBundle(options->count, options->bytes), {}}};
    for (int index = 0; index < options->count; ++index) {
        bundles.push_back({MissingName(index), MakeBundle(index, options->bytes), {}});
        keel::test::WriteFile(www / "codeconfig" / MissingName(index),
                              std::string(bundles.back().bytes.begin(), bundles.back().bytes.end()));
    }
    const keel::test::NginxServer nginx(www, work.path(),
                                        {.limitRateBytesPerSecond = options->linkBytesPerSecond});
    if (!nginx.Running()) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    std::printf("%d missing bundles of %zu KiB, %zu KiB/s per connection, %d at a time\n", options->count,
                options->bytes >> 10, options->linkBytesPerSecond >> 10, kParallelDownloads);
    std::vector<double> ratios;
    std::vector<double> latencyRatios;
    for (int round = 1; round <= options->rounds; ++round) {
        Round run(*options, bundles, nginx);
        const std::optional<RoundFigures> figures = run.Run(work.path() / ("curl" + std::to_string(round)));
        if (!figures) {
            return 1;
        }
        ratios.push_back(figures->curl / figures->keel);
        latencyRatios.push_back(figures->pendingLatency / figures->aloneLatency);
        std::printf(
            "round %d: to the last callback keel %.3f s, curl + direct loads %.3f s, ratio curl/keel %.2f; "
            "on-disk request %.1f ms alone, %.1f ms with %d pending (x%.2f)\n",
            round, figures->keel, figures->curl, ratios.back(), figures->aloneLatency * 1e3,
            figures->pendingLatency * 1e3, options->count, latencyRatios.back());
    }
    std::printf("median ratio curl/keel (time to the last callback): %.2f\n", Median(ratios));
    std::printf("median on-disk latency, pending / alone: %.2f\n", Median(latencyRatios));
    return 0;
}
