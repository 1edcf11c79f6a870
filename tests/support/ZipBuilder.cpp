/*
 * Gathers entries as plain values and turns them into an archive only in Build(), which replays
 * them in order into a libzip archive backed by a memory buffer. libzip reads the entry data and
 * writes the archive at zip_close, so the entries must stay unchanged until then, and the buffer
 * is read back only afterwards. When libzip refuses something, Fail throws and the smart pointers
 * release what is still open.
 */
#include "support/ZipBuilder.h"

#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

namespace keel::test {

namespace {

// 2020-01-01 00:00:00 in MS-DOS form.
constexpr uint16_t kDosTime = 0;
// The year since 1980 sits from bit 9 up, the month from bit 5 and the day below: 40 << 9 | 1 << 5
// | 1 is 0x5021.
constexpr uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;
constexpr uint32_t kDosDirectoryAttribute = 0x10;

struct SourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

// Discarding frees an archive without writing it, which is what an exception halfway through
// Build() needs.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

[[noreturn]] void Fail(const std::string& what, zip_error_t* error) {
    throw std::runtime_error("ZipBuilder: " + what + ": " + zip_error_strerror(error));
}

// The upper 16 bits of the external attributes hold the unix mode, the lower ones the DOS
// attributes: 0100644 (0x81A4) becomes 0x81A40000.
uint32_t UnixAttributes(mode_t mode) {
    return static_cast<uint32_t>(mode) << 16;
}

zip_int64_t AddData(zip_t* archive, const std::string& name, const std::string& data) {
    // The last argument 0 leaves the bytes with the caller: libzip neither copies nor frees them,
    // so `data` must live until zip_close.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (source == nullptr) {
        Fail(name, zip_get_error(archive));
    }
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive owns the source only once the add succeeded; after a refusal, such as a name
        // already present, it is still ours to free.
        zip_source_free(source);
        Fail(name, zip_get_error(archive));
    }
    return index;
}

std::vector<uint8_t> ReadAll(zip_source_t* source) {
    zip_stat_t stat;
    if (zip_source_stat(source, &stat) != 0 || zip_source_open(source) != 0) {
        Fail("read back", zip_source_error(source));
    }
    // The whole archive is read in one call, so a short read counts as a failure just as -1 does.
    std::vector<uint8_t> bytes(stat.size);
    const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    if (read != static_cast<zip_int64_t>(bytes.size())) {
        Fail("read back", zip_source_error(source));
    }
    return bytes;
}

}  // namespace

ZipBuilder::ZipBuilder(Compression compression) : m_Compression(compression) {}

ZipBuilder& ZipBuilder::Add(std::string name, std::string_view bytes) {
    return Add(std::move(name), bytes, m_Compression);
}

ZipBuilder& ZipBuilder::Add(std::string name, std::string_view bytes, Compression compression) {
    // Copies the bytes, so the caller's buffer may go before Build() runs.
    m_Entries.push_back({Kind::File, std::move(name), std::string(bytes), compression});
    return *this;
}

ZipBuilder& ZipBuilder::AddDirectory(std::string name) {
    m_Entries.push_back({Kind::Directory, std::move(name), {}, Compression::Store});
    return *this;
}

ZipBuilder& ZipBuilder::AddSymlink(std::string name, std::string target) {
    m_Entries.push_back({Kind::Symlink, std::move(name), std::move(target), Compression::Store});
    return *this;
}

std::vector<uint8_t> ZipBuilder::Build() const {
    zip_error_t error;
    zip_error_init(&error);
    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        Fail("create buffer", &error);
    }
    Archive archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        Fail("open buffer", &error);
    }
    // The archive takes over one reference at open and drops it at close; this keeps the buffer.
    zip_source_keep(buffer.get());

    for (const Entry& entry : m_Entries) {
        zip_int64_t index = 0;
        uint32_t attributes = 0;
        switch (entry.kind) {
            case Kind::File:
                index = AddData(archive.get(), entry.name, entry.data);
                attributes = UnixAttributes(S_IFREG | 0644);
                break;
            case Kind::Directory:
                index = zip_dir_add(archive.get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8);
                if (index < 0) {
                    Fail(entry.name, zip_get_error(archive.get()));
                }
                attributes = UnixAttributes(S_IFDIR | 0755) | kDosDirectoryAttribute;
                break;
            case Kind::Symlink:
                index = AddData(archive.get(), entry.name, entry.data);
                attributes = UnixAttributes(S_IFLNK | 0777);
                break;
        }
        // Not negative here: AddData throws on failure and the directory case checks for itself.
        const zip_uint64_t at = static_cast<zip_uint64_t>(index);
        const zip_int32_t method = entry.compression == Compression::Deflate ? ZIP_CM_DEFLATE
                                   : entry.compression == Compression::Bzip2 ? ZIP_CM_BZIP2
                                                                             : ZIP_CM_STORE;
        // The fixed time replaces the clock's, which would make two builds differ. ZIP_OPSYS_UNIX
        // tells readers to take the upper attribute bits as a mode; without it a symlink would
        // look like a plain file.
        if (zip_set_file_compression(archive.get(), at, method, 0) != 0 ||
            zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, attributes) != 0 ||
            zip_file_set_dostime(archive.get(), at, kDosTime, kDosDate, 0) != 0) {
            Fail(entry.name, zip_get_error(archive.get()));
        }
    }

    if (zip_close(archive.get()) != 0) {
        Fail("close", zip_get_error(archive.get()));
    }
    // Only a successful close frees the archive. After a failed one the pointer still owns it and
    // discards it, so the release must come after the check.
    archive.release();  // zip_close freed it.
    return ReadAll(buffer.get());
}

void ZipBuilder::WriteTo(const std::filesystem::path& file) const {
    // Built before the file is opened, so a refused entry leaves an earlier file untouched.
    const std::vector<uint8_t> bytes = Build();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, so this one check after the flush covers
    // all three steps.
    if (!out.flush()) {
        throw std::runtime_error("ZipBuilder: cannot write " + file.string());
    }
}

}  // namespace keel::test
