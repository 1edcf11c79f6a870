#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/archive/ZipReader.h"
#include "platform/core/Outcome.h"

namespace engine {

// The zip archive behind an asset bundle, opened for random access from a file or from bytes in
// memory. Entry names are keys only, never paths, so hostile names are harmless. The name index is
// built once at open, so lookups are O(1).
//
// Thread safe, for parallel extraction: each Read takes a ZipReader of its own from a small pool.
// Every reader reads the same open file descriptor with positional reads (or the same bytes), so
// readers share no file position and a file renamed over the path later changes nothing. The
// file is closed when the last owner (the bundle, or a load still in flight) lets go.
class BundleArchive {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // A failure ("No such file or directory", "not a zip archive", ...) for a missing or
    // unreadable file and for anything that is not a zip archive, an empty file included.
    static Outcome<std::shared_ptr<BundleArchive>> OpenFile(const std::filesystem::path& file);
    static Outcome<std::shared_ptr<BundleArchive>> OpenMemory(std::vector<std::uint8_t> bytes);

    BundleArchive(Passkey, std::vector<std::uint8_t> memory, ZipReader origin,
                  const std::vector<ArchiveEntry>& listing);
    BundleArchive(const BundleArchive&) = delete;
    BundleArchive& operator=(const BundleArchive&) = delete;

    // The position in EntryNames() of the file entry with exactly this name; directories are not
    // entries, and of two entries with one name the first counts.
    std::optional<std::size_t> Find(std::string_view entryName) const;
    // File entries in archive order.
    const std::vector<std::string>& EntryNames() const { return m_names; }

    // The entry's bytes, inflated and checked against its CRC. Throws engine::Exception with the
    // problem (a CRC mismatch, a broken deflate stream, a read error).
    std::vector<std::uint8_t> Read(std::size_t entry) const;

private:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    // `origin` reads `memory` when that is not empty.
    static Outcome<std::shared_ptr<BundleArchive>> Make(std::vector<std::uint8_t> memory,
                                                        Outcome<ZipReader> origin);
    ZipReader Acquire() const;
    void Release(ZipReader reader) const;

    // The bytes of an archive opened from memory, which its readers read; empty for a file.
    const std::vector<std::uint8_t> m_memory;
    // Only reopened, never read: the pool's readers are made from it as they are needed.
    const ZipReader m_origin;

    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> m_index;
    std::vector<std::uint64_t> m_zipIndices;  // the reader's index of each entry of m_names

    mutable std::mutex m_mutex;  // guards m_idle
    mutable std::vector<ZipReader> m_idle;
};

}  // namespace engine
