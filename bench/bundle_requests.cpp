// 10,000 requests for prefabs and textures over 500 on-disk bundles of 20 assets each (each bundle
// needs one of 40 shared bundles, each of those one of 10 more) through an AssetbundleLoader, with
// frames driven as fast as they go until the last callback, then every request released; against
// the same assets loaded directly: AssetBundle::LoadFromFile once per bundle, LoadAsset per
// request, Unload(true). Reports the time ratios of loading and of releasing, the frames to the last
// callback, and the main thread's time per frame (p50, p99) against an idle frame.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "LoaderBench.h"
#include "RatioReporter.h"
#include "platform/assets/PrefabAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/core/TaskPool.h"
#include "platform/raster/Png.h"

namespace {

using keel::bench::LoaderBench;

// Bundle indexes form three consecutive ranges, so the limits below must keep the order
// kFirstShared < kFirstDeepest < kBundles. Equal neighbours would make a modulus in MakeBundles
// zero.
constexpr int kBundles = 500;
constexpr int kFirstShared = 450;   // 450..489 shared by the bundles below them
constexpr int kFirstDeepest = 490;  // 490..499 shared by the shared ones
constexpr int kAssets = 20;
constexpr int kRequests = 10000;

// The one source of bundle names: the bundles built, their dependency lists, the requests and the
// direct file lookups must agree on it.
std::string BundleName(int index) {
    return "ui/b" + std::to_string(index) + ".jpg";
}
// Parity picks the kind: asset 4 is the prefab "p4", asset 5 the texture "t5". MakeBundles, TypeOf
// and DirectLoadAll repeat the same parity test and must change with it.
std::string AssetName(int asset) {
    return (asset % 2 == 0 ? "p" : "t") + std::to_string(asset);
}

std::vector<LoaderBench::Bundle> MakeBundles() {
    // Encoded once, since every texture in every bundle has the same bytes.
    const std::vector<std::uint8_t> png = engine::EncodePng(engine::Image(16, 16));
    std::vector<LoaderBench::Bundle> bundles;
    for (int i = 0; i < kBundles; ++i) {
        engine::AssetBundleWriter writer;
        for (int asset = 0; asset < kAssets; ++asset) {
            if (asset % 2 == 0) {
                writer.AddPrefab(
                    AssetName(asset),
                    {{"objects", {{{"name", "Window" + std::to_string(asset)}, {"active", true}}}}});
            } else {
                writer.AddTexture(AssetName(asset), png);
            }
        }
        std::vector<std::string> deps;
        // Only the direct dependency is listed. Bundle 7 needs 450 + 7 % 40 = 457, bundle 457
        // needs 490 + 457 % 10 = 497, and 497 needs nothing, so a request for bundle 7 involves a
        // chain of three.
        if (i < kFirstShared) {
            deps.push_back(BundleName(kFirstShared + i % (kFirstDeepest - kFirstShared)));
        } else if (i < kFirstDeepest) {
            deps.push_back(BundleName(kFirstDeepest + i % (kBundles - kFirstDeepest)));
        }
        bundles.push_back({BundleName(i), writer.ToBytes(), deps});
    }
    return bundles;
}

struct Request {
    int bundle;
    int asset;
};

std::vector<Request> MakeRequests() {
    // The fixed seed gives the same requests in every run. Draws are independent, so a bundle or
    // an asset may come up several times.
    std::mt19937 random(7);
    std::vector<Request> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.push_back({static_cast<int>(random() % kBundles), static_cast<int>(random() % kAssets)});
    }
    return requests;
}

// Built on first use and shared by the benchmarks, which call it before their timed loops. Loader
// state therefore carries over, and each benchmark has to release what it loaded.
LoaderBench& Bench() {
    static LoaderBench bench(MakeBundles());
    return bench;
}
const std::vector<Request>& Requests() {
    static const std::vector<Request> requests = MakeRequests();
    return requests;
}

engine::AssetType TypeOf(int asset) {
    return asset % 2 == 0 ? engine::AssetType::Of<engine::PrefabAsset>()
                          : engine::AssetType::Of<engine::Texture2D>();
}

// Queues every request and drives frames until the last callback; the handles.
std::vector<std::shared_ptr<ABRequest>> LoadAll(LoaderBench& bench, int& frames,
                                                std::vector<double>* frameTimes, bool paced = false) {
    // The callbacks hold references to these counters, so the function has to stay alive until
    // each request has reported. Failures count towards the total too, or one failed request would
    // keep the condition below from being met.
    int served = 0;
    int failed = 0;
    std::vector<std::shared_ptr<ABRequest>> handles;
    // Avoids regrowing the vector while loading is timed.
    handles.reserve(kRequests);
    for (const Request& request : Requests()) {
        handles.push_back(bench.Loader().LoadAssetAsync(
            TypeOf(request.asset), BundleName(request.bundle), AssetName(request.asset),
            [&](const KSN::ResData&, const std::any&) { ++served; }, [&](ABRequestResult) { ++failed; }));
    }
    frames = bench.StepUntil([&] { return served + failed == kRequests; }, frameTimes, paced);
    // Checked only once all callbacks are in, so the message gives the full number of failures.
    if (failed > 0) {
        throw std::runtime_error(std::to_string(failed) + " requests failed");
    }
    return handles;
}

// Works per handle, not per asset: an asset requested twice is released twice, and textures go
// through the same call as prefabs.
void ReleaseAll(LoaderBench& bench, const std::vector<std::shared_ptr<ABRequest>>& handles) {
    for (const auto& handle : handles) {
        bench.Loader().UnloadPrefab(handle);
    }
}

void LoaderLoad(benchmark::State& state) {
    LoaderBench& bench = Bench();
    // Gathers the frames of all iterations, so the percentiles span the whole run, while the
    // frames counter keeps only the last iteration's value.
    std::vector<double> frameTimes;
    int frames = 0;
    for (auto _ : state) {
        const auto handles = LoadAll(bench, frames, &frameTimes);
        // Releasing is left out of the time but must happen, so that the next iteration loads
        // again instead of finding everything held.
        state.PauseTiming();
        ReleaseAll(bench, handles);
        state.ResumeTiming();
    }
    // Sampled after the last release, when no request is pending.
    const std::vector<double> idle = bench.IdleFrames(200);
    int pacedFrames = 0;
    // This extra paced load runs after the timed loop, so its waiting does not enter the load
    // time, and its frame times are not recorded.
    ReleaseAll(bench, LoadAll(bench, pacedFrames, nullptr, true));
    state.counters["frames"] = frames;
    state.counters["frames_at_60fps"] = pacedFrames;
    state.counters["frame_p50_us"] = LoaderBench::Percentile(frameTimes, 0.5);
    state.counters["frame_p99_us"] = LoaderBench::Percentile(frameTimes, 0.99);
    state.counters["idle_frame_us"] = LoaderBench::Percentile(idle, 0.5);
}

void LoaderRelease(benchmark::State& state) {
    LoaderBench& bench = Bench();
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto handles = LoadAll(bench, frames, nullptr);
        state.ResumeTiming();
        ReleaseAll(bench, handles);
    }
    // A bundle still active would mean the timed release had not done all its work, so the result
    // is reported as an error.
    if (bench.Loader().Store()->ActiveCount() != 0) {
        state.SkipWithError("bundles left active after every release");
    }
}

using Opened = std::map<int, std::unique_ptr<engine::AssetBundle>>;

Opened DirectLoadAll(LoaderBench& bench) {
    Opened opened;
    for (const Request& request : Requests()) {
        // The first request for a bundle inserts a null pointer here, which triggers the open;
        // later requests for it reuse the open bundle. Only requested bundles are opened, not
        // their dependencies.
        auto& bundle = opened[request.bundle];
        if (!bundle) {
            bundle = engine::AssetBundle::LoadFromFile(bench.File(BundleName(request.bundle))).TakeValue();
        }
        const bool loaded =
            request.asset % 2 == 0
                ? static_cast<bool>(bundle->LoadAsset<engine::PrefabAsset>(AssetName(request.asset)))
                : static_cast<bool>(bundle->LoadAsset<engine::Texture2D>(AssetName(request.asset)));
        if (!loaded) {
            throw std::runtime_error("a direct load failed");
        }
    }
    return opened;
}

void DirectUnloadAll(Opened& opened) {
    for (auto& [index, bundle] : opened) {
        bundle->Unload(true);
    }
    opened.clear();
}

void DirectLoad(benchmark::State& state) {
    LoaderBench& bench = Bench();
    for (auto _ : state) {
        Opened opened = DirectLoadAll(bench);
        state.PauseTiming();
        // Empties the map while the clock is stopped, so destroying the bundle objects is not
        // counted as loading.
        DirectUnloadAll(opened);
        state.ResumeTiming();
    }
}

void DirectRelease(benchmark::State& state) {
    LoaderBench& bench = Bench();
    for (auto _ : state) {
        state.PauseTiming();
        Opened opened = DirectLoadAll(bench);
        state.ResumeTiming();
        DirectUnloadAll(opened);
    }
}

}  // namespace

// The fixed iteration count becomes part of the reported name, as "/iterations:5", so changing it
// means changing the names passed to PrintRatio.
BENCHMARK(LoaderLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(DirectLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoaderRelease)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(DirectRelease)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, since the reporter has no times before it.
    reporter.PrintRatio("LoaderLoad/iterations:5", "DirectLoad/iterations:5");
    reporter.PrintRatio("LoaderRelease/iterations:5", "DirectRelease/iterations:5");
    benchmark::Shutdown();
    return 0;
}
