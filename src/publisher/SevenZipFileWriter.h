#pragma once

#include <filesystem>
#include <vector>

#include "publisher/ArchiveFileEntry.h"

// Writes a 7z archive (LZMA2) of files on disk, the form of the patches and sub-packages on a CDN:
// entries in the order given, names as UTF-8, one fixed time stamp, so equal files give equal bytes.
// An empty list gives a valid archive without entries. The archive appears at its path complete and
// durable, or not at all (AtomicFile).
//
// The layout is chosen for a device that decodes on several threads while any 7z tool still reads
// it: the files are grouped into blocks ("folders") of a few megabytes, and inside a folder every
// few megabytes of data start with a dictionary reset, so a large file too splits into pieces that
// decode independently. Pieces are encoded on several threads, each on its own, so the bytes do not
// depend on the thread count. What does not compress (most game assets are compressed already) is
// stored as plain LZMA2 chunks, found by a quick trial of every quarter megabyte (a folder mixes
// files of both kinds), which costs little to write and unpacks at copying speed.
class SevenZipFileWriter {
public:
    // Throws engine::Exception naming the input file that cannot be read (InputFile's words), or
    // the archive and the reason: an input that changed size while it was read, a name that is
    // empty or not valid UTF-8, a failed write.
    static void Write(const std::filesystem::path& target, const std::vector<ArchiveFileEntry>& entries);
};
