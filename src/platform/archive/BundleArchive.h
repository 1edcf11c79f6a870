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

#include <zip.h>

namespace engine {

// The zip archive behind an asset bundle, opened for random access from a file or from bytes in
// memory. Entry names are keys only, never paths, so hostile names are harmless. The name index is
// built once at open, so lookups are O(1).
//
// Thread safe, for parallel extraction: each Read takes a libzip handle of its own from a small
// pool. Every handle reads the same open file descriptor with positional reads (or the same bytes),
// so handles share no file position and a file renamed over the path later changes nothing. The
// file is closed when the last owner (the bundle, or a load still in flight) lets go.
class BundleArchive {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Null, with the reason in `error` ("No such file or directory", "not a zip archive", ...), for
    // a missing or unreadable file and for anything that is not a zip archive, an empty file included.
    static std::shared_ptr<BundleArchive> OpenFile(const std::filesystem::path& file, std::string& error);
    static std::shared_ptr<BundleArchive> OpenMemory(std::vector<std::uint8_t> bytes, std::string& error);

    BundleArchive(Passkey, int descriptor, std::vector<std::uint8_t> memory, std::uint64_t size);
    ~BundleArchive();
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
    struct HandleDiscard {
        void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
    };
    using Handle = std::unique_ptr<zip_t, HandleDiscard>;

    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    static std::shared_ptr<BundleArchive> Open(std::shared_ptr<BundleArchive> archive, std::string& error);

    // A new handle; null with the reason in `error`.
    Handle OpenHandle(std::string& error) const;
    Handle Acquire() const;
    void Release(Handle handle) const;
    void BuildIndex(zip_t* archive);
    // Positional read of the archive's bytes; -1 with errno set on failure.
    std::int64_t ReadAt(std::uint64_t offset, void* destination, std::uint64_t length) const;

    static std::int64_t SourceCallback(void* state, void* data, std::uint64_t length,
                                       zip_source_cmd_t command);

    const int m_descriptor;
    const std::vector<std::uint8_t> m_memory;
    const std::uint64_t m_size;

    std::vector<std::string> m_names;
    std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>> m_index;
    std::vector<zip_uint64_t> m_zipIndices;  // libzip's index of each entry of m_names

    mutable std::mutex m_mutex;  // guards m_idle
    mutable std::vector<Handle> m_idle;
};

}  // namespace engine
