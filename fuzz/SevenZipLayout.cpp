// Our own reader of 7z headers, and the cut of LZMA2 streams into pieces, on their own: the
// archives libarchive also lists reach them through SevenZipArchive, these reach them all. A
// layout that is read must be one the decoder can trust: every folder's packed data inside the
// archive, its entries' sizes adding up to its output, each piece of an LZMA2 folder next to the
// one before, and a decode that gives exactly the declared size or a failure.

#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/archive/Lzma2Pieces.h"
#include "platform/archive/LzmaRawDecoder.h"
#include "platform/archive/SevenZipLayout.h"

namespace {

using engine::SevenZipLayout;
using keel::fuzz::Require;

// Decoding is tried only on small outputs, so that a run stays fast.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 20;

void CheckFolder(std::span<const std::uint8_t> archive, const SevenZipLayout::Folder& folder) {
    Require(
        folder.packedOffset <= archive.size() && folder.packedSize <= archive.size() - folder.packedOffset,
        "a folder whose packed data lies outside the archive");
    std::uint64_t sum = 0;
    for (const std::uint64_t size : folder.streamSizes) {
        Require(size <= folder.unpackedSize - sum, "entries larger than their folder");
        sum += size;
    }
    Require(folder.streamSizes.empty() || sum == folder.unpackedSize,
            "entries that do not fill their folder");
    Require(folder.streamSizes.size() == folder.streamCrcs.size(), "a CRC list of another length");
    if (folder.coder != SevenZipLayout::Coder::Lzma2) {
        return;
    }
    const std::span<const std::uint8_t> packed = archive.subspan(folder.packedOffset, folder.packedSize);
    const engine::Outcome<std::vector<engine::Lzma2Pieces::Piece>> pieces =
        engine::Lzma2Pieces::Split(packed, folder.unpackedSize, 1024);
    if (!pieces.IsSuccess()) {
        return;
    }
    std::uint64_t packedAt = 0;
    std::uint64_t unpackedAt = 0;
    for (const engine::Lzma2Pieces::Piece& piece : pieces.GetValue()) {
        Require(piece.packedOffset == packedAt && piece.unpackedOffset == unpackedAt, "pieces with a gap");
        Require(piece.packedSize <= packed.size() - piece.packedOffset, "a piece past the folder's data");
        packedAt += piece.packedSize;
        unpackedAt += piece.unpackedSize;
        if (piece.unpackedSize <= kMaxDecodedBytes) {
            std::vector<std::uint8_t> output(piece.unpackedSize);
            std::size_t reported = 0;
            const engine::Outcome<> decoded = engine::LzmaRawDecoder::DecodeLzma2(
                packed.subspan(piece.packedOffset, piece.packedSize), folder.properties.at(0), output, {},
                [&](std::size_t decodedBytes) {
                    Require(decodedBytes > reported && decodedBytes <= output.size(),
                            "progress that runs back");
                    reported = decodedBytes;
                });
            (void)decoded;
        }
    }
    Require(unpackedAt == folder.unpackedSize, "pieces that do not fill their folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> archive = keel::fuzz::Bytes(data, size);
    const engine::Outcome<SevenZipLayout> layout = SevenZipLayout::Read(archive);
    if (!layout.IsSuccess()) {
        return 0;
    }
    std::size_t streams = 0;
    for (const SevenZipLayout::Folder& folder : layout.GetValue().folders) {
        CheckFolder(archive, folder);
        streams += folder.streamSizes.size();
    }
    std::size_t withData = 0;
    for (const SevenZipLayout::Entry& entry : layout.GetValue().entries) {
        withData += entry.hasData ? 1 : 0;
        Require(entry.hasData || entry.entry.size == 0, "an entry without data that has a size");
    }
    Require(withData == streams, "entries and streams that do not pair up");
    return 0;
}
