// The game-facing UI pieces against the least their work costs: the red-dot tree with 10,000
// leaves under 100 parents, all set in one frame and updated until the root holds their sum (each
// parent is recomputed once per changed child, as the tree is specified), against one plain
// summation of the same values; and the link tags of a megabyte of hostile text (opening tags
// that are never closed) against a plain find scan for the opening tag over the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "boot/UDebug.h"
#include "ui/HyperlinkMarkup.h"
#include "ui/RedDotController.h"

namespace {

constexpr int kParents = 100;
constexpr int kLeavesPerParent = 100;

std::vector<std::string> LeafKeys() {
    std::vector<std::string> keys;
    for (int parent = 0; parent < kParents; ++parent) {
        for (int leaf = 0; leaf < kLeavesPerParent; ++leaf) {
            keys.push_back("screen" + std::to_string(parent) + ".tab" + std::to_string(leaf));
        }
    }
    return keys;
}

void RedDotsSetAndSettle(benchmark::State& state) {
    UDebug::EnableLogging = false;
    const std::vector<std::string> keys = LeafKeys();
    RedDotController controller;
    int32_t round = 0;
    for (auto _ : state) {
        ++round;
        for (const std::string& key : keys) {
            controller.SetNodeValue(key, round);
        }
        controller.Update();  // the parents, each once per child
        controller.Update();  // the root, once per parent recompute
        if (controller.Root().Value() != round * kParents * kLeavesPerParent) {
            state.SkipWithError("the root did not settle in two updates");
        }
    }
}

void PlainSummation(benchmark::State& state) {
    std::vector<int32_t> leaves(std::size_t{kParents} * kLeavesPerParent);
    std::vector<int64_t> parents(kParents);
    int32_t round = 0;
    for (auto _ : state) {
        ++round;
        for (int32_t& leaf : leaves) {
            leaf = round;
        }
        int64_t root = 0;
        for (int parent = 0; parent < kParents; ++parent) {
            int64_t sum = 0;
            for (int leaf = 0; leaf < kLeavesPerParent; ++leaf) {
                sum += leaves[std::size_t(parent) * kLeavesPerParent + leaf];
            }
            parents[parent] = sum;
            root += sum;
        }
        benchmark::DoNotOptimize(root);
        benchmark::ClobberMemory();
    }
}

std::string HostileText() {
    std::string text;
    while (text.size() < (1u << 20)) {
        text.append("<a href=x>yy");
    }
    return text;
}

void LinkTagsOfHostileText(benchmark::State& state) {
    const std::string text = HostileText();
    for (auto _ : state) {
        HyperlinkMarkup::Output output = HyperlinkMarkup::Parse(text);
        benchmark::DoNotOptimize(output.text.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void FindScanOfHostileText(benchmark::State& state) {
    const std::string text = HostileText();
    for (auto _ : state) {
        size_t openers = 0;
        for (size_t at = text.find("<a href="); at != std::string::npos; at = text.find("<a href=", at + 1)) {
            ++openers;
        }
        benchmark::DoNotOptimize(openers);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

}  // namespace

BENCHMARK(RedDotsSetAndSettle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PlainSummation)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LinkTagsOfHostileText)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(FindScanOfHostileText)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    keel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("RedDotsSetAndSettle/real_time", "PlainSummation/real_time");
    reporter.PrintRatio("LinkTagsOfHostileText/real_time", "FindScanOfHostileText/real_time");
    benchmark::Shutdown();
    return 0;
}
