/*
 * Keeps downloaded bytes on disk in one folder per address and one file per key. Each operation on
 * a single address goes through EntryFolder, which normalises the address and derives the folder
 * name, so storing, finding and removing agree on the path. Nothing is indexed in memory: the file
 * system is asked every time, and its errors become false or nullopt except in Store, which
 * throws.
 */
#include "platform/assets/ContentCache.h"

#include <system_error>

#include "platform/core/Exception.h"
#include "platform/files/DurableFile.h"
#include "platform/host/Application.h"
#include "platform/scene/World.h"

namespace engine {

namespace {

constexpr std::size_t kMaxReadableName = 64;

std::string_view Normalised(std::string_view address) {
    // The query goes first, or a slash inside it would later pass for the start of the last
    // segment. Without '?' or '#' the search yields npos and substr keeps everything.
    address = address.substr(0, address.find_first_of("?#"));
    if (address.starts_with("file://")) {
        address.remove_prefix(7);
    }
    return address;
}

// The last segment, for people looking at the folder; the hash makes the name unique.
std::string ReadableName(std::string_view address) {
    // Without a slash, npos + 1 wraps to 0 and the whole address is used; one ending in a slash
    // gives an empty name.
    std::string name(address.substr(address.find_last_of('/') + 1).substr(0, kMaxReadableName));
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        if (!plain) {
            c = '_';
        }
    }
    return name;
}

}  // namespace

ContentCache::ContentCache(std::filesystem::path folder) : m_folder(std::move(folder)) {}

ContentCache ContentCache::ForWorld() {
    return ContentCache(std::filesystem::path(World::Instance().GetApplication().PersistentDataPath()) /
                        "ContentCache");
}

bool ContentCache::IsCached(std::string_view address, const Key& key) const {
    return Find(address, key).has_value();
}

std::optional<std::filesystem::path> ContentCache::Find(std::string_view address, const Key& key) const {
    std::filesystem::path file = EntryFolder(address) / key.fileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}

void ContentCache::Store(std::string_view address, const Key& key,
                         std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path folder = EntryFolder(address);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw Exception("cannot create the cache folder " + folder.string() + ": " + error.message());
    }
    DurableFile::Write(folder / key.fileName, bytes);
}

bool ContentCache::Remove(std::string_view address, const Key& key) const {
    std::error_code error;
    std::filesystem::remove(EntryFolder(address) / key.fileName, error);
    // Removing a file that does not exist sets no error, so it counts as success.
    return !error;
}

bool ContentCache::ClearOtherCachedVersions(std::string_view address, const Key& keep) const {
    std::error_code error;
    std::filesystem::directory_iterator entries(EntryFolder(address), error);
    if (error) {
        // A missing folder means no copy was ever stored for this address, which leaves nothing to
        // clear.
        return error == std::errc::no_such_file_or_directory;
    }
    bool removedAll = true;
    for (const auto& entry : entries) {
        if (entry.path().filename() != keep.fileName) {
            // Each removal has its own error, so one failure is remembered in removedAll while the
            // remaining entries are still tried.
            std::error_code removal;
            std::filesystem::remove_all(entry.path(), removal);
            removedAll = removedAll && !removal;
        }
    }
    return removedAll;
}

bool ContentCache::ClearAll() const {
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
    return !error;
}

std::filesystem::path ContentCache::EntryFolder(std::string_view address) const {
    const std::string_view normalised = Normalised(address);
    return m_folder / (ReadableName(normalised) + "-" + Hash128::OfText(normalised).ToString().substr(0, 16));
}

}  // namespace engine
