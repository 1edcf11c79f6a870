/*
 * Reads zip archives through libzip, with the archive's bytes supplied by a callback instead of by
 * libzip's own file access. Opening from memory or from a file builds one shared source of bytes;
 * each libzip handle gets a small state with its own position and a share in that source.
 * Reopening therefore adds an independent handle without opening the file again. Entry data flows
 * from the callback through libzip into an entry stream, which holds the byte count against the
 * declared size. Opening and listing report failures as an Outcome, while reading an entry throws.
 */
#include "platform/archive/ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/archive/ZipEntryInflater.h"
#include "platform/core/Exception.h"
#include "platform/core/UniqueFd.h"

namespace engine {

// The bytes every handle of one archive reads: memory, or an open file read with pread.
class ZipReader::Source {
public:
    explicit Source(std::span<const std::uint8_t> memory) : m_Memory(memory), m_Size(memory.size()) {}
    Source(UniqueFd file, std::uint64_t size) : m_File(std::move(file)), m_Size(size) {}

    std::uint64_t Size() const { return m_Size; }

    // -1 with errno set on failure.
    std::int64_t ReadAt(std::uint64_t offset, void* destination, std::uint64_t length) const {
        // An open file tells the two kinds of source apart. The range is not checked here;
        // SourceCallback cuts it to the size before calling.
        if (!m_File.IsOpen()) {
            std::memcpy(destination, m_Memory.data() + offset, length);
            return static_cast<std::int64_t>(length);
        }
        for (;;) {
            // pread takes its offset as an argument and leaves the descriptor's own position
            // alone, so handles sharing the file do not disturb each other. It may return fewer
            // bytes than asked.
            const ssize_t count = ::pread(m_File.Get(), destination, length, static_cast<off_t>(offset));
            if (count >= 0 || errno != EINTR) {
                return count;
            }
        }
    }

private:
    // The members are const, so handles can share one source without locking.
    const std::span<const std::uint8_t> m_Memory;
    const UniqueFd m_File;
    const std::uint64_t m_Size;
};

// What one libzip handle reads through: the shared bytes and this handle's own position.
struct ZipReader::HandleState {
    // Shared ownership keeps the memory view or the descriptor in place until the last handle is
    // gone.
    std::shared_ptr<const Source> source;
    std::uint64_t position = 0;
    // Keeps the last failure of a callback until libzip fetches it with ZIP_SOURCE_ERROR.
    zip_error_t error{};
};

namespace {

// For entries made on Unix the upper 16 bits of the attributes are the file mode: 0x41ED0000 gives
// 040755, whose type is S_IFDIR, so a folder. Without a type, for a regular file, or for another
// system, the name decides, and a trailing slash means a folder.
ArchiveEntry::Kind KindOf(zip_t* archive, zip_uint64_t index, std::string_view name) {
    zip_uint8_t madeBy = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &madeBy, &attributes) == 0 &&
        madeBy == ZIP_OPSYS_UNIX) {
        switch ((attributes >> 16) & S_IFMT) {
            case 0:
            case S_IFREG:
                break;
            case S_IFDIR:
                return ArchiveEntry::Kind::Folder;
            case S_IFLNK:
                return ArchiveEntry::Kind::Symlink;
            default:
                return ArchiveEntry::Kind::Other;
        }
    }
    return name.ends_with('/') ? ArchiveEntry::Kind::Folder : ArchiveEntry::Kind::File;
}

}  // namespace

// Returns 0 only at the end and only when the total matches. With 10 declared, reads of 6, 4 and 0
// pass, while 6 and then 0 throw. The buffer must not be empty, since a read of zero bytes looks
// like the end.
std::size_t ZipReader::EntryStream::Read(std::span<std::uint8_t> buffer) {
    const zip_int64_t count = zip_fread(m_File.get(), buffer.data(), buffer.size());
    if (count < 0) {
        throw Exception(zip_file_strerror(m_File.get()));
    }
    m_Read += static_cast<std::uint64_t>(count);
    if (m_Read > m_Declared) {
        throw Exception(ZipSizeMismatch(m_Read, m_Declared, true));
    }
    if (count == 0 && m_Read != m_Declared) {
        throw Exception(ZipSizeMismatch(m_Read, m_Declared, false));
    }
    return static_cast<std::size_t>(count);
}

ZipReader::ZipReader(std::shared_ptr<const Source> source, Handle handle)
    : m_Source(std::move(source)), m_Handle(std::move(handle)) {}

Outcome<ZipReader> ZipReader::OpenMemory(std::span<const std::uint8_t> bytes) {
    return Open(std::make_shared<const Source>(bytes));
}

Outcome<ZipReader> ZipReader::OpenFile(const std::filesystem::path& file) {
    UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!descriptor.IsOpen()) {
        return Failure{std::strerror(errno)};
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so the file checked is the one that is read. The
    // size taken here stays the limit for later reads.
    if (::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Failure{"not a regular file"};
    }
    return Open(
        std::make_shared<const Source>(std::move(descriptor), static_cast<std::uint64_t>(status.st_size)));
}

// The new handle reads the directory again through libzip but shares the bytes, so each thread can
// have a reader of its own.
Outcome<ZipReader> ZipReader::Reopen() const {
    return Open(m_Source);
}

Outcome<ZipReader> ZipReader::Open(std::shared_ptr<const Source> source) {
    zip_error_t error;
    zip_error_init(&error);
    // `source` is copied, not moved, because the finished reader needs it as well.
    auto state = std::make_unique<HandleState>(HandleState{source});
    zip_source_t* zipSource = zip_source_function_create(&SourceCallback, state.get(), &error);
    if (zipSource == nullptr) {
        // Copied into a string before zip_error_fini, which may free the text. The state is still
        // owned by the unique_ptr here and goes with it.
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Failure{std::move(message)};
    }
    state.release();  // the source frees it (ZIP_SOURCE_FREE)
    Handle handle(zip_open_from_source(zipSource, ZIP_RDONLY, &error));
    if (!handle) {
        // libzip takes over the source only when opening succeeds. Freeing it here sends
        // ZIP_SOURCE_FREE, which also deletes the released state.
        zip_source_free(zipSource);
        std::string message =
            zip_error_code_zip(&error) == ZIP_ER_NOZIP ? "not a zip archive" : zip_error_strerror(&error);
        zip_error_fini(&error);
        return Failure{std::move(message)};
    }
    zip_error_fini(&error);
    if (zip_get_num_entries(handle.get(), 0) > std::numeric_limits<std::int32_t>::max()) {
        return Failure{"more entries than a 32-bit count holds"};
    }
    return ZipReader(std::move(source), std::move(handle));
}

std::uint64_t ZipReader::EntryCount() const {
    return static_cast<std::uint64_t>(zip_get_num_entries(m_Handle.get(), 0));
}

Outcome<std::vector<ArchiveEntry>> ZipReader::Listing() const {
    std::vector<ArchiveEntry> entries;
    entries.reserve(EntryCount());
    for (zip_uint64_t index = 0; index < EntryCount(); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The name must be marked valid before its pointer is used. One unreadable entry fails the
        // whole listing.
        if (zip_stat_index(m_Handle.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            return Failure{"entry " + std::to_string(index) + ": " + zip_strerror(m_Handle.get())};
        }
        const std::string name = stat.name;
        entries.push_back({name, KindOf(m_Handle.get(), index, name), stat.size});
    }
    return entries;
}

std::optional<std::uint64_t> ZipReader::Locate(std::string_view name) const {
    // libzip wants a terminated string, which a string_view does not promise. The flags of 0 ask
    // for an exact match, case included.
    const std::string text(name);
    const zip_int64_t index = zip_name_locate(m_Handle.get(), text.c_str(), 0);
    if (index < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(index);
}

// The declared size is required, as the stream measures what it reads against it. The stream works
// through this reader's handle, so the reader must outlive it.
ZipReader::EntryStream ZipReader::OpenEntry(std::uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_Handle.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        throw Exception(zip_strerror(m_Handle.get()));
    }
    zip_file_t* file = zip_fopen_index(m_Handle.get(), index, 0);
    if (file == nullptr) {
        throw Exception(zip_strerror(m_Handle.get()));
    }
    return EntryStream(file, stat.size);
}

void ZipReader::ReadEntry(std::uint64_t index, std::span<std::uint8_t> buffer, const Sink& sink) const {
    EntryStream stream = OpenEntry(index);
    // The sink gets each piece as it is read, so a size or CRC failure may come after earlier
    // pieces were handed over. The next read overwrites the buffer.
    while (const std::size_t count = stream.Read(buffer)) {
        sink(buffer.first(count));
    }
}

std::vector<std::uint8_t> ZipReader::ReadEntry(std::uint64_t index, std::uint64_t maxBytes) const {
    EntryStream stream = OpenEntry(index);
    // Checked before the allocation below, so the declared size cannot ask for more memory than
    // the caller allows.
    if (stream.DeclaredSize() > maxBytes) {
        throw Exception("declares " + std::to_string(stream.DeclaredSize()) +
                        " bytes, more than an entry may hold");
    }
    // One byte more than declared, so that an entry holding more shows up in this read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.DeclaredSize()) + 1);
    std::size_t filled = 0;
    // With 10 declared the buffer has 11 bytes: after 10 are read, one is left for the read that
    // returns 0. An eleventh byte would make Read throw, so the subspan does not become empty.
    while (const std::size_t count = stream.Read(std::span(bytes).subspan(filled))) {
        filled += count;
    }
    bytes.resize(filled);
    return bytes;
}

// libzip's single entry point into the source; what `data` and `length` mean depends on the
// command. A failure stores its cause in the state and returns -1.
std::int64_t ZipReader::SourceCallback(void* userdata, void* data, std::uint64_t length,
                                       zip_source_cmd_t command) {
    auto* state = static_cast<HandleState*>(userdata);
    const std::uint64_t size = state->source->Size();
    switch (command) {
        case ZIP_SOURCE_OPEN:
            state->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // The inner min keeps the subtraction from wrapping if the position is past the end.
            // With size 100, position 90 and length 20 the count is 10; at the end it is 0, which
            // tells libzip there is no more.
            const std::uint64_t count = std::min(length, size - std::min(state->position, size));
            if (count == 0) {
                return 0;
            }
            const std::int64_t read = state->source->ReadAt(state->position, data, count);
            if (read < 0) {
                zip_error_set(&state->error, ZIP_ER_READ, errno);
                return -1;
            }
            // Advances by what was really read, as a file may deliver less than `count`.
            state->position += static_cast<std::uint64_t>(read);
            return read;
        }
        case ZIP_SOURCE_CLOSE:
            // The state stays, because libzip may open the source again; only ZIP_SOURCE_FREE ends
            // it.
            return 0;
        case ZIP_SOURCE_STAT: {
            // The macro checks that `length` holds a zip_stat_t and otherwise sets the error and
            // gives null.
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &state->error);
            if (stat == nullptr) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&state->error, data, length);
        case ZIP_SOURCE_FREE:
            // The error lives inside the state, so it is finished first. This takes back the
            // ownership that Open released, and the state must not be touched afterwards.
            zip_error_fini(&state->error);
            { const std::unique_ptr<HandleState> owned(state); }
            return 0;
        case ZIP_SOURCE_SEEK: {
            // The helper resolves start, current or end and refuses a result outside 0 to `size`.
            const zip_int64_t position =
                zip_source_seek_compute_offset(state->position, size, data, length, &state->error);
            if (position < 0) {
                return -1;
            }
            state->position = static_cast<std::uint64_t>(position);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(state->position);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            // Empty bytes are a broken download, not an empty archive.
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Must name the commands handled above, since libzip decides from it what it may ask,
            // seeking included. The -1 ends the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                                  ZIP_SOURCE_ACCEPT_EMPTY, -1);
        default:
            zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace engine
