#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <stop_token>

#include "platform/archive/SevenZipLayout.h"
#include "platform/archive/UnpackPlan.h"
#include "platform/core/Outcome.h"
#include "platform/files/BackgroundFileWriter.h"
#include "platform/files/DurableFileBatch.h"

namespace engine {

// Decodes a 7z archive's data on several threads and hands every entry to the writer in archive
// order: the folders, and inside an LZMA2 folder the pieces between dictionary resets
// (Lzma2Pieces), are decoded ahead of the writer, a few at a time within a memory window, each by
// a thread of its own, which also takes the CRCs of the entries' parts it holds; the writer is
// handed a piece's bytes as they become final, not once it is whole. Every entry's CRC
// and every folder's is checked; a mismatch, damaged data or a stop ends the run as a failure
// naming the entry. A success also when the writer failed and decoding stopped for it: the writer
// tells why (the contract of SevenZipArchive::UnpackAll, which this serves). The files go to the
// writers in turn, so that several write at once.
//
// Memory beside the archive: the pieces decoding ahead, at most 256 MiB of output and one piece per
// usable core, and the piece in hand, which is held whole. A piece is as large as the encoder
// made its blocks: 4 MiB for keel-publish, up to the whole stream for a 7-Zip archive of one
// LZMA2 block (the libarchive path streamed such an archive in 32 MiB).
class SevenZipParallelUnpack {
public:
    static Outcome<> Run(std::span<const std::uint8_t> archive, const SevenZipLayout& layout,
                         const UnpackPlan& plan, DurableFileBatch& batch,
                         std::span<BackgroundFileWriter* const> writers, std::atomic<std::int32_t>& progress,
                         const std::stop_token& stop);
};

}  // namespace engine
