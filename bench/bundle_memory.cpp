// Memory and descriptors per loaded bundle: 500 bundles of 1 MiB are held at once, opened through
// AssetBundleRequest from file:// addresses (in place), against AssetBundle::LoadFromFile (the peer)
// and against reading each file whole and opening the bytes (what a copy into memory costs). For
// each: heap and resident bytes per bundle, as a share of the file size, and descriptors per
// bundle. Opened in place, a bundle must cost neither heap nor resident memory in proportion to
// its file, and exactly one descriptor.

#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleRequest.h"
#include "platform/assets/TextAsset.h"
#include "publisher/AssetBundleWriter.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/TestWorld.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 500;
constexpr std::size_t kPayloadBytes = std::size_t{1} << 20;

struct Usage {
    std::int64_t heap;
    std::int64_t resident;
    std::int64_t descriptors;
};

Usage Measure() {
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    const fs::directory_iterator fds("/proc/self/fd");
    return {static_cast<std::int64_t>(heap.uordblks + heap.hblkhd), resident * sysconf(_SC_PAGESIZE),
            static_cast<std::int64_t>(std::distance(begin(fds), end(fds)))};
}

// Writes one bundle of a 1 MiB incompressible asset, and kBundles names for it (hard links).
std::vector<fs::path> WriteBundles(const fs::path& folder, std::uintmax_t& fileBytes) {
    std::mt19937_64 random(7);
    std::vector<std::uint8_t> payload(kPayloadBytes);
    for (auto& byte : payload) {
        byte = static_cast<std::uint8_t>(random());
    }
    const fs::path first = folder / "bundle0.jpg";
    engine::AssetBundleWriter().AddBytes("payload", payload).AddText("greeting", "hello").WriteFile(first);
    fileBytes = fs::file_size(first);
    std::vector<fs::path> files{first};
    for (int i = 1; i < kBundles; ++i) {
        files.push_back(folder / ("bundle" + std::to_string(i) + ".jpg"));
        fs::create_hard_link(first, files.back());
    }
    return files;
}

std::unique_ptr<engine::AssetBundle> InPlace(const fs::path& file) {
    const auto request = engine::AssetBundleRequest::Get("file://" + file.string());
    request->WaitForCompletion(std::chrono::seconds(30));
    return request->Get();
}

std::unique_ptr<engine::AssetBundle> Peer(const fs::path& file) {
    auto bundle = engine::AssetBundle::LoadFromFile(file);
    return bundle.IsSuccess() ? std::move(bundle).TakeValue() : nullptr;
}

std::unique_ptr<engine::AssetBundle> CopiedWhole(const fs::path& file) {
    const std::string text = keel::test::ReadFile(file);
    auto bundle = engine::AssetBundle::LoadFromMemory({text.begin(), text.end()}, file.string());
    return bundle.IsSuccess() ? std::move(bundle).TakeValue() : nullptr;
}

bool Report(const char* label, const std::vector<fs::path>& files, std::uintmax_t fileBytes,
            const std::function<std::unique_ptr<engine::AssetBundle>(const fs::path&)>& open) {
    const Usage before = Measure();
    std::vector<std::unique_ptr<engine::AssetBundle>> held;
    for (const fs::path& file : files) {
        held.push_back(open(file));
        if (!held.back() || held.back()->LoadAsset<engine::TextAsset>("greeting")->Text() != "hello") {
            std::fprintf(stderr, "%s: %s did not open\n", label, file.c_str());
            return false;
        }
    }
    const Usage after = Measure();
    const double count = static_cast<double>(held.size());
    const double heap = static_cast<double>(after.heap - before.heap) / count;
    const double resident = static_cast<double>(after.resident - before.resident) / count;
    const double descriptors = static_cast<double>(after.descriptors - before.descriptors) / count;
    std::printf("%-13s per bundle: heap %9.0f B (%.4f of the file), resident %9.0f B (%.4f), descriptors %.2f\n",
                label, heap, heap / static_cast<double>(fileBytes), resident, resident / static_cast<double>(fileBytes),
                descriptors);
    held.clear();
    return true;
}

}  // namespace

int main() {
    keel::test::TestWorld world;
    keel::test::TempFolder work;
    std::uintmax_t fileBytes = 0;
    const std::vector<fs::path> files = WriteBundles(work.path(), fileBytes);
    std::printf("%d bundles of %ju bytes held at once\n", kBundles, fileBytes);
    const bool measured = Report("in place", files, fileBytes, InPlace) && Report("LoadFromFile", files, fileBytes, Peer) &&
                          Report("copied whole", files, fileBytes, CopiedWhole);
    return measured ? 0 : 1;
}
