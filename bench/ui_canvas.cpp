// The canvases (the rasteriser alone is ui_raster) against the least their work costs: RaycastAll over 10,000
// graphics of one canvas against a plain loop of rectangle tests over the same rectangles; and a full-HD
// frame of one canvas with a full-screen half-transparent quad (layout, mesh check, drawing through the
// rasteriser) against a memcpy of the frame's pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "RatioReporter.h"
#include "platform/host/Screen.h"
#include "platform/math/Rect.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GraphicRaycaster.h"
#include "support/TestWorld.h"

namespace {

constexpr int kGraphics = 10000;

// 100 x 100 graphics of 20 x 10 units in a grid over a 2000 x 1000 canvas.
engine::Rect GridRect(int index) {
    return {static_cast<float>(index % 100) * 20.0f, static_cast<float>(index / 100) * 10.0f, 20.0f, 10.0f};
}

void RaycastAllOverTenThousandGraphics(benchmark::State& state) {
    keel::test::TestWorld world;
    world->GetScreen().SetResolution(2000, 1000);
    auto& events = world->CreateObject("EventSystem").AddComponent<engine::EventSystem>();
    engine::SceneObject& canvas = world->CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    canvas.AddComponent<engine::GraphicRaycaster>();
    for (int i = 0; i < kGraphics; ++i) {
        engine::SceneObject& object = world->CreateObject("G", &canvas);
        engine::RectTransform& rect = object.AddRectTransform();
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition(GridRect(i).Min());
        rect.SetSizeDelta(GridRect(i).Size());
        object.AddComponent<engine::Graphic>();
    }
    world.Frame();
    int point = 0;
    for (auto _ : state) {
        const engine::Vector2 at(static_cast<float>(point * 37 % 2000) + 0.5f,
                                 static_cast<float>(point * 13 % 1000) + 0.5f);
        ++point;
        const auto hits = events.RaycastAll(at);
        if (hits.size() != 1) {
            state.SkipWithError("a grid point is in exactly one graphic");
        }
        benchmark::DoNotOptimize(hits.data());
    }
}

void PlainRectangleTests(benchmark::State& state) {
    std::vector<engine::Rect> rects;
    for (int i = 0; i < kGraphics; ++i) {
        rects.push_back(GridRect(i));
    }
    int point = 0;
    for (auto _ : state) {
        const engine::Vector2 at(static_cast<float>(point * 37 % 2000) + 0.5f,
                                 static_cast<float>(point * 13 % 1000) + 0.5f);
        ++point;
        std::vector<const engine::Rect*> hits;
        for (const engine::Rect& rect : rects) {
            if (rect.Contains(at)) {
                hits.push_back(&rect);
            }
        }
        benchmark::DoNotOptimize(hits.data());
    }
}

void FullScreenAlphaQuadFrame(benchmark::State& state) {
    keel::test::TestWorld world;
    world->GetScreen().SetResolution(1920, 1080);
    engine::SceneObject& canvas = world->CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    engine::SceneObject& veil = world->CreateObject("Veil", &canvas);
    engine::RectTransform& rect = veil.AddRectTransform();
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 1});
    rect.SetSizeDelta({0, 0});
    veil.AddComponent<engine::Graphic>().SetColor({1, 1, 1, 0.5f});
    for (auto _ : state) {
        world.Frame();
        benchmark::DoNotOptimize(world->Framebuffer().Pixels().data());
    }
}

void FramebufferMemcpy(benchmark::State& state) {
    std::vector<engine::Color32> from(1920 * 1080, {10, 20, 30, 255});
    std::vector<engine::Color32> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(engine::Color32));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(RaycastAllOverTenThousandGraphics)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PlainRectangleTests)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FullScreenAlphaQuadFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FramebufferMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("RaycastAllOverTenThousandGraphics/real_time", "PlainRectangleTests/real_time");
    reporter.PrintRatio("FullScreenAlphaQuadFrame/real_time", "FramebufferMemcpy/real_time");
    benchmark::Shutdown();
    return 0;
}
