// One 200 MB table on one thread, two ways.
// From the file: DataManager::Init loading it (the index and this one table) against just reading
// the file into a new buffer, and against the plain way of reading it and splitting every line at
// its commas with std::from_chars for the numbers. Init is measured warm (the memory of the tables
// it clears is recycled for the load, as in every reload) and cold (all memory fresh, as in the
// first load of a process).
// In memory: the loader's line reader, field scanner and number parsers against the same plain
// split of text already read. The scanner keeps every row (its bounds go to the arena, and a line
// with quoted fields is copied there); the split keeps nothing. The arena is reused, or made afresh
// each time, which adds the kernel's first touch of the memory that the rows occupy.
// Prints the ratios at the end.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <malloc.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory_resource>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "platform/host/RuntimePlatform.h"
#include "services/CavParser.h"
#include "services/DataManager.h"
#include "services/TextLineReader.h"
#include "support/TestWorld.h"

namespace {

constexpr std::size_t kTableBytes = 200U << 20U;
constexpr std::string_view kReused = "CavParserAndFastParse/ReusedArena";
constexpr std::string_view kFresh = "CavParserAndFastParse/FreshArena";
constexpr std::string_view kBaseline = "SplitAtCommasAndFromChars";
constexpr std::string_view kInitWarm = "FromFile/DataManagerInit/Warm";
constexpr std::string_view kInitCold = "FromFile/DataManagerInit/Cold";
constexpr std::string_view kReadOnly = "FromFile/ReadOnly";
constexpr std::string_view kNaive = "FromFile/ReadSplitAndFromChars";

// Columns 0-2 and 6-7 are ints, 3 a long, 4 a float, 5 a double; texts follow. Only the last
// column ever has quotes, so the baseline, which knows nothing of quotes, sees the same numbers.
std::string MakeTable(std::size_t bytes) {
    std::mt19937_64 random(7);
    std::string text =
        "id,type,level,exp,rate,weight,count,flag,name,icon,desc\n"
        "int,int,int,long,float,double,int,int,string,string,string\n"
        "编号,类型,等级,经验,比率,重量,数量,标记,名字,图标,说明\n";
    for (std::int64_t id = 1; text.size() < bytes; ++id) {
        const std::uint64_t r = random();
        fmt::format_to(std::back_inserter(text), "{},{},{},{},{}.{},{}.{:04},{},{},item_{},icon/{}.png,", id,
                       r % 16, r % 100, static_cast<std::int64_t>(r >> 20U), r % 10, r % 1000, r % 100000,
                       r % 10000, r % 999, r % 2, id, r % 5000);
        text += r % 4 == 0 ? "\"强化后攻击+10, 防御+\"\"5\"\"\"\n" : "普通的道具说明文字\n";
    }
    return text;
}

// The table as the only one of the index, in the table folder of a test world (whose writable
// folder is a temporary folder).
class TableFolder {
public:
    TableFolder() {
        const std::filesystem::path folder = m_World.writableFolder() / "android" / "codeconfig" / "config";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "t_tableBean.csv", std::ios::binary)
            << "id,name\nint,string\n编号,表名\n1,t_bench\n";
        m_Table = folder / "t_bench.csv";
        std::ofstream(m_Table, std::ios::binary) << MakeTable(kTableBytes);
    }

    const std::filesystem::path& Table() const { return m_Table; }

private:
    keel::test::TestWorld m_World{engine::RuntimePlatform::Android};
    std::filesystem::path m_Table;
};

TableFolder* g_Folder = nullptr;

// The whole file in a new buffer, the plain way.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text(std::filesystem::file_size(path), '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

const std::string& Table() {
    static const std::string text = ReadFile(g_Folder->Table());
    return text;
}

struct Sums {
    std::int64_t integers = 0;
    double reals = 0.0;
};

Sums ScanOurs(std::string_view text, std::pmr::memory_resource& arena) {
    GameDll::CavParser parser(arena);
    GameDll::TextLineReader reader(text);
    for (int header = 0; header < 3; ++header) {
        reader.ReadLine();
    }
    Sums sums;
    while (const auto line = reader.ReadLine()) {
        const GameDll::Row row = parser.GetStringMemories(*line);
        std::int32_t intValue = 0;
        std::int64_t longValue = 0;
        float floatValue = 0.0F;
        double doubleValue = 0.0;
        for (const std::size_t column : {0, 1, 2, 6, 7}) {
            GameDll::DataManager::FastParseInt(row[column], intValue);
            sums.integers += intValue;
        }
        GameDll::DataManager::FastParseLong(row[3], longValue);
        GameDll::DataManager::FastParseFloat(row[4], floatValue);
        GameDll::DataManager::FastParseDouble(row[5], doubleValue);
        sums.integers += longValue;
        sums.reals += floatValue + doubleValue;
    }
    return sums;
}

template <typename T>
T FromChars(std::string_view field) {
    T value{};
    std::from_chars(field.data(), field.data() + field.size(), value);
    return value;
}

Sums ScanBaseline(std::string_view text) {
    std::vector<std::string_view> fields;
    Sums sums;
    std::size_t position = 0;
    for (int header = 0; header < 3; ++header) {
        position = text.find('\n', position) + 1;
    }
    while (position < text.size()) {
        const std::size_t end = std::min(text.find('\n', position), text.size());
        const std::string_view line = text.substr(position, end - position);
        position = end + 1;
        fields.clear();
        for (std::size_t start = 0;;) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
        for (const std::size_t column : {0, 1, 2, 6, 7}) {
            sums.integers += FromChars<std::int32_t>(fields[column]);
        }
        sums.integers += FromChars<std::int64_t>(fields[3]);
        sums.reals += FromChars<float>(fields[4]) + FromChars<double>(fields[5]);
    }
    return sums;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Table().size()));
}

void BM_InitWarm(benchmark::State& state) {
    tbb::task_arena oneThread(1);
    oneThread.execute([] { GameDll::DataManager::Init(); });
    for (auto _ : state) {
        oneThread.execute([] { GameDll::DataManager::Init(); });
    }
    SetBytes(state);
}

void BM_InitCold(benchmark::State& state) {
    tbb::task_arena oneThread(1);
    for (auto _ : state) {
        state.PauseTiming();
        GameDll::DataManager::ClearConfig();
        malloc_trim(0);
        state.ResumeTiming();
        oneThread.execute([] { GameDll::DataManager::Init(); });
    }
    SetBytes(state);
}

void BM_ReadOnly(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadFile(g_Folder->Table()));
    }
    SetBytes(state);
}

void BM_Naive(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanBaseline(ReadFile(g_Folder->Table())));
    }
    SetBytes(state);
}

void BM_ReusedArena(benchmark::State& state) {
    // Room for the rows of one pass, touched once before the timing starts.
    std::vector<std::byte> memory(3 * Table().size());
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource arena(memory.data(), memory.size(),
                                                  std::pmr::null_memory_resource());
        benchmark::DoNotOptimize(ScanOurs(Table(), arena));
    }
    SetBytes(state);
}

void BM_FreshArena(benchmark::State& state) {
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource arena;
        benchmark::DoNotOptimize(ScanOurs(Table(), arena));
    }
    SetBytes(state);
}

void BM_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanBaseline(Table()));
    }
    SetBytes(state);
}

// Keeps each run's time so that the ratio can be printed after the console report.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Time(std::string_view name) const {
        for (const auto& [runName, time] : m_Times) {
            if (runName.starts_with(name)) {
                return time;
            }
        }
        return 0.0;
    }

private:
    std::map<std::string, double> m_Times;
};

}  // namespace

int main(int argc, char** argv) {
    TableFolder folder;
    g_Folder = &folder;
    std::pmr::monotonic_buffer_resource arena;
    const Sums ours = ScanOurs(Table(), arena);
    const Sums baseline = ScanBaseline(Table());
    if (ours.integers != baseline.integers) {
        std::cerr << "the two scans disagree: " << ours.integers << " against " << baseline.integers << '\n';
        return 1;
    }
    const auto add = [](std::string_view name, void (*function)(benchmark::State&)) {
        benchmark::RegisterBenchmark(std::string(name).c_str(), function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    };
    add(kInitWarm, BM_InitWarm);
    add(kInitCold, BM_InitCold);
    add(kReadOnly, BM_ReadOnly);
    add(kNaive, BM_Naive);
    add(kReused, BM_ReusedArena);
    add(kFresh, BM_FreshArena);
    add(kBaseline, BM_Baseline);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](std::string_view over, std::string_view under) {
        return reporter.Time(over) / reporter.Time(under);
    };
    std::cout << fmt::format(
        "from the file: Init warm {:.2f}x as fast as read-split-from_chars, {:.2f} of the time of a read "
        "alone; cold {:.2f}x and {:.2f}\n",
        ratio(kNaive, kInitWarm), ratio(kInitWarm, kReadOnly), ratio(kNaive, kInitCold),
        ratio(kInitCold, kReadOnly));
    std::cout << fmt::format(
        "in memory: table scanner against split-and-from_chars: {:.2f}x with a reused arena, {:.2f}x with a "
        "fresh one\n",
        ratio(kBaseline, kReused), ratio(kBaseline, kFresh));
    benchmark::Shutdown();
}
