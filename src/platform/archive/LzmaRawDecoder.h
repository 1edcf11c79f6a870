#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <vector>

#include "platform/core/Outcome.h"

namespace engine {

// Decodes raw LZMA and LZMA2 data (no container around it, as a 7z folder holds it) into a buffer
// of a size known in advance, through liblzma. The size is the archive's word: the output buffer is
// allocated once at that size, and the dictionary never larger than the output (a larger one is
// never read), so a declared 4 GiB dictionary costs no more memory than the data. A failure for
// damaged data, for data that ends before `size` bytes or holds more, and for a stop asked for
// through `stop` (checked every megabyte of output). Stateless: any number of threads decode at once.
class LzmaRawDecoder {
public:
    // LZMA2 data that starts with a dictionary reset and properties (a whole stream, or a piece of
    // one cut at such a reset): `dictionaryByte` is the 7z coder's one-byte property. The data may
    // lack the end marker that closes a whole stream.
    static Outcome<std::vector<std::uint8_t>> DecodeLzma2(std::span<const std::uint8_t> packed,
                                                          std::uint8_t dictionaryByte, std::uint64_t size,
                                                          std::stop_token stop = {});

    // LZMA data with its 5-byte 7z coder properties (lc/lp/pb and dictionary size), with or without
    // an end marker.
    static Outcome<std::vector<std::uint8_t>> DecodeLzma(std::span<const std::uint8_t> packed,
                                                         std::span<const std::uint8_t> properties,
                                                         std::uint64_t size, std::stop_token stop = {});
};

}  // namespace engine
