#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>

#include "platform/core/Outcome.h"

namespace engine {

// Decodes raw LZMA and LZMA2 data (no container around it, as a 7z folder holds it) into a buffer
// of the size the archive declares, through liblzma. The dictionary is never larger than the output
// (a larger one is never read), so a declared 4 GiB dictionary costs no more memory than the data.
// A failure for damaged data, for data that ends before the buffer is full or holds more, and for a
// stop asked for through `stop`. Every megabyte or so of output the stop is checked and `progress`,
// if given, told how many bytes of `output` are final, so a reader may use them while the rest
// decodes. Stateless: any number of threads decode at once.
class LzmaRawDecoder {
public:
    // LZMA2 data that starts with a dictionary reset and properties (a whole stream, or a piece of
    // one cut at such a reset): `dictionaryByte` is the 7z coder's one-byte property. The data may
    // lack the end marker that closes a whole stream.
    using Progress = std::function<void(std::size_t decoded)>;

    static Outcome<> DecodeLzma2(std::span<const std::uint8_t> packed, std::uint8_t dictionaryByte,
                                 std::span<std::uint8_t> output, const std::stop_token& stop = {},
                                 const Progress& progress = {});

    // LZMA data with its 5-byte 7z coder properties (lc/lp/pb and dictionary size), with or without
    // an end marker.
    static Outcome<> DecodeLzma(std::span<const std::uint8_t> packed,
                                std::span<const std::uint8_t> properties, std::span<std::uint8_t> output,
                                const std::stop_token& stop = {}, const Progress& progress = {});
};

}  // namespace engine
