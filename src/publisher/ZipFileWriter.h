#pragma once

#include <filesystem>
#include <vector>

#include "publisher/ArchiveFileEntry.h"

// Writes a zip archive of files on disk, the form of a package's "pack.zip": every entry deflated,
// its name flagged as UTF-8, one fixed time stamp, in the order given, so equal files give equal
// bytes. The archive appears at its path complete and durable, or not at all (AtomicFile).
class ZipFileWriter {
public:
    // Throws engine::Exception naming the input file that cannot be read (InputFile's words), or
    // the archive and the reason: no entries (the zip library writes no file for an empty archive),
    // a refused name, a failed write.
    static void Write(const std::filesystem::path& target, const std::vector<ArchiveFileEntry>& entries);
};
