#include "publisher/ZipFileWriter.h"

#include <zip.h>

#include <ctime>
#include <memory>
#include <string>

#include "platform/core/Exception.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/InputFile.h"

namespace {

// 2020-01-01 00:00:00 UTC.
constexpr time_t kEntryTime = 1577836800;

struct ArchiveDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

[[noreturn]] void Fail(const std::filesystem::path& target, const std::string& what, zip_error_t* error) {
    throw engine::Exception("cannot write " + target.string() + ": " + what + ": " +
                            zip_error_strerror(error));
}

// The zip library opens its inputs only while it closes the archive, and then names none of them;
// an input it could not read is caught here, by its own name.
void RequireReadable(const ArchiveFileEntry& entry) {
    const engine::Outcome<engine::UniqueFd> readable = engine::InputFile::Open(entry.file);
    if (!readable.IsSuccess()) {
        throw engine::Exception(readable.GetError());
    }
}

void AddEntry(zip_t* archive, const ArchiveFileEntry& entry, const std::filesystem::path& target) {
    RequireReadable(entry);
    zip_error_t error;
    zip_error_init(&error);
    // A length of -1: the whole file.
    zip_source_t* source = zip_source_file_create(entry.file.c_str(), 0, -1, &error);
    if (source == nullptr) {
        Fail(target, entry.file.string(), &error);
    }
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        Fail(target, "entry " + entry.name, zip_get_error(archive));
    }
    const auto added = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, added, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_mtime(archive, added, kEntryTime, 0) != 0) {
        Fail(target, "entry " + entry.name, zip_get_error(archive));
    }
}

}  // namespace

void ZipFileWriter::Write(const std::filesystem::path& target, const std::vector<ArchiveFileEntry>& entries) {
    if (entries.empty()) {
        throw engine::Exception("cannot write " + target.string() +
                                ": a zip archive needs at least one entry");
    }
    AtomicFile output(target);
    int openError = 0;
    Archive archive(zip_open(output.TemporaryPath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        Fail(target, "open", &error);
    }
    for (const ArchiveFileEntry& entry : entries) {
        AddEntry(archive.get(), entry, target);
    }
    // zip_close reads the files, writes the archive and frees the handle only when it succeeds.
    if (zip_close(archive.get()) != 0) {
        Fail(target, "close", zip_get_error(archive.get()));
    }
    archive.release();
    output.Commit();
}
