#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "platform/archive/ArchiveEntry.h"
#include "platform/archive/ZipDirectory.h"
#include "platform/core/Outcome.h"
#include "platform/files/ExistingFiles.h"

namespace engine {

// A zip archive read from bytes in memory, such as the package's pack.zip: its listing, and the
// unpack of every entry below a folder, with the entries spread over several threads.
//
// The bytes are the caller's: they must stay alive and unchanged while the archive or any call on
// it is in use. Open reads the central directory once (ZipDirectory, besides libzip's listing);
// the unpack reads stored and deflated entries straight from the bytes on every thread
// (ZipEntryInflater) and opens a libzip reader (ZipReader) only on a thread that meets another
// kind of entry. Memory: each thread keeps one buffer of its largest deflated entry, up to
// ZipEntryInflater::kWholeBufferBytes, for the length of the unpack. One archive may be used by
// several threads at once; two archives never share anything.
class ZipArchive {
public:
    // A failure for bytes that are not a readable zip archive (an empty or truncated one included)
    // and for more entries than a 32-bit count holds.
    static Outcome<ZipArchive> Open(std::span<const std::uint8_t> bytes);

    // Every entry, folders included: what the progress cell of UnpackAll counts up to.
    std::int32_t EntryCount() const { return static_cast<std::int32_t>(m_Entries.size()); }
    // In archive order.
    const std::vector<ArchiveEntry>& Entries() const { return m_Entries; }

    // Writes every entry below `folder` under its path in the archive, creating folders as needed,
    // on `threads` threads, the calling one among them (0: one per hardware thread); the tree is
    // the same for any count. Blocks until done, so callers run it as a background task: it sets
    // `progress` to 0 and raises it by one per entry done (written, skipped as kept, or a folder),
    // and the main thread may read it at any time without locks. On success it has reached
    // EntryCount().
    //
    // Files appear only once all of them are written and durable (see DurableFileBatch). A failure
    // says what failed, naming the entry: a refused entry (an unsafe path or a link, also logged as
    // an error; nothing is written then), a damaged entry (bad CRC, broken data, an encrypted one)
    // or a failed write (a full disk). A stop asked for through `stop` ends the unpack within one
    // chunk of each thread's entry, as a failure, unless the files are being renamed into place. After a
    // failure no file below `folder` has changed, unless the failure came while files were being renamed into
    // place.
    Outcome<> UnpackAll(const std::filesystem::path& folder, std::atomic<std::int32_t>& progress,
                        ExistingFiles existing, int threads = 0, std::stop_token stop = {}) const;

private:
    ZipArchive(std::span<const std::uint8_t> bytes, std::vector<ArchiveEntry> entries,
               std::optional<ZipDirectory> directory)
        : m_Bytes(bytes), m_Entries(std::move(entries)), m_Directory(std::move(directory)) {}

    std::span<const std::uint8_t> m_Bytes;
    std::vector<ArchiveEntry> m_Entries;
    // Empty when only libzip can read the archive.
    std::optional<ZipDirectory> m_Directory;
};

}  // namespace engine
