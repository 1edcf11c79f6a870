#include "platform/archive/BundleArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/core/Exception.h"

namespace engine {

namespace {

// Larger entries are refused rather than trusted: the size comes from the archive itself.
constexpr zip_uint64_t kMaxEntryBytes = zip_uint64_t{1} << 30;

// What one libzip handle reads through: the archive's bytes and this handle's own position.
struct SourceState {
    const BundleArchive* archive;
    std::uint64_t size;
    std::uint64_t position = 0;
    zip_error_t error{};
};

struct FileClose {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

std::vector<std::uint8_t> ReadEntry(zip_t* archive, zip_uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        throw std::runtime_error(zip_strerror(archive));
    }
    if (stat.size > kMaxEntryBytes) {
        throw std::runtime_error("declares " + std::to_string(stat.size) +
                                 " bytes, more than an entry may hold");
    }
    std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        throw std::runtime_error(zip_strerror(archive));
    }
    std::vector<std::uint8_t> bytes(stat.size);
    std::size_t filled = 0;
    // Reading on to the end of the entry is what makes libzip compare the CRC.
    for (;;) {
        std::uint8_t probe = 0;
        const bool full = filled == bytes.size();
        const zip_int64_t count =
            zip_fread(file.get(), full ? &probe : bytes.data() + filled, full ? 1 : bytes.size() - filled);
        if (count < 0) {
            throw std::runtime_error(zip_file_strerror(file.get()));
        }
        if (count == 0) {
            break;
        }
        if (full) {
            throw std::runtime_error("holds more bytes than it declares");
        }
        filled += static_cast<std::size_t>(count);
    }
    if (filled != bytes.size()) {
        throw std::runtime_error("ends after " + std::to_string(filled) + " of " +
                                 std::to_string(bytes.size()) + " bytes");
    }
    return bytes;
}

}  // namespace

BundleArchive::BundleArchive(Passkey, int descriptor, std::vector<std::uint8_t> memory, std::uint64_t size)
    : m_descriptor(descriptor), m_memory(std::move(memory)), m_size(size) {}

BundleArchive::~BundleArchive() {
    m_idle.clear();
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::shared_ptr<BundleArchive> BundleArchive::OpenFile(const std::filesystem::path& file,
                                                       std::string& error) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        error = "not a regular file";
        return nullptr;
    }
    auto archive = std::make_shared<BundleArchive>(Passkey{}, descriptor, std::vector<std::uint8_t>{},
                                                   static_cast<std::uint64_t>(status.st_size));
    return Open(std::move(archive), error);
}

std::shared_ptr<BundleArchive> BundleArchive::OpenMemory(std::vector<std::uint8_t> bytes,
                                                         std::string& error) {
    const std::uint64_t size = bytes.size();
    return Open(std::make_shared<BundleArchive>(Passkey{}, -1, std::move(bytes), size), error);
}

std::shared_ptr<BundleArchive> BundleArchive::Open(std::shared_ptr<BundleArchive> archive,
                                                   std::string& error) {
    Handle first = archive->OpenHandle(error);
    if (!first) {
        return nullptr;
    }
    archive->BuildIndex(first.get());
    archive->m_idle.push_back(std::move(first));
    return archive;
}

std::optional<std::size_t> BundleArchive::Find(std::string_view entryName) const {
    const auto found = m_index.find(entryName);
    if (found == m_index.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::uint8_t> BundleArchive::Read(std::size_t entry) const {
    const zip_uint64_t index = m_zipIndices.at(entry);
    Handle handle = Acquire();
    try {
        std::vector<std::uint8_t> bytes = ReadEntry(handle.get(), index);
        Release(std::move(handle));
        return bytes;
    } catch (const std::runtime_error& error) {
        Release(std::move(handle));
        throw Exception(error.what());
    }
}

BundleArchive::Handle BundleArchive::OpenHandle(std::string& error) const {
    zip_error_t zipError;
    zip_error_init(&zipError);
    auto state = std::make_unique<SourceState>(SourceState{this, m_size});
    zip_source_t* source = zip_source_function_create(&BundleArchive::SourceCallback, state.get(), &zipError);
    if (source == nullptr) {
        error = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return nullptr;
    }
    state.release();  // the source frees it (ZIP_SOURCE_FREE)
    Handle handle(zip_open_from_source(source, ZIP_RDONLY, &zipError));
    if (!handle) {
        zip_source_free(source);
        error = zip_error_code_zip(&zipError) == ZIP_ER_NOZIP ? "not a zip archive"
                                                              : std::string(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);
    return handle;
}

BundleArchive::Handle BundleArchive::Acquire() const {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            Handle handle = std::move(m_idle.back());
            m_idle.pop_back();
            return handle;
        }
    }
    std::string error;
    Handle handle = OpenHandle(error);
    if (!handle) {
        throw Exception("cannot reopen the archive: " + error);
    }
    return handle;
}

void BundleArchive::Release(Handle handle) const {
    if (handle) {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(handle));
    }
}

void BundleArchive::BuildIndex(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, 0);
        if (name == nullptr || *name == '\0' || std::string_view(name).ends_with('/')) {
            continue;
        }
        if (m_index.emplace(name, m_names.size()).second) {
            m_names.emplace_back(name);
            m_zipIndices.push_back(index);
        }
    }
}

std::int64_t BundleArchive::ReadAt(std::uint64_t offset, void* destination, std::uint64_t length) const {
    if (m_descriptor < 0) {
        std::memcpy(destination, m_memory.data() + offset, length);
        return static_cast<std::int64_t>(length);
    }
    for (;;) {
        const ssize_t count = ::pread(m_descriptor, destination, length, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

std::int64_t BundleArchive::SourceCallback(void* userdata, void* data, std::uint64_t length,
                                           zip_source_cmd_t command) {
    auto* state = static_cast<SourceState*>(userdata);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            state->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const std::uint64_t count =
                std::min(length, state->size - std::min(state->position, state->size));
            if (count == 0) {
                return 0;
            }
            const std::int64_t read = state->archive->ReadAt(state->position, data, count);
            if (read < 0) {
                zip_error_set(&state->error, ZIP_ER_READ, errno);
                return -1;
            }
            state->position += static_cast<std::uint64_t>(read);
            return read;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &state->error);
            if (stat == nullptr) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = state->size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&state->error, data, length);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&state->error);
            { const std::unique_ptr<SourceState> owned(state); }
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t position =
                zip_source_seek_compute_offset(state->position, state->size, data, length, &state->error);
            if (position < 0) {
                return -1;
            }
            state->position = static_cast<std::uint64_t>(position);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<std::int64_t>(state->position);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            // An empty file is a broken download, not an empty bundle.
            return 0;
        case ZIP_SOURCE_SUPPORTS:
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
