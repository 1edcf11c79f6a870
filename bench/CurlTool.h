#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace keel::bench {

// The peer of keel's downloads: the curl command-line tool fetching `urls` into `folder`, at most
// `parallel` at a time, all started at once (--parallel-immediate: without it curl waits for its
// first transfer to learn whether the server multiplexes). Seconds of real time; nothing, with the
// reason on standard error, when curl failed.
inline std::optional<double> FetchWithCurlTool(const std::vector<std::string>& urls,
                                               const std::filesystem::path& folder, int parallel) {
    std::filesystem::create_directories(folder);
    std::vector<std::string> arguments = {
        "curl",          "--silent",         "--no-progress-meter",    "--show-error",         "--fail",
        "--parallel",    "--parallel-max",   std::to_string(parallel), "--parallel-immediate", "--output-dir",
        folder.string(), "--remote-name-all"};
    arguments.insert(arguments.end(), urls.begin(), urls.end());
    const auto start = std::chrono::steady_clock::now();
    if (const int status = keel::test::ChildProcess::Run(std::move(arguments)); status != 0) {
        std::fprintf(stderr, "curl failed (exit status %d)\n", status);
        return std::nullopt;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace keel::bench
