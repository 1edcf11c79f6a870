// Peak memory of a whole update of one large patch, against the archive: the player updates a
// package from nginx over a 7z patch of about 200 MB of incompressible resources, and its peak
// resident size is compared with the archive size plus 64 MB (goal: at most 1.3). The records are
// signed with the demo's key, which the demo package trusts and requires.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/KeelPrograms.h"
#include "support/NginxServer.h"
#include "support/PublishedVersions.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPatchBytes = 200u << 20;
constexpr std::size_t kFiles = 50;
constexpr int kPatchedVersion = 11;

void WriteRandomFile(const fs::path& file, std::size_t bytes, std::mt19937_64& random) {
    fs::create_directories(file.parent_path());
    std::vector<std::uint64_t> block(bytes / sizeof(std::uint64_t));
    for (auto& word : block) {
        word = random();
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(block.data()),
               static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
}

std::optional<int> InstalledResVersion(const fs::path& data) {
    const nlohmann::json local =
        nlohmann::json::parse(keel::test::ReadFile(data / "android/versionconfig.json"), nullptr, false);
    if (!local.is_object() || !local.contains("resVersion") || !local["resVersion"].is_number_integer()) {
        return std::nullopt;
    }
    return local["resVersion"].get<int>();
}

// A start that reached the game measures the update only if the patch was fetched, unpacked and
// saved as the installed version; otherwise it is no figure at all. What failed, if anything.
std::optional<std::string> PatchNotApplied(const fs::path& data, const fs::path& log) {
    const std::string unpacked = "[UpdateManager] 补丁" + std::to_string(kPatchedVersion) + "已解压缩";
    if (keel::test::ReadFile(log).find(unpacked) == std::string::npos) {
        return "the player log has no line \"" + unpacked + "\"";
    }
    const std::optional<int> installed = InstalledResVersion(data);
    if (installed != kPatchedVersion) {
        return "the installed resources are version " + (installed ? std::to_string(*installed) : "unknown") +
               ", not " + std::to_string(kPatchedVersion);
    }
    return std::nullopt;
}

}  // namespace

int main() {
    keel::test::TempFolder work;
    const fs::path cdnRoot = work.path() / "cdn-root";
    const fs::path package = work.path() / "package";
    fs::create_directories(cdnRoot);
    keel::test::NginxServer nginx(cdnRoot, work.path());
    if (!nginx.Running()) {
        std::fprintf(stderr, "nginx could not be started\n");
        return 1;
    }
    fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/package", package, fs::copy_options::recursive);
    const fs::path res10 = work.path() / "res10";
    const fs::path res11 = work.path() / "res11";
    fs::copy(fs::path(KEEL_BINARY_DIR) / "demo/resources", res10, fs::copy_options::recursive);
    fs::copy(res10, res11, fs::copy_options::recursive);
    std::mt19937_64 random(11);
    for (std::size_t i = 0; i < kFiles; ++i) {
        WriteRandomFile(res11 / "big" / ("asset" + std::to_string(i) + ".bin"), kPatchBytes / kFiles, random);
    }
    const std::string cdn = nginx.Url("/cdn");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"package", "--resources", res10, "--version", "10", "--out",
                                   package / "data", "--cdn", cdn},
          std::vector<std::string>{"patch", "--old", res10, "--new", res11, "--version", "11", "--out",
                                   cdnRoot / "cdn/1.0.0", "--cdn", cdn, "--full-from", res10, "--key",
                                   keel::test::PublishedVersions::DemoKey()}}) {
        if (const keel::test::ProgramResult published = keel::test::RunPublish(arguments);
            published.status != 0) {
            std::fprintf(stderr, "publishing failed: %s\n", published.errors.c_str());
            return 1;
        }
    }
    const auto archive = static_cast<double>(fs::file_size(cdnRoot / "cdn/1.0.0/patch_11.7z"));
    const fs::path data = work.path() / "data";
    const fs::path log = work.path() / "player.log";
    long peak = 0;
    const int status = keel::test::ChildProcess::RunMeasured(
        keel::test::PlayerStart{package, data, log, 300}.Command(), peak);
    if (status != 0) {
        std::fprintf(stderr, "the update did not reach the game (status %d)\n", status);
        return 1;
    }
    if (const std::optional<std::string> failure = PatchNotApplied(data, log)) {
        std::fprintf(stderr, "the game started without the patch: %s\n", failure->c_str());
        return 1;
    }
    const double budget = archive + 64.0 * 1024 * 1024;
    std::printf("patch archive %.1f MB, peak resident size of the whole update %.1f MB\n",
                archive / 1048576.0, static_cast<double>(peak) / 1048576.0);
    std::printf("ratio peak/(archive + 64 MB): %.2f (goal at most 1.30)\n",
                static_cast<double>(peak) / budget);
    return 0;
}
