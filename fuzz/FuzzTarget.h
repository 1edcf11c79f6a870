#pragma once

// The common ground of the fuzz targets (fuzz/*.cpp). Each target file is the libFuzzer entry point
// of one reader of outside input: it hands the input to the reader's public entry point and lets
// only the failures through that the reader's contract names. Everything else is a finding: a
// crash, a sanitizer report, an exception the reader does not document (it ends the process), or a
// broken promise of the contract (Require). The same entry point is linked either to libFuzzer
// (the fuzz build) or to a replay driver that feeds it files (every build's CTest run).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/archive/ArchiveEntry.h"
#include "support/TestWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace keel::fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

// Ends the process with `broken` on standard error unless `condition` holds: the reader broke a
// promise of its contract for this input.
void Require(bool condition, std::string_view broken);

// The test world of the targets that read through the running world: made on first use, kept for
// the whole run (one world per process), its log emptied on every call so that a run of millions of
// inputs does not pile it up.
keel::test::TestWorld& SharedWorld();

// Whether an archive of these entries is small enough, by its own word, to unpack on every input:
// the point is the reader, not how fast a disk fills.
bool IsSmallArchive(const std::vector<engine::ArchiveEntry>& entries);

// Runs `unpack` with a folder inside a fresh temporary one and requires that nothing appears
// beside that folder: an entry that got out of it would.
void RequireUnpackStaysInside(const std::function<void(const std::filesystem::path& folder)>& unpack);

}  // namespace keel::fuzz
