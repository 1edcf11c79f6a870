// Cost of CounterManager.Update with 10,000 live timers, per timer, against a plain loop over
// 10,000 structs doing the same arithmetic and calls; and the allocations of the steady state,
// counted by replacing the global allocation functions of this program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "RatioReporter.h"
#include "services/CounterManager.h"
#include "support/TestWorld.h"

namespace {

// Allocations made by this thread; other threads of the world do not count.
thread_local int64_t t_allocations = 0;

void* Allocate(std::size_t size) {
    ++t_allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    ++t_allocations;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
    if (void* block = std::aligned_alloc(align, rounded)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

// The library's other forms (arrays, nothrow, sized) forward to these.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace {

constexpr int kTimers = 10000;
constexpr double kFrameSeconds = 0.016;
// Intervals of 8 to 64 frames of 16 ms: about one timer in 25 fires in each update.
constexpr int kIntervalKinds = 8;
// Every pattern of firings has happened once this many updates have run (the least common
// multiple of the intervals in frames).
constexpr int kFiringCycle = 6720;

int32_t IntervalOf(int index) {
    return 128 * (1 + index % kIntervalKinds);
}

// Timing per timer and per update, and the allocations between `before` and now per update;
// a steady state that allocates fails the benchmark.
void Report(benchmark::State& state, int64_t allocationsBefore) {
    const double perFrame =
        static_cast<double>(t_allocations - allocationsBefore) / static_cast<double>(state.iterations());
    state.counters["timers"] = kTimers;
    state.counters["time_per_timer"] = benchmark::Counter(
        kTimers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = perFrame;
    if (perFrame != 0.0) {
        state.SkipWithError("allocations in the steady state");
    }
}

void CounterManagerUpdate(benchmark::State& state) {
    keel::test::TestWorld world;
    world.Frame(kFrameSeconds);
    GameDll::CounterManager timers;
    int64_t fired = 0;
    for (int i = 0; i < kTimers; ++i) {
        timers.AddCounter(IntervalOf(i), 0, [&fired] { ++fired; });
    }
    timers.Update();
    const int64_t allocationsBefore = t_allocations;
    for (auto _ : state) {
        timers.Update();
    }
    Report(state, allocationsBefore);
    benchmark::DoNotOptimize(fired);
}

// One-shot timers that register a successor when they fire: timers end and start in every update,
// and their storage comes back from the pool.
struct Rearm {
    GameDll::CounterManager* timers;
    int32_t interval;
    void operator()() const { timers->AddCounter(interval, 1, *this); }
};

void CounterManagerChurn(benchmark::State& state) {
    keel::test::TestWorld world;
    world.Frame(kFrameSeconds);
    GameDll::CounterManager timers;
    for (int i = 0; i < kTimers; ++i) {
        timers.AddCounter(IntervalOf(i), 1, Rearm{&timers, IntervalOf(i)});
    }
    for (int i = 0; i < kFiringCycle; ++i) {
        timers.Update();
    }
    const int64_t allocationsBefore = t_allocations;
    for (auto _ : state) {
        timers.Update();
    }
    Report(state, allocationsBefore);
}

// The peer: the same fields, arithmetic and callbacks in one vector, without registration order,
// removal or a scratch list.
struct PlainTimer {
    std::function<void()> perCall;
    int32_t interval;
    int32_t totalCount;
    bool loop;
    int32_t pastTime;
};

void PlainLoop(benchmark::State& state) {
    keel::test::TestWorld world;
    world.Frame(kFrameSeconds);
    int64_t fired = 0;
    std::vector<PlainTimer> timers;
    for (int i = 0; i < kTimers; ++i) {
        timers.push_back(PlainTimer{[&fired] { ++fired; }, IntervalOf(i), 0, true, 0});
    }
    const int64_t allocationsBefore = t_allocations;
    for (auto _ : state) {
        const auto elapsed = static_cast<int32_t>(world->GetTime().deltaTime() * 1000.0);
        for (PlainTimer& timer : timers) {
            const int64_t sum = static_cast<int64_t>(timer.pastTime) + elapsed;
            timer.pastTime = static_cast<int32_t>(std::clamp<int64_t>(
                sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            if (timer.pastTime < timer.interval) {
                continue;
            }
            timer.pastTime = 0;
            timer.perCall();
            if (timer.totalCount > std::numeric_limits<int32_t>::min()) {
                --timer.totalCount;
            }
        }
    }
    Report(state, allocationsBefore);
    benchmark::DoNotOptimize(fired);
}

}  // namespace

BENCHMARK(CounterManagerUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(CounterManagerChurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("CounterManagerUpdate", "PlainLoop");
    benchmark::Shutdown();
    return 0;
}
