// Throughput of the network thread's web requests for one large file from a loopback HTTP server, against the
// curl command-line tool fetching the same file in the same run; prints both and their ratio. Each round
// fetches the file into memory (into the memory the previous large body left, as back-to-back downloads
// do), into fresh memory (the first large download of a while), with its SHA-256 digested as it arrives,
// and into a partial file on the disk with its digest (as patches and sub-packages download), and reports
// what the digest adds as a fraction of the plain download's time. nginx serves the file when it can be
// started as a private process, else the LoopbackCdn does.
//
//   keel_bench_web_request_throughput [MEGABYTES=256] [ROUNDS=5]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Sha256Digest.h"
#include "platform/net/BodyBufferCache.h"
#include "platform/net/NetworkThread.h"
#include "platform/net/PartialFile.h"
#include "platform/net/WebRequest.h"
#include "support/ChildProcess.h"
#include "support/LoopbackCdn.h"
#include "support/NginxServer.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTransferTimeout = 120s;

void WritePayload(const fs::path& file, std::size_t bytes) {
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::ofstream out(file, std::ios::binary);
    for (std::size_t written = 0; written < bytes;) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const std::size_t count = std::min(bytes - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(count));
        written += count;
    }
}

double MegabytesPerSecond(std::size_t bytes, Clock::duration elapsed) {
    return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(elapsed).count();
}

// With `freshMemory`, the memory an earlier body left is let go first, so the body is written into
// pages the kernel has to fault in.
std::optional<double> FetchWithWebRequest(const std::string& url, std::size_t bytes, bool digestBody = false,
                                          bool freshMemory = false) {
    if (freshMemory) {
        engine::BodyBufferCache::Instance().Trim(Clock::now() + engine::BodyBufferCache::kKeepFor);
    }
    const auto start = Clock::now();
    const auto request = engine::NetworkThread::Instance().Get(url, {}, {.digestBody = digestBody});
    if (!request->WaitForCompletion(kTransferTimeout) || !request->Error().empty() ||
        request->Data().size() != bytes || request->BodySha256().has_value() != digestBody) {
        std::fprintf(stderr, "WebRequest failed: %s\n", request->Error().c_str());
        return std::nullopt;
    }
    return MegabytesPerSecond(bytes, Clock::now() - start);
}

// Into a partial file of the disk, digested as it is written, as a patch downloads.
std::optional<double> FetchIntoPartialFile(const std::string& url, std::size_t bytes, const fs::path& file) {
    fs::remove(file);
    const auto start = Clock::now();
    auto sink = engine::PartialFile::Open(file);
    if (!sink.IsSuccess()) {
        std::fprintf(stderr, "%s\n", sink.GetError().c_str());
        return std::nullopt;
    }
    const std::shared_ptr<engine::PartialFile> partial = std::move(sink).TakeValue();
    const auto request = engine::NetworkThread::Instance().Get(url, {}, {.bodySink = partial});
    if (!request->WaitForCompletion(kTransferTimeout) || !request->Error().empty() ||
        request->DownloadedBytes() != bytes || !partial->Digest()) {
        std::fprintf(stderr, "WebRequest into a file failed: %s\n", request->Error().c_str());
        return std::nullopt;
    }
    return MegabytesPerSecond(bytes, Clock::now() - start);
}

std::optional<double> FetchWithCurlTool(const std::string& url, std::size_t bytes) {
    const auto start = Clock::now();
    if (keel::test::ChildProcess::Run({"curl", "-s", "-o", "/dev/null", url}) != 0) {
        std::fprintf(stderr, "curl failed for %s\n", url.c_str());
        return std::nullopt;
    }
    return MegabytesPerSecond(bytes, Clock::now() - start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// "median (min..max)" of the rounds' values.
void PrintSpread(const char* what, const std::vector<double>& values, const char* goal) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%s: median %.3f, spread %.3f..%.3f over %zu rounds (goal %s)\n", what, Median(values), *low,
                *high, values.size(), goal);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t bytes = megabytes << 20;
    if (bytes == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [MEGABYTES] [ROUNDS]\n", argv[0]);
        return 2;
    }

    keel::test::TempFolder work;
    const fs::path root = work.path() / "www";
    fs::create_directory(root);
    WritePayload(root / "payload.bin", bytes);

    const keel::test::NginxServer nginx(root, work.path());
    std::optional<keel::test::LoopbackCdn> cdn;
    std::string url;
    if (nginx.Running()) {
        url = "http://127.0.0.1:" + std::to_string(nginx.Port()) + "/payload.bin";
    } else {
        cdn.emplace().ServeFolder(root);
        url = cdn->Url("/payload.bin");
    }
    std::printf("%zu MiB from %s at %s\n", megabytes, nginx.Running() ? "nginx" : "the LoopbackCdn",
                url.c_str());

    // Warm the page cache and both clients before measuring.
    if (!FetchWithWebRequest(url, bytes) || !FetchWithCurlTool(url, bytes)) {
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    std::vector<double> freshRatios;
    std::vector<double> fileRatios;
    std::vector<double> digestCosts;
    const fs::path partialFile = work.path() / "payload.partial";
    for (int round = 1; round <= rounds; ++round) {
        const auto webRequest = FetchWithWebRequest(url, bytes);
        const auto fresh = FetchWithWebRequest(url, bytes, false, true);
        const auto digested = FetchWithWebRequest(url, bytes, true);
        const auto intoFile = FetchIntoPartialFile(url, bytes, partialFile);
        const auto curlTool = FetchWithCurlTool(url, bytes);
        if (!webRequest || !fresh || !digested || !intoFile || !curlTool) {
            return 1;
        }
        ours.push_back(*webRequest);
        theirs.push_back(*curlTool);
        ratios.push_back(*webRequest / *curlTool);
        freshRatios.push_back(*fresh / *curlTool);
        fileRatios.push_back(*intoFile / *curlTool);
        // Rates, so the time a digest adds is plain rate / digested rate - 1.
        digestCosts.push_back(*webRequest / *digested - 1.0);
        std::printf(
            "round %d: WebRequest %.0f MB/s, fresh memory %.0f MB/s, digested %.0f MB/s, "
            "into a file with its digest %.0f MB/s, curl %.0f MB/s\n",
            round, *webRequest, *fresh, *digested, *intoFile, *curlTool);
    }
    std::printf("median: WebRequest %.0f MB/s, curl %.0f MB/s\n", Median(ours), Median(theirs));
    PrintSpread("WebRequest / curl", ratios, ">= 0.95");
    PrintSpread("WebRequest into fresh memory / curl", freshRatios, "none; the first large body");
    PrintSpread("WebRequest into a partial file, digested / curl", fileRatios, "none; how patches download");
    PrintSpread("digest cost / download time", digestCosts, "<= 0.05");
    std::vector<std::uint8_t> payload(bytes);
    std::ifstream(root / "payload.bin", std::ios::binary)
        .read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(bytes));
    const auto digestStart = Clock::now();
    engine::Sha256Digest::OfBytes(payload);
    std::printf("SHA-256 alone on one thread: %.0f MB/s\n",
                MegabytesPerSecond(bytes, Clock::now() - digestStart));
    return 0;
}
