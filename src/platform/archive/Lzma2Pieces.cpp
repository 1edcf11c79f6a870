/*
 * Finds the places where an LZMA2 stream can be cut in one walk over its chunk headers, then
 * groups the chunks between them into pieces. ReadChunk turns one header into sizes, and Split
 * uses those sizes to hop to the next header without touching the data between. Two vectors run in
 * step: where each possible cut lies in the packed data, and how much output comes before it. No
 * piece is made until the output of all chunks adds up to the declared size.
 */
#include "platform/archive/Lzma2Pieces.h"

#include <optional>
#include <string>

namespace engine {

namespace {

constexpr std::uint8_t kEndMarker = 0x00;
constexpr std::uint8_t kStoredWithReset = 0x01;
constexpr std::uint8_t kStored = 0x02;
// From here on the values are lower bounds, compared with >=, because the low five bits of an LZMA
// chunk's control byte hold part of its unpacked size.
constexpr std::uint8_t kLzma = 0x80;
constexpr std::uint8_t kLzmaWithProperties = 0xC0;
constexpr std::uint8_t kLzmaWithReset = 0xE0;

struct Chunk {
    std::uint8_t control = 0;
    std::uint64_t headerSize = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t unpackedSize = 0;
};

// Needs at least one byte in `rest`, which Split's loop condition ensures. It checks only that the
// header fits; whether the chunk's data fits is for Split to check.
Outcome<Chunk> ReadChunk(std::span<const std::uint8_t> rest) {
    const std::uint8_t control = rest[0];
    if (control == kStoredWithReset || control == kStored) {
        if (rest.size() < 3) {
            return Failure{"an LZMA2 chunk header that ends early"};
        }
        // Sizes are stored big-endian and less one, so a chunk is never empty: bytes 0x00 0xFF
        // mean 256.
        const std::uint64_t size = (std::uint64_t{rest[1]} << 8 | rest[2]) + 1;
        return Chunk{control, 3, size, size};
    }
    if (control < kLzma) {
        return Failure{"an LZMA2 chunk of unknown kind"};
    }
    // The sixth byte is the properties byte, present only when the chunk sets new properties.
    const std::uint64_t headerSize = control >= kLzmaWithProperties ? 6 : 5;
    if (rest.size() < headerSize) {
        return Failure{"an LZMA2 chunk header that ends early"};
    }
    // The control byte gives bits 16 to 20, so control 0xE1 followed by 0x00 0x00 means 65536 + 1
    // = 65537 bytes.
    const std::uint64_t unpacked =
        (std::uint64_t{control & 0x1Fu} << 16 | std::uint64_t{rest[1]} << 8 | rest[2]) + 1;
    const std::uint64_t packed = (std::uint64_t{rest[3]} << 8 | rest[4]) + 1;
    return Chunk{control, headerSize, packed, unpacked};
}

}  // namespace

Outcome<std::vector<Lzma2Pieces::Piece>> Lzma2Pieces::Split(std::span<const std::uint8_t> packed,
                                                            std::uint64_t unpackedSize,
                                                            std::uint64_t minimumBytes) {
    std::vector<std::uint64_t> starts;  // chunk offsets where a piece may begin
    std::vector<std::uint64_t> startOutputs;
    // A stored chunk that resets the dictionary starts a piece only if the next LZMA chunk sets
    // new properties: a piece's decoder has none of its own.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> storedReset;
    std::uint64_t position = 0;
    std::uint64_t output = 0;
    while (position < packed.size() && packed[position] != kEndMarker) {
        const Outcome<Chunk> read = ReadChunk(packed.subspan(position));
        if (!read.IsSuccess()) {
            return Failure{read.GetError()};
        }
        const Chunk& chunk = read.GetValue();
        // ReadChunk has made sure the header fits in what is left, so this subtraction cannot wrap
        // below zero.
        if (chunk.packedSize > packed.size() - position - chunk.headerSize) {
            return Failure{"an LZMA2 chunk that runs past the data"};
        }
        if (chunk.control == kStoredWithReset) {
            if (storedReset) {
                starts.push_back(storedReset->first);
                startOutputs.push_back(storedReset->second);
            }
            storedReset.emplace(position, output);
        } else if (chunk.control >= kLzma) {
            if (chunk.control >= kLzmaWithReset) {
                starts.push_back(position);
                startOutputs.push_back(output);
            } else if (storedReset && chunk.control >= kLzmaWithProperties) {
                starts.push_back(storedReset->first);
                startOutputs.push_back(storedReset->second);
            }
            if (chunk.control >= kLzmaWithReset || chunk.control >= kLzmaWithProperties) {
                storedReset.reset();
            }
        }
        position += chunk.headerSize + chunk.packedSize;
        output += chunk.unpackedSize;
        if (output > unpackedSize) {
            return Failure{"LZMA2 data that holds more than it declares"};
        }
    }
    if (storedReset) {
        starts.push_back(storedReset->first);
        startOutputs.push_back(storedReset->second);
    }
    if (output != unpackedSize) {
        return Failure{"LZMA2 data that holds " + std::to_string(output) + " bytes, not the " +
                       std::to_string(unpackedSize) + " it declares"};
    }
    // The end marker belongs to the last piece; bytes after it belong to none.
    const std::uint64_t end = position < packed.size() ? position + 1 : position;
    std::vector<Piece> pieces;
    // The first piece starts at the stream's start whatever its first chunk says: the decoder
    // refuses it if it does not reset.
    std::uint64_t pieceStart = 0;
    std::uint64_t pieceOutput = 0;
    for (std::size_t index = 0; index < starts.size(); ++index) {
        // A cut too close to the piece's start is passed over, so its chunks join the current
        // piece. With a minimum of 100, cuts at outputs 60, 150 and 200 and a total of 260, only
        // 150 is used: the pieces hold 150 and 110 bytes.
        if (starts[index] == 0 || startOutputs[index] - pieceOutput < minimumBytes) {
            continue;
        }
        pieces.push_back(
            {pieceStart, starts[index] - pieceStart, pieceOutput, startOutputs[index] - pieceOutput});
        pieceStart = starts[index];
        pieceOutput = startOutputs[index];
    }
    // Takes whatever remains, so this piece may be smaller than `minimumBytes`. A stream with no
    // usable cut comes out whole here.
    pieces.push_back({pieceStart, end - pieceStart, pieceOutput, output - pieceOutput});
    return pieces;
}

}  // namespace engine
