// The software rasteriser at the screen's size: one full-screen translucent quad blended over a
// 1920x1080 frame (the axis-aligned path, tiles on one thread and on every core), and one textured
// with bilinear filtering, through the axis-aligned path and as its two triangles, against a memcpy
// of the same frame, the least any full-screen pass costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "platform/raster/Rasteriser.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

void FullScreenAlphaQuad(benchmark::State& state) {
    engine::Image frame(kWidth, kHeight, {30, 60, 90, 255});
    engine::Rasteriser rasteriser(frame, static_cast<int>(state.range(0)));
    const engine::Color32 color{255, 255, 255, 100};
    const std::array<engine::RasterVertex, 4> quad{engine::RasterVertex{{0, 0}, color, {0, 0}},
                                                   engine::RasterVertex{{kWidth, 0}, color, {1, 0}},
                                                   engine::RasterVertex{{kWidth, kHeight}, color, {1, 1}},
                                                   engine::RasterVertex{{0, kHeight}, color, {0, 1}}};
    for (auto _ : state) {
        rasteriser.DrawQuad(quad);
        rasteriser.Flush();
        benchmark::DoNotOptimize(frame.Pixels().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

// A 256 x 256 texture of translucent texels, magnified over the whole frame with a tint.
void FullScreenTexturedQuad(benchmark::State& state, bool asTriangles) {
    engine::Image frame(kWidth, kHeight, {30, 60, 90, 255});
    engine::Image texture(256, 256);
    for (int32_t y = 0; y < texture.Height(); ++y) {
        for (int32_t x = 0; x < texture.Width(); ++x) {
            texture.SetPixel(x, y, {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                    static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(64 + (x + y) % 128)});
        }
    }
    engine::Rasteriser rasteriser(frame, static_cast<int>(state.range(0)));
    const engine::RasterState textured{&texture, engine::TextureFilter::Bilinear, engine::TextureWrap::Clamp, {}};
    const engine::Color32 tint{255, 240, 220, 255};
    const std::array<engine::RasterVertex, 4> quad{engine::RasterVertex{{0, 0}, tint, {0, 0}},
                                                   engine::RasterVertex{{kWidth, 0}, tint, {1, 0}},
                                                   engine::RasterVertex{{kWidth, kHeight}, tint, {1, 1}},
                                                   engine::RasterVertex{{0, kHeight}, tint, {0, 1}}};
    for (auto _ : state) {
        if (asTriangles) {
            rasteriser.DrawTriangle({quad[0], quad[1], quad[2]}, textured);
            rasteriser.DrawTriangle({quad[0], quad[2], quad[3]}, textured);
        } else {
            rasteriser.DrawQuad(quad, textured);
        }
        rasteriser.Flush();
        benchmark::DoNotOptimize(frame.Pixels().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

void FrameMemcpy(benchmark::State& state) {
    const std::vector<engine::Color32> source(std::size_t{kWidth} * kHeight,
                                              engine::Color32{30, 60, 90, 255});
    std::vector<engine::Color32> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(engine::Color32));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

}  // namespace

// 1: one tile at a time; 0: as many tiles at once as the machine has threads.
BENCHMARK(FullScreenAlphaQuad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(FullScreenTexturedQuad, quad, false)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(FullScreenTexturedQuad, triangles, true)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FrameMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("FullScreenAlphaQuad/1/real_time", "FrameMemcpy/real_time");
    reporter.PrintRatio("FullScreenAlphaQuad/0/real_time", "FrameMemcpy/real_time");
    for (const char* path : {"quad", "triangles"}) {
        for (const char* threads : {"1", "0"}) {
            reporter.PrintRatio(std::string("FullScreenTexturedQuad/") + path + "/" + threads + "/real_time",
                                "FrameMemcpy/real_time");
        }
    }
    benchmark::Shutdown();
    return 0;
}
