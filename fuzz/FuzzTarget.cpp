/*
 * Shared helpers the fuzz targets call around their readers. Log sinks are cleared during static
 * initialisation, before any input runs, and a failed check aborts the process rather than
 * throwing, so no catch block in a target can swallow it.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/core/Log.h"
#include "support/TempFolder.h"

namespace keel::fuzz {

namespace {

constexpr std::uint64_t kSmallArchiveBytes = 1 << 20;

// Readers log what they refuse; at a few thousand inputs a second the console would be all there is.
const bool kLogSilenced = [] {
    engine::Log::ClearSinks();
    return true;
}();

}  // namespace

void Require(bool condition, std::string_view broken) {
    if (!condition) {
        // A string_view need not end in a NUL, so the length is passed as the precision.
        std::fprintf(stderr, "contract broken: %.*s\n", static_cast<int>(broken.size()), broken.data());
        std::abort();
    }
}

keel::test::TestWorld& SharedWorld() {
    static keel::test::TestWorld world;
    world.log().Clear();
    return world;
}

bool IsSmallArchive(const std::vector<engine::ArchiveEntry>& entries) {
    std::uint64_t total = 0;
    for (const engine::ArchiveEntry& entry : entries) {
        // Comparing with the remainder avoids overflow: total never exceeds 1048576, so at 1000000
        // an entry above 48576 is refused before it is added.
        if (entry.size > kSmallArchiveBytes - total) {
            return false;
        }
        total += entry.size;
    }
    return true;
}

void RequireUnpackStaysInside(const std::function<void(const std::filesystem::path& folder)>& unpack) {
    const keel::test::TempFolder root;
    const std::filesystem::path folder = root.path() / "unpacked";
    std::filesystem::create_directory(folder);
    unpack(folder);
    // The folder made above is the one expected child, even when unpack fails or writes nothing.
    const auto beside = std::distance(std::filesystem::directory_iterator(root.path()), {});
    Require(beside == 1, "an archive entry written outside the folder it was unpacked into");
}

}  // namespace keel::fuzz
