// DataManager::Init on 200 tables of 500 MB in all, on 1, 2, 4, ... threads and on every core,
// next to the machine's memory copy bandwidth on as many threads, which bounds what parallel
// loading can gain. Also prints the memory that a stored row takes. Run by hand; prints the
// ratios at the end.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "platform/host/RuntimePlatform.h"
#include "services/DataManager.h"
#include "support/TestWorld.h"

namespace {

using GameDll::DataManager;

constexpr int kTables = 200;
constexpr std::size_t kTotalBytes = 500U << 20U;
constexpr std::size_t kCopyBytes = 1U << 30U;

// Rows like those of the scan benchmark: numbers, short texts, and now and then a quoted text.
std::string MakeTable(std::size_t bytes, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string text =
        "id,type,level,exp,rate,weight,count,flag,name,icon,desc\n"
        "int,int,int,long,float,double,int,int,string,string,string\n"
        "编号,类型,等级,经验,比率,重量,数量,标记,名字,图标,说明\n";
    for (std::int64_t id = 1; text.size() < bytes; ++id) {
        const std::uint64_t r = random();
        fmt::format_to(std::back_inserter(text), "{},{},{},{},0.{},{}.5,{},{},item_{},icon/{}.png,", id,
                       r % 16, r % 100, static_cast<std::int64_t>(r >> 20U), r % 1000, r % 100000, r % 999,
                       r % 2, id, r % 5000);
        text += r % 4 == 0 ? "\"强化后攻击+10, 防御+\"\"5\"\"\"\n" : "普通的道具说明文字\n";
    }
    return text;
}

// Table sizes from 1 to 20 units, so that a few large tables sit among many small ones.
std::vector<std::size_t> TableSizes() {
    std::vector<std::size_t> units(kTables);
    std::size_t totalUnits = 0;
    for (int i = 0; i < kTables; ++i) {
        units[i] = 1 + static_cast<std::size_t>(i * 7 % 20);
        totalUnits += units[i];
    }
    for (std::size_t& size : units) {
        size = size * kTotalBytes / totalUnits;
    }
    return units;
}

// The test world (its writable folder is a temporary folder) with the table files in place.
class TableFolder {
public:
    TableFolder() {
        const std::filesystem::path folder = m_World.writableFolder() / "android" / "codeconfig" / "config";
        std::filesystem::create_directories(folder);
        std::string index = "id,name\nint,string\n编号,表名\n";
        const std::vector<std::size_t> sizes = TableSizes();
        for (int i = 0; i < kTables; ++i) {
            const std::string name = fmt::format("t_bench{}", i);
            index += fmt::format("{},{}\n", i + 1, name);
            const std::string text = MakeTable(sizes[i], static_cast<std::uint64_t>(i));
            std::ofstream(folder / (name + ".csv"), std::ios::binary) << text;
            m_TextBytes += text.size();
        }
        std::ofstream(folder / "t_tableBean.csv", std::ios::binary) << index;
    }

    std::size_t TextBytes() const { return m_TextBytes; }

private:
    keel::test::TestWorld m_World{engine::RuntimePlatform::Android};
    std::size_t m_TextBytes = 0;
};

TableFolder* g_Tables = nullptr;

void Load(benchmark::State& state, int threads) {
    tbb::task_arena arena(threads);
    for (auto _ : state) {
        state.PauseTiming();
        // Every load starts from memory the process has to fault in, as the first load of a game
        // does, whatever earlier runs left to the allocator.
        DataManager::ClearConfig();
        malloc_trim(0);
        state.ResumeTiming();
        arena.execute([] { DataManager::Init(); });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_Tables->TextBytes()));
}

// The argument is the number of threads.
void BM_Init(benchmark::State& state) {
    Load(state, static_cast<int>(state.range(0)));
}

// A streaming copy of kCopyBytes split over `threads` workers: the memory system's own scaling.
void Copy(benchmark::State& state, int threads) {
    std::vector<char> from(kCopyBytes, 1);
    std::vector<char> to(kCopyBytes, 2);
    tbb::task_arena arena(threads);
    constexpr std::size_t kChunk = 4U << 20U;
    for (auto _ : state) {
        arena.execute([&] {
            tbb::parallel_for(std::size_t{0}, kCopyBytes / kChunk, [&](std::size_t chunk) {
                std::memcpy(to.data() + chunk * kChunk, from.data() + chunk * kChunk, kChunk);
            });
        });
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(2 * state.iterations() * kCopyBytes));
}

void BM_Copy(benchmark::State& state) {
    Copy(state, static_cast<int>(state.range(0)));
}

// Resident bytes of the process (from /proc/self/statm, in pages).
std::size_t ResidentBytes() {
    std::size_t sizePages = 0;
    std::size_t residentPages = 0;
    std::ifstream("/proc/self/statm") >> sizePages >> residentPages;
    return residentPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Resident memory that the stored tables take, per row, next to the text bytes per row. Freed
// memory is handed back to the system first, so that the difference is what the tables hold.
void PrintMemoryPerRow() {
    DataManager::ClearConfig();
    malloc_trim(0);
    const std::size_t before = ResidentBytes();
    DataManager::Init();
    const std::size_t after = ResidentBytes();
    std::size_t rows = 0;
    for (int i = 0; i < kTables; ++i) {
        rows += DataManager::GetAllIntRows(fmt::format("t_bench{}.csv", i))->Count();
    }
    const double perRow = static_cast<double>(after - before) / static_cast<double>(rows);
    const double textPerRow = static_cast<double>(g_Tables->TextBytes()) / static_cast<double>(rows);
    std::cout << fmt::format(
        "memory per stored row: {:.1f} bytes ({:.1f} of them its text, {:.1f} the rest); {} rows\n", perRow,
        textPerRow, perRow - textPerRow, rows);
}

// Keeps each run's rate by benchmark and thread count, so that the ratios can be printed after
// the console report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) {
                m_Rates[{run.run_name.function_name, std::stoi(run.run_name.args)}] = rate->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The rate on `threads` over the rate on one thread; 0 when either did not run.
    double Scaling(const std::string& name, int threads) const {
        const auto many = m_Rates.find({name, threads});
        const auto one = m_Rates.find({name, 1});
        if (many == m_Rates.end() || one == m_Rates.end() || one->second <= 0.0) {
            return 0.0;
        }
        return many->second / one->second;
    }

private:
    std::map<std::pair<std::string, int>, double> m_Rates;
};

}  // namespace

int main(int argc, char** argv) {
    TableFolder tables;
    g_Tables = &tables;
    const int cores = tbb::this_task_arena::max_concurrency();
    std::vector<int> threadCounts;
    for (int threads = 1; threads < cores; threads *= 2) {
        threadCounts.push_back(threads);
    }
    threadCounts.push_back(cores);
    for (const int threads : threadCounts) {
        benchmark::RegisterBenchmark("BM_Init", BM_Init)
            ->Arg(threads)
            ->Iterations(threads == 1 ? 3 : 8)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const int threads : threadCounts) {
        benchmark::RegisterBenchmark("BM_Copy", BM_Copy)
            ->Arg(threads)
            ->Iterations(threads == 1 ? 5 : 20)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::cout << "threads  Init speed-up  per core  copy speed-up  per core\n";
    for (const int threads : threadCounts) {
        const double load = reporter.Scaling("BM_Init", threads);
        const double copy = reporter.Scaling("BM_Copy", threads);
        std::cout << fmt::format("{:7}  {:12.2f}x  {:8.2f}  {:12.2f}x  {:8.2f}\n", threads, load,
                                 load / threads, copy, copy / threads);
    }
    PrintMemoryPerRow();
    benchmark::Shutdown();
}
