#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/archive/ArchiveEntry.h"
#include "platform/core/Outcome.h"

namespace engine {

// Where everything sits in a 7z archive held in memory, read from its headers by a reader of our
// own: the compressed blocks ("folders"), how each one is coded, and which entry's bytes lie where
// in a block's output. It is what lets the blocks, and the independent pieces inside one LZMA2
// block, be decoded on several threads.
//
// The headers are untrusted: every count, size and offset is checked before it is used (sizes add
// up without overflow, packed data lies inside the archive, the headers' CRCs match, a count never
// exceeds the bytes that would have to describe it), and a failure says what was out of bounds.
// Only what this reader can decode is accepted: one coder per folder, Copy, LZMA or LZMA2,
// headers plain or LZMA/LZMA2 encoded. Anything else (filters such as BCJ, PPMd, encryption,
// several coders, deleted-file markers) is a failure too, so the caller falls back to a general
// reader. Plain data once read.
struct SevenZipLayout {
    enum class Coder { Copy, Lzma, Lzma2 };

    struct Folder {
        Coder coder = Coder::Copy;
        std::vector<std::uint8_t> properties;
        // The packed bytes, as an offset into the archive.
        std::uint64_t packedOffset = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t unpackedSize = 0;
        std::optional<std::uint32_t> crc;
        // The entries' data inside the output, one after the other: sizes add up to unpackedSize.
        std::vector<std::uint64_t> streamSizes;
        std::vector<std::optional<std::uint32_t>> streamCrcs;
    };

    // The streams of all folders, numbered in folder order, belong to the entries that have data
    // in entry order. An entry without data is a folder or an empty file.
    struct Entry {
        ArchiveEntry entry;
        bool hasData = false;
    };

    static Outcome<SevenZipLayout> Read(std::span<const std::uint8_t> archive);

    std::vector<Folder> folders;
    std::vector<Entry> entries;
};

}  // namespace engine
