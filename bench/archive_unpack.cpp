// Unpacking a resource archive of realistic content (mixed sizes, compressible text and
// incompressible images) against the command-line tools, in the same run:
//   pack.zip  through engine::ZipArchive on THREADS threads, against `unzip -q` and `bsdtar -xf`;
//   patch.7z  through engine::SevenZipArchive, against `7z x` (its default threads), for an
//             archive written by keel-publish (SevenZipFileWriter) and for two written by 7-Zip
//             itself (`7z a -mx=5`, solid and `-ms=off`); the ratios are printed with their spread
//             over the rounds.
// Ours starts from the archive's bytes in memory, as the update holds them, and ends once every
// file is durable (one syncfs); the tools read the archive from the page cache and leave their
// files in it, so their time is also printed with the `sync` that would make them durable.
//
// Pin the run to the cores the contenders share, with THREADS set to their count, so that the
// tools and ours get the same machine:
//
//   taskset -c 0-6 keel_bench_archive_unpack [MEGABYTES=300] [FILES=3000] [ROUNDS=3] [THREADS=4]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/SevenZipArchive.h"
#include "platform/archive/ZipArchive.h"
#include "publisher/SevenZipFileWriter.h"
#include "support/ChildProcess.h"
#include "support/ScopedWorkingFolder.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

class Random {
public:
    explicit Random(std::uint64_t seed) : m_State(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t Next() {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 7;
        m_State ^= m_State << 17;
        return m_State;
    }
    double Unit() { return static_cast<double>(Next() >> 11) / static_cast<double>(1ULL << 53); }

private:
    std::uint64_t m_State;
};

// Compressed images and bundles: nothing left for deflate or LZMA to find.
std::string Incompressible(std::size_t bytes, Random& random) {
    std::string data(bytes, '\0');
    for (std::size_t at = 0; at < bytes; at += 8) {
        const std::uint64_t word = random.Next();
        std::memcpy(data.data() + at, &word, std::min<std::size_t>(8, bytes - at));
    }
    return data;
}

// Configuration tables and scripts: rows of words and numbers, about 4:1 under deflate.
std::string Compressible(std::size_t bytes, Random& random) {
    static const char* const kWords[] = {"id", "name",  "icon_", "level", "reward", "skill", "damage",
                                         "cd", "buff_", "任务",  "奖励",  "道具",   "true",  "false"};
    std::string data;
    data.reserve(bytes + 32);
    while (data.size() < bytes) {
        for (int column = 0; column < 8; ++column) {
            data += kWords[random.Next() % std::size(kWords)];
            data += std::to_string(random.Next() % 5000);
            data += column == 7 ? '\n' : ',';
        }
    }
    data.resize(bytes);
    return data;
}

struct Content {
    std::size_t files = 0;
    std::size_t bytes = 0;
    std::size_t compressibleBytes = 0;
};

// Sizes are log-uniform between 512 bytes and 4 MiB, scaled to the total: many small files and a
// few large ones, as in a resource folder. Three files in five are incompressible.
Content WriteContent(const fs::path& root, std::size_t totalBytes, std::size_t files) {
    Random random(2024);
    std::vector<double> sizes(files);
    for (double& size : sizes) {
        size = std::exp(std::log(512.0) + random.Unit() * (std::log(4.0 * (1 << 20)) - std::log(512.0)));
    }
    double sum = 0;
    for (const double size : sizes) {
        sum += size;
    }
    Content content;
    for (std::size_t index = 0; index < files; ++index) {
        const std::size_t size =
            std::max<std::size_t>(1, static_cast<std::size_t>(sizes[index] * totalBytes / sum));
        const bool compressible = index % 5 >= 3;
        const fs::path folder =
            root / "bundles" / ("group" + std::to_string(index % 16)) / ("set" + std::to_string(index % 97));
        fs::create_directories(folder);
        const std::string name = "asset" + std::to_string(index) + (compressible ? ".csv" : ".jpg");
        std::ofstream(folder / name, std::ios::binary)
            << (compressible ? Compressible(size, random) : Incompressible(size, random));
        ++content.files;
        content.bytes += size;
        content.compressibleBytes += compressible ? size : 0;
    }
    return content;
}

bool Run(const std::vector<std::string>& command) {
    if (keel::test::ChildProcess::Run(command) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.front().c_str());
        return false;
    }
    return true;
}

// The tools store names relative to the folder they run in.
bool RunIn(const fs::path& folder, const std::vector<std::string>& command) {
    const keel::test::ScopedWorkingFolder inFolder(folder);
    return Run(command);
}

// A 7z archive as keel-publish writes one.
bool WriteSevenZipAsPublished(const fs::path& root, const fs::path& archivePath) {
    std::vector<ArchiveFileEntry> entries;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            entries.push_back({item.path().lexically_relative(root).generic_string(), item.path()});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const ArchiveFileEntry& a, const ArchiveFileEntry& b) { return a.name < b.name; });
    try {
        SevenZipFileWriter::Write(archivePath, entries);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return false;
    }
    return true;
}

Bytes ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double MiB(std::uintmax_t bytes) {
    return static_cast<double>(bytes) / (1 << 20);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One contender: unpacks into the folder it is given; false when it failed.
struct Contender {
    std::string name;
    std::function<bool(const fs::path&)> unpack;
    // The tools leave dirty pages behind; ours does not.
    bool durable;
    std::vector<double> times;
    std::vector<double> syncTimes;
};

// Every contender must leave the same files behind, or its time means nothing.
bool HoldsContent(const fs::path& output, const Content& content) {
    Content found;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(output)) {
        if (item.is_regular_file()) {
            ++found.files;
            found.bytes += item.file_size();
        }
    }
    return found.files == content.files && found.bytes == content.bytes;
}

bool Measure(Contender& contender, const fs::path& output, const Content& content) {
    ::sync();
    const Clock::time_point start = Clock::now();
    if (!contender.unpack(output)) {
        std::fprintf(stderr, "%s failed\n", contender.name.c_str());
        return false;
    }
    contender.times.push_back(Seconds(start));
    const Clock::time_point syncStart = Clock::now();
    if (!contender.durable) {
        ::sync();
    }
    contender.syncTimes.push_back(Seconds(syncStart));
    const bool complete = HoldsContent(output, content);
    if (!complete) {
        std::fprintf(stderr, "%s left other files than the content\n", contender.name.c_str());
    }
    fs::remove_all(output);
    return complete;
}

template <class Archive, class... Options>
std::function<bool(const fs::path&)> Ours(const Bytes& bytes, Options... options) {
    return [&bytes, options...](const fs::path& output) {
        const engine::Outcome<Archive> archive = Archive::Open(bytes);
        std::atomic<std::int32_t> progress{0};
        const engine::Outcome<> unpacked =
            archive.IsSuccess()
                ? archive.GetValue().UnpackAll(output, progress, engine::ExistingFiles::Replace, options...)
                : engine::Outcome<>(engine::Failure{archive.GetError()});
        if (!unpacked.IsSuccess()) {
            std::fprintf(stderr, "%s\n", unpacked.GetError().c_str());
        }
        return unpacked.IsSuccess();
    };
}

// A command made for the output folder, which exists when it runs.
std::function<bool(const fs::path&)> Tool(
    std::function<std::vector<std::string>(const std::string&)> command) {
    return [command](const fs::path& output) {
        fs::create_directories(output);
        return Run(command(output.string()));
    };
}

// The peer's time over ours, round by round: the median and the spread.
void PrintRatioSpread(const Contender& ours, const Contender& peer, const char* goal) {
    std::vector<double> ratios;
    for (std::size_t round = 0; round < ours.times.size(); ++round) {
        ratios.push_back(peer.times[round] / ours.times[round]);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("speed of %s against %s: median %.2f, rounds %.2f to %.2f (%s)\n", ours.name.c_str(),
                peer.name.c_str(), Median(ratios), *low, *high, goal);
}

void PrintRatio(const Contender& ours, const Contender& peer, const char* goal) {
    const double oursTime = Median(ours.times);
    const double peerTime = Median(peer.times);
    const double peerDurable = peerTime + Median(peer.syncTimes);
    std::printf("speed of %s against %s: %.2f (%s); against %s followed by sync: %.2f\n", ours.name.c_str(),
                peer.name.c_str(), peerTime / oursTime, goal, peer.name.c_str(), peerDurable / oursTime);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 300;
    const std::size_t files = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 3000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const int threads = argc > 4 ? std::atoi(argv[4]) : 4;
    if (megabytes == 0 || files == 0 || rounds <= 0 || threads <= 0) {
        std::fprintf(stderr, "usage: %s [MEGABYTES] [FILES] [ROUNDS] [THREADS]\n", argv[0]);
        return 2;
    }

    keel::test::TempFolder work;
    const fs::path content = work.path() / "content";
    const Content written = WriteContent(content, megabytes << 20, files);
    const fs::path zipPath = work.path() / "pack.zip";
    const fs::path published7z = work.path() / "patch-published.7z";
    const fs::path sevenZip7z = work.path() / "patch-7zip.7z";
    const fs::path sevenZipNonSolid7z = work.path() / "patch-7zip-nonsolid.7z";
    if (!RunIn(content, {"zip", "-q", "-r", "-X", zipPath, "."}) ||
        !WriteSevenZipAsPublished(content, published7z) ||
        !RunIn(content, {"7z", "a", "-bso0", "-bsp0", "-mx=5", sevenZip7z, "."}) ||
        !RunIn(content, {"7z", "a", "-bso0", "-bsp0", "-mx=5", "-ms=off", sevenZipNonSolid7z, "."})) {
        return 1;
    }
    fs::remove_all(content);
    const Bytes zipBytes = ReadAll(zipPath);
    const Bytes publishedBytes = ReadAll(published7z);
    const Bytes sevenZipBytes = ReadAll(sevenZip7z);
    const Bytes sevenZipNonSolidBytes = ReadAll(sevenZipNonSolid7z);
    std::printf(
        "content: %zu files, %.1f MiB, %.0f%% of it compressible; pack.zip %.1f MiB, "
        "patch.7z %.1f MiB (keel-publish), %.1f MiB (7-Zip, solid), %.1f MiB (7-Zip, -ms=off)\n",
        written.files, MiB(written.bytes), 100.0 * written.compressibleBytes / written.bytes,
        MiB(zipBytes.size()), MiB(publishedBytes.size()), MiB(sevenZipBytes.size()),
        MiB(sevenZipNonSolidBytes.size()));
    std::printf(
        "ours: ZipArchive on %d threads; SevenZipArchive on every core it may use; 7z x on its default "
        "threads\n",
        threads);

    const std::string zip = zipPath.string();
    const auto sevenZipX = [](const fs::path& archive, const std::string& out) {
        return std::vector<std::string>{"7z", "x", "-bso0", "-bsp0", "-y", archive, "-o" + out};
    };
    std::vector<Contender> contenders = {
        {"ZipArchive", Ours<engine::ZipArchive>(zipBytes, threads), true, {}, {}},
        {"unzip",
         Tool([zip](const std::string& out) {
             return std::vector<std::string>{"unzip", "-q", zip, "-d", out};
         }),
         false,
         {},
         {}},
        {"bsdtar",
         Tool([zip](const std::string& out) {
             return std::vector<std::string>{"bsdtar", "-xf", zip, "-C", out};
         }),
         false,
         {},
         {}},
        {"SevenZipArchive(keel-publish 7z)", Ours<engine::SevenZipArchive>(publishedBytes), true, {}, {}},
        {"7z x(keel-publish 7z)",
         Tool([=](const std::string& out) { return sevenZipX(published7z, out); }),
         false,
         {},
         {}},
        {"SevenZipArchive(7-Zip 7z)", Ours<engine::SevenZipArchive>(sevenZipBytes), true, {}, {}},
        {"7z x(7-Zip 7z)",
         Tool([=](const std::string& out) { return sevenZipX(sevenZip7z, out); }),
         false,
         {},
         {}},
        {"SevenZipArchive(7-Zip non-solid 7z)", Ours<engine::SevenZipArchive>(sevenZipNonSolidBytes), true, {}, {}},
        {"7z x(7-Zip non-solid 7z)",
         Tool([=](const std::string& out) { return sevenZipX(sevenZipNonSolid7z, out); }),
         false,
         {},
         {}},
    };

    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d:", round);
        for (Contender& contender : contenders) {
            if (!Measure(contender, work.path() / "out", written)) {
                return 1;
            }
            std::printf(" %s %.2f s", contender.name.c_str(), contender.times.back());
            if (!contender.durable) {
                std::printf(" (+%.2f s sync)", contender.syncTimes.back());
            }
            std::printf(";");
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("medians (spread over the rounds):");
    for (const Contender& contender : contenders) {
        const auto [fastest, slowest] = std::minmax_element(contender.times.begin(), contender.times.end());
        std::printf(" %s %.2f s (%.2f-%.2f);", contender.name.c_str(), Median(contender.times), *fastest,
                    *slowest);
    }
    std::printf("\n");
    PrintRatio(contenders[0], contenders[1], "no goal");
    PrintRatio(contenders[0], contenders[2], "goal >= 2.0");
    PrintRatioSpread(contenders[3], contenders[4], "goal >= 1.5");
    PrintRatioSpread(contenders[5], contenders[6], "goal >= 0.9");
    PrintRatioSpread(contenders[7], contenders[8], "goal >= 0.9");
    return 0;
}
