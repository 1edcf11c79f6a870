// One request for a bundle at the top of a chain of 50 dependencies, and for one that needs 200
// bundles directly, through an AssetbundleLoader with frames driven as fast as they go, until its
// callback, then released; against the same request for a bundle without dependencies. Reports the
// frames to the callback and the time ratios.
#include <benchmark/benchmark.h>

#include "LoaderBench.h"
#include "RatioReporter.h"
#include "platform/assets/TextAsset.h"

namespace {

using keel::bench::LoaderBench;

constexpr int kChain = 50;
constexpr int kFan = 200;

std::vector<std::uint8_t> TextBundle(const std::string& text) {
    return engine::AssetBundleWriter().AddText("id", text).ToBytes();
}

std::vector<LoaderBench::Bundle> MakeBundles() {
    std::vector<LoaderBench::Bundle> bundles{{"alone.jpg", TextBundle("alone"), {}}};
    for (int i = 0; i < kChain; ++i) {
        std::vector<std::string> deps;
        if (i + 1 < kChain) {
            deps.push_back("chain/" + std::to_string(i + 1) + ".jpg");
        }
        bundles.push_back({"chain/" + std::to_string(i) + ".jpg", TextBundle("chain"), deps});
    }
    std::vector<std::string> fanDeps;
    for (int i = 0; i < kFan; ++i) {
        fanDeps.push_back("fan/" + std::to_string(i) + ".jpg");
        bundles.push_back({fanDeps.back(), TextBundle("fan"), {}});
    }
    bundles.push_back({"fan.jpg", TextBundle("fan"), fanDeps});
    return bundles;
}

LoaderBench& Bench() {
    static LoaderBench bench(MakeBundles());
    return bench;
}

// Frames to the callback of one request, which is then released.
int RequestAndRelease(LoaderBench& bench, const std::string& bundle, bool paced) {
    bool done = false;
    auto request = bench.Loader().LoadAssetAsync(
        engine::AssetType::Of<engine::TextAsset>(), bundle, "id",
        [&](const KSN::ResData&, const std::any&) { done = true; }, nullptr);
    const int frames = bench.StepUntil([&] { return done; }, nullptr, paced);
    bench.Loader().UnloadPrefab(request);
    return frames;
}

void RequestAndRelease(benchmark::State& state, const std::string& bundle) {
    LoaderBench& bench = Bench();
    int frames = 0;
    for (auto _ : state) {
        frames = RequestAndRelease(bench, bundle, false);
    }
    state.counters["frames"] = frames;
    state.counters["frames_at_60fps"] = RequestAndRelease(bench, bundle, true);
    if (bench.Loader().Store()->ActiveCount() != 0) {
        state.SkipWithError("bundles left active after the release");
    }
}

void NoDeps(benchmark::State& state) {
    RequestAndRelease(state, "alone.jpg");
}
void Chain50(benchmark::State& state) {
    RequestAndRelease(state, "chain/0.jpg");
}
void Fan200(benchmark::State& state) {
    RequestAndRelease(state, "fan.jpg");
}

}  // namespace

BENCHMARK(NoDeps)->Unit(benchmark::kMillisecond);
BENCHMARK(Chain50)->Unit(benchmark::kMillisecond);
BENCHMARK(Fan200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("Chain50", "NoDeps");
    reporter.PrintRatio("Fan200", "NoDeps");
    benchmark::Shutdown();
    return 0;
}
