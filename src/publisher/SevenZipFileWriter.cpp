#include "publisher/SevenZipFileWriter.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "platform/core/Exception.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"

namespace {

// 2020-01-01 00:00:00 UTC.
constexpr time_t kEntryTime = 1577836800;
constexpr size_t kChunkBytes = 1 << 16;

struct WriterFree {
    void operator()(archive* writer) const noexcept { archive_write_free(writer); }
};
using Writer = std::unique_ptr<archive, WriterFree>;

struct EntryFree {
    void operator()(archive_entry* entry) const noexcept { archive_entry_free(entry); }
};
using EntryHeader = std::unique_ptr<archive_entry, EntryFree>;

// libarchive converts entry names through the calling thread's locale; in the "C" locale it cannot
// write a non-ASCII name. Only this thread is switched, and only while the archive is written.
class ThreadUtf8Locale {
public:
    explicit ThreadUtf8Locale(const std::filesystem::path& target)
        : m_utf8(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
        if (m_utf8 == static_cast<locale_t>(0)) {
            throw engine::Exception("cannot write " + target.string() +
                                    ": the C.UTF-8 locale is not available");
        }
        m_previous = uselocale(m_utf8);
    }
    ~ThreadUtf8Locale() {
        uselocale(m_previous);
        freelocale(m_utf8);
    }
    ThreadUtf8Locale(const ThreadUtf8Locale&) = delete;
    ThreadUtf8Locale& operator=(const ThreadUtf8Locale&) = delete;

private:
    locale_t m_utf8;
    locale_t m_previous;
};

class ArchiveOutput {
public:
    explicit ArchiveOutput(const std::filesystem::path& target)
        : m_target(target), m_writer(archive_write_new()) {}

    void Check(int result, const std::string& what) const {
        if (result != ARCHIVE_OK) {
            Fail(what, archive_error_string(m_writer.get()));
        }
    }
    [[noreturn]] void Fail(const std::string& what, const char* reason) const {
        throw engine::Exception("cannot write " + m_target.string() + ": " + what + ": " +
                                (reason != nullptr ? reason : "failed"));
    }

    void Open(const std::filesystem::path& file) const {
        Check(archive_write_set_format_7zip(m_writer.get()), "set the format");
        // LZMA2 stores what does not compress (most game assets are compressed already) as plain
        // chunks, which a device unpacks at copying speed; LZMA1 range-decodes every byte.
        Check(archive_write_set_format_option(m_writer.get(), "7zip", "compression", "lzma2"), "set LZMA2");
        // No padding: the archive ends where its data ends.
        Check(archive_write_set_bytes_per_block(m_writer.get(), 0), "set the block size");
        Check(archive_write_open_filename(m_writer.get(), file.c_str()), "open");
    }

    void Add(const ArchiveFileEntry& entry) const {
        engine::Outcome<engine::UniqueFd> opened = engine::InputFile::Open(entry.file);
        if (!opened.IsSuccess()) {
            throw engine::Exception(opened.GetError());
        }
        const engine::UniqueFd input = std::move(opened).TakeValue();
        struct stat status {};
        if (::fstat(input.Get(), &status) != 0) {
            Fail(entry.file.string(), std::strerror(errno));
        }
        const auto size = static_cast<uintmax_t>(status.st_size);
        EntryHeader header(archive_entry_new());
        archive_entry_set_pathname_utf8(header.get(), entry.name.c_str());
        archive_entry_set_filetype(header.get(), AE_IFREG);
        archive_entry_set_perm(header.get(), 0644);
        archive_entry_set_size(header.get(), static_cast<la_int64_t>(size));
        archive_entry_set_mtime(header.get(), kEntryTime, 0);
        Check(archive_write_header(m_writer.get(), header.get()), "entry " + entry.name);
        if (CopyData(input.Get(), entry) != size) {
            Fail(entry.file.string(), "changed size while it was read");
        }
    }

    void Close() const { Check(archive_write_close(m_writer.get()), "close"); }

private:
    uintmax_t CopyData(int input, const ArchiveFileEntry& entry) const {
        std::array<char, kChunkBytes> chunk;
        uintmax_t copied = 0;
        for (;;) {
            const ssize_t got = ::read(input, chunk.data(), chunk.size());
            if (got == 0) {
                return copied;
            }
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw engine::Exception(entry.file.string() + ": cannot be read (" + std::strerror(errno) +
                                        ")");
            }
            const auto count = static_cast<size_t>(got);
            if (archive_write_data(m_writer.get(), chunk.data(), count) != static_cast<la_ssize_t>(count)) {
                Fail("entry " + entry.name, archive_error_string(m_writer.get()));
            }
            copied += count;
        }
    }

    const std::filesystem::path& m_target;
    Writer m_writer;
};

}  // namespace

void SevenZipFileWriter::Write(const std::filesystem::path& target,
                               const std::vector<ArchiveFileEntry>& entries) {
    AtomicFile output(target);
    const ThreadUtf8Locale utf8(target);
    const ArchiveOutput archive(target);
    archive.Open(output.TemporaryPath());
    for (const ArchiveFileEntry& entry : entries) {
        archive.Add(entry);
    }
    archive.Close();
    output.Commit();
}
