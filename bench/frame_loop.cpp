// Cost of one world frame with 10,000 components and 1,000 live routines, against the bare work it
// has to do: the same number of virtual Update calls and coroutine resumes in a plain loop. And
// one frame of the boot scene's update screen drawn at 1920x1080, against a copy of that frame.
#include <benchmark/benchmark.h>

#include <coroutine>
#include <cstring>
#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "platform/host/Screen.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/World.h"
#include "support/TestWorld.h"
#include "support/UpdateScreenDocument.h"
#include "update/UpdateUI.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kComponentsPerObject = 10;
constexpr int kRoutines = 1000;

int64_t g_work = 0;

class Ticker : public engine::Component {
protected:
    void Update() override { ++g_work; }
};

engine::Routine Looping() {
    for (;;) {
        ++g_work;
        co_await engine::NextFrame();
    }
}

void WorldFrame(benchmark::State& state) {
    keel::test::TestWorld world;
    engine::Component* host = nullptr;
    for (int i = 0; i < kObjects; ++i) {
        auto& object = world->CreateObject("object");
        for (int c = 0; c < kComponentsPerObject; ++c) {
            host = &object.AddComponent<Ticker>();
        }
    }
    for (int i = 0; i < kRoutines; ++i) {
        host->StartRoutine(Looping());
    }
    world.Frame();
    for (auto _ : state) {
        world.Frame(0.016);
    }
    benchmark::DoNotOptimize(g_work);
    state.counters["components"] = kObjects * kComponentsPerObject;
    state.counters["routines"] = static_cast<double>(world->Routines().RunningCount());
}

// The peer: virtual calls through a vector and direct coroutine resumes, nothing else.
struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};
// Two kinds, so the compiler cannot turn the calls into direct ones.
struct PlainTicker : PlainBase {
    void Update() override { ++g_work; }
};
struct OtherTicker : PlainBase {
    void Update() override { g_work += 2; }
};

struct PlainCoroutine {
    struct promise_type {
        PlainCoroutine get_return_object() {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    std::coroutine_handle<promise_type> handle;
};

PlainCoroutine PlainLooping() {
    for (;;) {
        ++g_work;
        co_await std::suspend_always();
    }
}

void PlainLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<PlainBase>> components;
    for (int i = 0; i < kObjects * kComponentsPerObject; ++i) {
        if (i % 2 == 0) {
            components.push_back(std::make_unique<PlainTicker>());
        } else {
            components.push_back(std::make_unique<OtherTicker>());
        }
    }
    std::vector<std::coroutine_handle<>> routines;
    for (int i = 0; i < kRoutines; ++i) {
        routines.push_back(PlainLooping().handle);
    }
    for (auto _ : state) {
        for (auto& component : components) {
            component->Update();
        }
        for (auto routine : routines) {
            routine.resume();
        }
    }
    for (auto routine : routines) {
        routine.destroy();
    }
    benchmark::DoNotOptimize(g_work);
}

// The update screen downloading at 40 %: nothing changes between frames, so each one is the canvas
// update with clean meshes and layouts and the drawing of every graphic and label.
void BootSceneFrame(benchmark::State& state) {
    keel::test::TestWorld world;
    world->GetScreen().SetResolution(1920, 1080);
    engine::SceneDocument::Instantiate(world.world(), keel::test::UpdateScreenDocument());
    UpdateUI* screen = world->FindObjectOfType<UpdateUI>();
    screen->SetInfo("正在下载更新 1.14MB/2.86MB");
    screen->SetProgress(0.4f);
    world.Frame();
    for (auto _ : state) {
        world.Frame(0.016);
    }
    benchmark::DoNotOptimize(world->Framebuffer().Pixels().data());
}

// The peer: copying the 1920x1080 RGBA frame once.
void FrameCopy(benchmark::State& state) {
    const std::vector<uint8_t> source(size_t{1920} * 1080 * 4, 7);
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(target.data());
}

}  // namespace

BENCHMARK(WorldFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BootSceneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("WorldFrame", "PlainLoop");
    reporter.PrintRatio("BootSceneFrame", "FrameCopy");
    benchmark::Shutdown();
    return 0;
}
