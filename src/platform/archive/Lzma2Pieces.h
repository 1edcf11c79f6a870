#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/Outcome.h"

namespace engine {

// Cuts an LZMA2 stream into pieces that decode independently of each other, at the chunks that
// reset the dictionary (and carry, or are followed before the next LZMA chunk by, new properties).
// An encoder that works in blocks, on several threads or to allow this, starts every block so. The
// scan reads only the chunk headers, each checked against the bytes left; pieces smaller than
// `minimumBytes` of output are merged with the next one. A stream without such resets is one piece.
class Lzma2Pieces {
public:
    struct Piece {
        std::uint64_t packedOffset = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t unpackedOffset = 0;
        std::uint64_t unpackedSize = 0;
    };

    // A failure for a chunk header that is not LZMA2 or runs past the data, and for a stream whose
    // chunks do not add up to `unpackedSize`. The stream may end at its end marker or at its end.
    static Outcome<std::vector<Piece>> Split(std::span<const std::uint8_t> packed, std::uint64_t unpackedSize,
                                             std::uint64_t minimumBytes);
};

}  // namespace engine
