#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/ArchiveEntry.h"
#include "platform/archive/SevenZipLayout.h"
#include "platform/core/Outcome.h"
#include "platform/files/ExistingFiles.h"

namespace engine {

// A 7z archive read from bytes in memory, such as a downloaded patch or sub-package: its listing,
// the unpack of every entry below a folder, and the extraction of named entries into memory.
//
// A 7z archive is usually solid: its entries form one compressed stream that decodes only from its
// start. So every operation is one pass over the archive, and several entries are extracted by one
// call, never by a call each, which would decode the stream again for every one of them.
//
// The bytes are the caller's: they must stay alive and unchanged while the archive or any call on
// it is in use. Every call opens a libarchive reader of its own and switches its own thread to a
// UTF-8 locale while it reads (non-ASCII names need one), so one archive may be used by several
// threads at once and two archives never share anything.
//
// UnpackAll decodes on several threads (SevenZipParallelUnpack) when our own reader of the headers
// (SevenZipLayout) handles the archive and lists it exactly as libarchive does: LZMA, LZMA2 or
// stored folders. Other archives (filters, other codecs, encrypted headers) unpack through
// libarchive on one thread, with the same promises.
class SevenZipArchive {
public:
    using EntryReceiver = std::function<void(const ArchiveEntry& entry, std::vector<std::uint8_t> content)>;

    // A failure for bytes that are not a readable 7z archive (a truncated one included) and for
    // more entries than a 32-bit count holds. Reading the listing decodes no data.
    static Outcome<SevenZipArchive> Open(std::span<const std::uint8_t> bytes);

    // Every entry, folders included: what the progress cell of UnpackAll counts up to.
    std::int32_t EntryCount() const { return static_cast<std::int32_t>(m_Entries.size()); }
    // In archive order.
    const std::vector<ArchiveEntry>& Entries() const { return m_Entries; }
    // Whether UnpackAll decodes on several threads rather than through libarchive.
    bool UnpacksInParallel() const { return m_Layout != nullptr; }

    // Writes every entry below `folder` under its full path in the archive, creating folders as
    // needed, in archive order; one helper thread of its own writes the files while the data is
    // decoded, on the calling thread or, on the parallel path, on threads of its own ahead of it.
    // Blocks until done, so callers run it as a background task: it sets `progress` to 0 and
    // raises it by one per entry done (written, skipped as kept, or a folder), and the main thread
    // may read it at any time without locks. On success it has reached EntryCount().
    //
    // Files appear only once all of them are written and durable (see DurableFileBatch). A failure
    // says what failed, naming the entry: a refused entry (an unsafe path or a link, also logged as
    // an error; nothing is written then), damaged data (a bad CRC, a truncated stream) or a failed
    // write (a full disk). A stop asked for through `stop` ends the unpack within one decoded chunk
    // (about a megabyte per decoding thread), as a failure, unless the files are being renamed into
    // place. After a failure no file below `folder` has changed, unless the failure came while
    // files were being renamed into place.
    Outcome<> UnpackAll(const std::filesystem::path& folder, std::atomic<std::int32_t>& progress,
                        ExistingFiles existing, std::stop_token stop = {}) const;

    // The content of the first file entry named exactly `name`; a failure when there is none or it
    // cannot be decoded.
    Outcome<std::vector<std::uint8_t>> ExtractEntry(std::string_view name) const;

    // Hands every file entry named exactly as one of `names` to `receive`, on the calling thread,
    // in archive order, with its whole content, in one pass that stops after the last of them.
    // Names without a file entry are not reported. Nothing is written to disk, so the names need
    // not be safe paths. A failure says what failed, naming the entry; the entries before it have
    // been received then.
    Outcome<> ExtractEntries(std::span<const std::string> names, const EntryReceiver& receive) const;

private:
    SevenZipArchive(std::span<const std::uint8_t> bytes, std::vector<ArchiveEntry> entries,
                    std::shared_ptr<const SevenZipLayout> layout)
        : m_Bytes(bytes), m_Entries(std::move(entries)), m_Layout(std::move(layout)) {}

    std::span<const std::uint8_t> m_Bytes;
    std::vector<ArchiveEntry> m_Entries;
    // Null when the archive unpacks through libarchive.
    std::shared_ptr<const SevenZipLayout> m_Layout;
};

}  // namespace engine
