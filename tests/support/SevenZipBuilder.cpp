#include "support/SevenZipBuilder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/core/ThreadUtf8Locale.h"

namespace keel::test {

namespace {

// 2020-01-01 00:00:00 UTC.
constexpr time_t kEntryTime = 1577836800;

struct WriterFree {
    void operator()(archive* writer) const noexcept { archive_write_free(writer); }
};
using Writer = std::unique_ptr<archive, WriterFree>;

struct EntryFree {
    void operator()(archive_entry* entry) const noexcept { archive_entry_free(entry); }
};
using EntryHandle = std::unique_ptr<archive_entry, EntryFree>;

void Check(archive* writer, int result, const std::string& what) {
    if (result != ARCHIVE_OK) {
        const char* reason = archive_error_string(writer);
        throw std::runtime_error("SevenZipBuilder: " + what + ": " + (reason != nullptr ? reason : "failed"));
    }
}

la_ssize_t Append(archive*, void* output, const void* buffer, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    auto& sink = *static_cast<std::vector<uint8_t>*>(output);
    sink.insert(sink.end(), bytes, bytes + length);
    return static_cast<la_ssize_t>(length);
}

}  // namespace

SevenZipBuilder& SevenZipBuilder::Add(std::string name, std::string_view bytes) {
    m_Entries.push_back({Kind::File, std::move(name), std::string(bytes)});
    return *this;
}

SevenZipBuilder& SevenZipBuilder::AddDirectory(std::string name) {
    m_Entries.push_back({Kind::Directory, std::move(name), {}});
    return *this;
}

SevenZipBuilder& SevenZipBuilder::AddSymlink(std::string name, std::string target) {
    m_Entries.push_back({Kind::Symlink, std::move(name), std::move(target)});
    return *this;
}

std::vector<uint8_t> SevenZipBuilder::Build() const {
    const engine::ThreadUtf8Locale utf8;
    std::vector<uint8_t> output;
    Writer writer(archive_write_new());
    Check(writer.get(), archive_write_set_format_7zip(writer.get()), "set format");
    Check(writer.get(), archive_write_set_format_option(writer.get(), "7zip", "compression", "lzma1"),
          "set compression");
    // Unblocked output: the archive ends where its data ends, with no padding.
    Check(writer.get(), archive_write_set_bytes_per_block(writer.get(), 0), "set block size");
    Check(writer.get(), archive_write_open(writer.get(), &output, nullptr, Append, nullptr), "open");

    for (const Entry& entry : m_Entries) {
        EntryHandle header(archive_entry_new());
        archive_entry_set_pathname_utf8(header.get(), entry.name.c_str());
        archive_entry_set_mtime(header.get(), kEntryTime, 0);
        switch (entry.kind) {
            case Kind::File:
                archive_entry_set_filetype(header.get(), AE_IFREG);
                archive_entry_set_perm(header.get(), 0644);
                archive_entry_set_size(header.get(), static_cast<la_int64_t>(entry.data.size()));
                break;
            case Kind::Directory:
                archive_entry_set_filetype(header.get(), AE_IFDIR);
                archive_entry_set_perm(header.get(), 0755);
                break;
            case Kind::Symlink:
                archive_entry_set_filetype(header.get(), AE_IFLNK);
                archive_entry_set_perm(header.get(), 0777);
                archive_entry_set_symlink_utf8(header.get(), entry.data.c_str());
                break;
        }
        Check(writer.get(), archive_write_header(writer.get(), header.get()), entry.name);
        if (entry.kind == Kind::File &&
            archive_write_data(writer.get(), entry.data.data(), entry.data.size()) !=
                static_cast<la_ssize_t>(entry.data.size())) {
            Check(writer.get(), ARCHIVE_FATAL, entry.name);
        }
    }
    Check(writer.get(), archive_write_close(writer.get()), "close");
    return output;
}

void SevenZipBuilder::WriteTo(const std::filesystem::path& file) const {
    const std::vector<uint8_t> bytes = Build();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("SevenZipBuilder: cannot write " + file.string());
    }
}

}  // namespace keel::test
