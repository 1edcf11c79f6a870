#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Hash128.h"

namespace engine {

// The engine's on-disk cache of downloaded bundles: below its folder, one folder per bundle
// address and one file per version or hash of that bundle. Addresses are normalised first (a
// "file://" prefix and any "?query" or "#fragment" dropped), so a bundle read as file://PATH and as
// PATH shares its entries. Folder names are made from the address (its last segment with anything
// but letters, digits, '.', '-' and '_' replaced, then an MD5 of the whole address), never taken
// from it, so no address reaches outside the cache. Files appear through DurableFile only (temporary
// file, fsync, rename), so a cached file is always complete.
//
// The cache keeps no state besides the disk: copies are interchangeable and every member is safe
// from any thread. Expected failures answer false; Store throws, since its caller decides whether a
// bundle that could not be cached still counts.
class ContentCache {
public:
    // What one cached copy is filed under: a version (not 0) or a hash (not all zero).
    struct Key {
        static Key ForVersion(std::uint32_t version) { return {"v" + std::to_string(version)}; }
        static Key ForHash(const Hash128& hash) { return {hash.ToString()}; }
        std::string fileName;
    };

    explicit ContentCache(std::filesystem::path folder);
    // The cache of the live world: the folder "ContentCache" in its writable data folder. Throws
    // std::logic_error when there is no world.
    static ContentCache ForWorld();

    const std::filesystem::path& Folder() const { return m_folder; }

    bool IsCached(std::string_view address, const Key& key) const;
    bool IsVersionCached(std::string_view address, std::uint32_t version) const {
        return IsCached(address, Key::ForVersion(version));
    }
    // The cached file; nullopt when there is none.
    std::optional<std::filesystem::path> Find(std::string_view address, const Key& key) const;

    // Files `bytes` under the address and key, replacing an earlier copy. Throws engine::Exception
    // when the file cannot be written; nothing changes in the cache then.
    void Store(std::string_view address, const Key& key, std::span<const std::uint8_t> bytes) const;
    // True when the copy is gone (or was never there).
    bool Remove(std::string_view address, const Key& key) const;
    // Removes every copy of the address but `keep`; true when nothing failed.
    bool ClearOtherCachedVersions(std::string_view address, const Key& keep) const;
    bool ClearOtherCachedVersions(std::string_view address, std::uint32_t keepVersion) const {
        return ClearOtherCachedVersions(address, Key::ForVersion(keepVersion));
    }
    // Removes everything cached; true when nothing failed.
    bool ClearAll() const;

private:
    std::filesystem::path EntryFolder(std::string_view address) const;

    std::filesystem::path m_folder;
};

}  // namespace engine
