#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <zip.h>

#include "platform/archive/ArchiveEntry.h"
#include "platform/core/Outcome.h"

namespace engine {

// The one place keel reads zip archives through libzip (the unpack, asset bundles, jar:file://
// addresses): a handle over an archive's bytes, its listing, and the data of its entries, always
// read to the end so that libzip compares the CRC, and checked against the size the entry declares.
// The bytes are memory the caller keeps alive and unchanged for as long as any reader of them
// lives, or a file read in place with positional reads: the file stays open until its last reader
// is gone, and a file renamed over the path later changes nothing.
//
// Threads: one libzip handle is not thread safe, so a reader serves one thread at a time. Reopen
// gives another handle over the same bytes, for another thread; readers share no position.
class ZipReader {
public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    // One entry's data, read in order; it must not outlive the reader it came from.
    class EntryStream {
    public:
        // The size the entry declares.
        std::uint64_t DeclaredSize() const { return m_Declared; }
        // Fills the front of `buffer` and says how much; 0 once the entry is over. Throws
        // engine::Exception for damaged data (a CRC mismatch, a broken deflate stream, an
        // encrypted entry, a read error) and for an entry that holds more or fewer bytes than it
        // declares.
        std::size_t Read(std::span<std::uint8_t> buffer);

    private:
        friend class ZipReader;
        struct FileClose {
            void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
        };

        EntryStream(zip_file_t* file, std::uint64_t declared) : m_File(file), m_Declared(declared) {}

        std::unique_ptr<zip_file_t, FileClose> m_File;
        std::uint64_t m_Declared;
        std::uint64_t m_Read = 0;
    };

    // A failure for anything that is not a readable zip archive ("not a zip archive" for empty,
    // truncated or foreign bytes) and for more entries than a 32-bit count holds.
    static Outcome<ZipReader> OpenMemory(std::span<const std::uint8_t> bytes);
    // The same, for a file; also a failure ("No such file or directory", "not a regular file")
    // for one that cannot be opened.
    static Outcome<ZipReader> OpenFile(const std::filesystem::path& file);
    // A reader of its own over the same bytes.
    Outcome<ZipReader> Reopen() const;

    // libzip's index of each entry runs from 0 to EntryCount() - 1.
    std::uint64_t EntryCount() const;
    // Every entry in archive order, folders included. A failure names an entry that cannot be
    // listed.
    Outcome<std::vector<ArchiveEntry>> Listing() const;
    // The index of the entry named exactly `name`.
    std::optional<std::uint64_t> Locate(std::string_view name) const;

    // Throws engine::Exception when the entry cannot be opened (an encrypted one, say).
    EntryStream OpenEntry(std::uint64_t index) const;
    // The whole entry, chunk by chunk through `buffer` into `sink`; throws as EntryStream::Read.
    void ReadEntry(std::uint64_t index, std::span<std::uint8_t> buffer, const Sink& sink) const;
    // The whole entry in memory. Also throws when it declares more than `maxBytes`: the size is
    // the archive's own word, so it is refused before anything is reserved.
    std::vector<std::uint8_t> ReadEntry(std::uint64_t index, std::uint64_t maxBytes) const;

private:
    class Source;
    struct HandleState;
    struct HandleDiscard {
        void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
    };
    using Handle = std::unique_ptr<zip_t, HandleDiscard>;

    ZipReader(std::shared_ptr<const Source> source, Handle handle);
    static Outcome<ZipReader> Open(std::shared_ptr<const Source> source);
    // libzip's source function over a Source, for one handle.
    static std::int64_t SourceCallback(void* state, void* data, std::uint64_t length,
                                       zip_source_cmd_t command);

    std::shared_ptr<const Source> m_Source;
    Handle m_Handle;
};

}  // namespace engine
