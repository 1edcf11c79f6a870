/*
 * Both entry points decode the coder properties, build a one-filter liblzma chain and leave the
 * work to Run. Run feeds the decoder the packed bytes and then a short tail, and writes straight
 * into the caller's buffer. A full buffer alone is not success: the decoder must also report its
 * end, or EndsHere must find that nothing more comes out. Guards free the options and the
 * decoder's memory on every way out.
 */
#include "platform/archive/LzmaRawDecoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace engine {

namespace {

// The most output asked of the decoder in one call, and so the longest stretch between two looks
// at the stop token.
constexpr std::size_t kStopCheckBytes = std::size_t{1} << 20;
// The dictionary is not cut below this, however small the output is.
constexpr std::uint32_t kMinDictionary = 4096;
// Closes an LZMA2 piece cut out of a longer stream, which has no end marker of its own.
constexpr std::uint8_t kLzma2End[] = {0x00};

// liblzma allocates the options with malloc when it is given no allocator, as DecodeProperties
// does, so they go back through free.
struct OptionsFree {
    void operator()(void* options) const noexcept { std::free(options); }
};
using Options = std::unique_ptr<lzma_options_lzma, OptionsFree>;

// Releases what the decoder allocated inside the stream; the lzma_stream itself lives on Run's
// stack.
struct StreamEnd {
    void operator()(lzma_stream* stream) const noexcept { lzma_end(stream); }
};

Outcome<Options> DecodeProperties(lzma_vli id, std::span<const std::uint8_t> properties, std::uint64_t size) {
    lzma_filter filter{id, nullptr};
    if (lzma_properties_decode(&filter, nullptr, properties.data(), properties.size()) != LZMA_OK) {
        return Failure{"unsupported LZMA properties"};
    }
    Options options(static_cast<lzma_options_lzma*>(filter.options));
    const std::uint64_t needed = std::max<std::uint64_t>(size, kMinDictionary);
    // For example, a declared 64 MiB dictionary shrinks to 1 MiB for 1 MiB of output, and to 4096
    // bytes for 10 bytes of output.
    options->dict_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(options->dict_size, needed));
    return options;
}

// Once every declared byte is out, what is left may only close the stream: an end marker, or
// nothing at all.
bool EndsHere(lzma_stream& stream, std::span<const std::uint8_t> tail, bool tailGiven) {
    // The tail is offered only when the packed bytes are used up. If some are left, they must
    // close the stream themselves, as a last piece that carries its own end marker does.
    if (stream.avail_in == 0 && !tailGiven) {
        stream.next_in = tail.data();
        stream.avail_in = tail.size();
    }
    // One spare byte of room outside the caller's buffer: if the decoder fills it, the data holds
    // more than was declared.
    std::uint8_t probe = 0;
    stream.next_out = &probe;
    stream.avail_out = 1;
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    // Data without an end marker never reports its end, so it also counts as finished when all
    // input is used and the probe byte is still free.
    return result == LZMA_STREAM_END || (stream.avail_out == 1 && stream.avail_in == 0);
}

// Runs the decoder over `packed`, then over `tail`, until `output` is full and the stream ends or
// all input is used.
Outcome<> Run(lzma_filter* filters, std::span<const std::uint8_t> packed, std::span<const std::uint8_t> tail,
              std::span<std::uint8_t> output, const std::stop_token& stop,
              const LzmaRawDecoder::Progress& progress) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) {
        return Failure{"cannot start the LZMA decoder"};
    }
    const std::unique_ptr<lzma_stream, StreamEnd> owner(&stream);
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    stream.next_out = output.data();
    bool tailGiven = false;
    for (;;) {
        if (stop.stop_requested()) {
            return Failure{"unpacking stopped"};
        }
        if (stream.avail_in == 0 && !tailGiven) {
            stream.next_in = tail.data();
            stream.avail_in = tail.size();
            tailGiven = true;
        }
        const std::size_t decoded = static_cast<std::size_t>(stream.next_out - output.data());
        // `avail_out` is set anew each round, while `next_out` moves on by itself, so the output
        // stays contiguous.
        stream.avail_out = std::min(output.size() - decoded, kStopCheckBytes);
        // LZMA_FINISH promises liblzma that no more input will come, which holds only once the
        // tail has been handed over.
        const lzma_ret result = lzma_code(&stream, tailGiven ? LZMA_FINISH : LZMA_RUN);
        const std::size_t now = static_cast<std::size_t>(stream.next_out - output.data());
        const bool full = now == output.size();
        if (result == LZMA_STREAM_END) {
            return full ? Outcome<>(Success()) : Failure{"the compressed data ends early"};
        }
        if (result != LZMA_OK) {
            return Failure{result == LZMA_BUF_ERROR ? "the compressed data ends early"
                                                    : "damaged compressed data"};
        }
        if (full) {
            if (!EndsHere(stream, tail, tailGiven)) {
                return Failure{"the compressed data holds more than it declares"};
            }
            return Success();
        }
        // Room left in the output with no input left means the decoder is waiting for data that
        // does not exist. Without this check the loop would go round again for nothing.
        if (stream.avail_in == 0 && tailGiven && stream.avail_out != 0) {
            return Failure{"the compressed data ends early"};
        }
        // The last stretch is not reported here: once the buffer is full, the return value tells
        // the caller.
        if (progress && now != decoded) {
            progress(now);
        }
    }
}

}  // namespace

Outcome<> LzmaRawDecoder::DecodeLzma2(std::span<const std::uint8_t> packed, std::uint8_t dictionaryByte,
                                      std::span<std::uint8_t> output, const std::stop_token& stop,
                                      const Progress& progress) {
    Outcome<Options> options =
        DecodeProperties(LZMA_FILTER_LZMA2, std::span(&dictionaryByte, 1), output.size());
    if (!options.IsSuccess()) {
        return Failure{options.GetError()};
    }
    // The chain ends at the LZMA_VLI_UNKNOWN entry. The filter only borrows the options, so
    // `options` must outlive Run.
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, options.GetValue().get()}, {LZMA_VLI_UNKNOWN, nullptr}};
    return Run(filters, packed, kLzma2End, output, stop, progress);
}

Outcome<> LzmaRawDecoder::DecodeLzma(std::span<const std::uint8_t> packed,
                                     std::span<const std::uint8_t> properties, std::span<std::uint8_t> output,
                                     const std::stop_token& stop, const Progress& progress) {
    const std::uint64_t size = output.size();
    Outcome<Options> options = DecodeProperties(LZMA_FILTER_LZMA1, properties, size);
    if (!options.IsSuccess()) {
        return Failure{options.GetError()};
    }
    // The extended decoder is told the size, so it stops there whether or not an end marker follows.
    options.GetValue()->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // The size goes in as two 32-bit halves: 5 GiB, 0x140000000, becomes low 0x40000000 and high
    // 1.
    options.GetValue()->ext_size_low = static_cast<std::uint32_t>(size);
    options.GetValue()->ext_size_high = static_cast<std::uint32_t>(size >> 32);
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, options.GetValue().get()}, {LZMA_VLI_UNKNOWN, nullptr}};
    return Run(filters, packed, {}, output, stop, progress);
}

}  // namespace engine
