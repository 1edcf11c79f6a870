#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace engine {

// Writes a whole file so that it appears at its path only once its data is durable: a temporary
// file of keel's scheme beside it (TemporaryFile), fsync, rename into place, fsync of the folder.
// A power loss leaves either the old file or the new one, never a torn one. Safe from any thread.
class DurableFile {
public:
    // Replaces an existing file. Throws engine::Exception naming the path and the fault; the
    // temporary file is removed then and an earlier file at the path is untouched. The folder must
    // exist.
    static void Write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
};

}  // namespace engine
