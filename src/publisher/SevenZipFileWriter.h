#pragma once

#include <filesystem>
#include <vector>

#include "publisher/ArchiveFileEntry.h"

// Writes a 7z archive (LZMA2) of files on disk, the form of the patches and sub-packages on a CDN:
// entries in the order given, names as UTF-8, one fixed time stamp, so equal files give equal bytes.
// An empty list gives a valid archive without entries. The archive appears at its path complete and
// durable, or not at all (AtomicFile).
class SevenZipFileWriter {
public:
    // Throws engine::Exception naming the input file that cannot be read (InputFile's words), or
    // the archive and the reason: an input that changed size while it was read, a refused name, a
    // failed write, no C.UTF-8 locale.
    static void Write(const std::filesystem::path& target, const std::vector<ArchiveFileEntry>& entries);
};
