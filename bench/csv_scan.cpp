// Scanning and parsing one 200 MB table on one thread: the table loader's line reader, field
// scanner and number parsers against a plain split at every comma with std::from_chars.
// The loader keeps every row (its field list and unescaped texts go to the table's arena); the
// baseline keeps nothing. The arena is measured twice: reused, which is the scan alone, and fresh,
// which adds the kernel's first touch of the memory that a loaded table occupies.
// Prints the ratios at the end; above 1 means the loader's path is faster.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory_resource>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/CavParser.h"
#include "services/DataManager.h"
#include "services/TextLineReader.h"
#include "support/TempFolder.h"

namespace {

constexpr std::size_t kTableBytes = 200U << 20U;
constexpr std::string_view kReused = "CavParserAndFastParse/ReusedArena";
constexpr std::string_view kFresh = "CavParserAndFastParse/FreshArena";
constexpr std::string_view kBaseline = "SplitAtCommasAndFromChars";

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

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::string& Table() {
    static const std::string text = [] {
        const keel::test::TempFolder folder;
        const auto path = folder.path() / "t_bench.csv";
        std::ofstream(path, std::ios::binary) << MakeTable(kTableBytes);
        return ReadFile(path);
    }();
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
    std::pmr::monotonic_buffer_resource arena;
    const Sums ours = ScanOurs(Table(), arena);
    const Sums baseline = ScanBaseline(Table());
    if (ours.integers != baseline.integers) {
        std::cerr << "the two scans disagree: " << ours.integers << " against " << baseline.integers << '\n';
        return 1;
    }
    benchmark::RegisterBenchmark(std::string(kReused).c_str(), BM_ReusedArena)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(std::string(kFresh).c_str(), BM_FreshArena)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(std::string(kBaseline).c_str(), BM_Baseline)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << fmt::format(
        "table scanner against split-and-from_chars: {:.2f}x with a reused arena, {:.2f}x with a fresh one\n",
        reporter.Time(kBaseline) / reporter.Time(kReused), reporter.Time(kBaseline) / reporter.Time(kFresh));
    benchmark::Shutdown();
}
