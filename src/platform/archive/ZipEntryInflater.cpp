/*
 * Unpacks one zip entry and hands its content to a sink, picking one of three paths by method and
 * declared size. Stored and small deflated entries are checked in full before the sink sees a
 * byte. Large ones are handed over chunk by chunk while the CRC and byte count are still running,
 * so a failure can come after the sink has already taken data. The libdeflate decompressor and the
 * output buffer are kept between entries and serve the small deflated ones; the chunked path sets
 * up its own zlib stream each time.
 */
#include "platform/archive/ZipEntryInflater.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr std::string_view kBrokenData = "broken deflate data";

// Hands `content` to the sink in slices, so a stop between slices is seen early.
void HandInChunks(std::span<const std::uint8_t> content, std::size_t chunkBytes,
                  const ZipEntryInflater::Sink& sink) {
    // `chunkBytes` must not be zero, or the loop would not advance. Ten bytes in chunks of 4
    // arrive as 4, 4 and 2; empty content makes no call at all.
    for (std::size_t at = 0; at < content.size(); at += chunkBytes) {
        sink(content.subspan(at, std::min(chunkBytes, content.size() - at)));
    }
}

void CheckCrc(std::uint32_t found, const ZipDirectory::Record& record) {
    if (found != record.crc) {
        throw Exception("CRC error");
    }
}

// A zlib raw-inflate stream that ends itself.
class RawInflateStream {
public:
    RawInflateStream() {
        // Negative window bits select raw deflate, as zip data carries no zlib header. When this
        // throws, the destructor does not run, so inflateEnd is not called on a stream that was
        // not set up.
        if (inflateInit2(&m_Stream, -MAX_WBITS) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~RawInflateStream() { inflateEnd(&m_Stream); }
    // zlib's inner state belongs to this one z_stream; a copy would end it twice.
    RawInflateStream(const RawInflateStream&) = delete;
    RawInflateStream& operator=(const RawInflateStream&) = delete;

    z_stream* operator->() { return &m_Stream; }
    z_stream* Get() { return &m_Stream; }

private:
    // Zeroed because zlib reads the allocator and input fields during init; null allocators select
    // its defaults.
    z_stream m_Stream{};
};

}  // namespace

// `read` is left out of the "more" message, as reading stops early and the true total is unknown.
// With 7 read of 10 declared the text is "holds 7 bytes, not the 10 it declares".
std::string ZipSizeMismatch(std::uint64_t read, std::uint64_t declared, bool more) {
    return more ? "holds more than the " + std::to_string(declared) + " bytes it declares"
                : "holds " + std::to_string(read) + " bytes, not the " + std::to_string(declared) +
                      " it declares";
}

void ZipEntryInflater::DecompressorFree::operator()(libdeflate_decompressor* decompressor) const noexcept {
    libdeflate_free_decompressor(decompressor);
}

ZipEntryInflater::ZipEntryInflater() : m_Decompressor(libdeflate_alloc_decompressor()) {
    if (!m_Decompressor) {
        throw std::bad_alloc();
    }
}

ZipEntryInflater::~ZipEntryInflater() = default;

// Ask this before Inflate, which takes any method other than stored for deflate and does not look
// at the encryption flag.
bool ZipEntryInflater::Handles(const ZipDirectory::Record& record) {
    return !record.Encrypted() &&
           (record.method == ZipDirectory::kStored || record.method == ZipDirectory::kDeflated);
}

void ZipEntryInflater::Inflate(const ZipDirectory::Record& record, std::span<const std::uint8_t> stored,
                               std::size_t chunkBytes, const Sink& sink) {
    if (record.method == ZipDirectory::kStored) {
        if (stored.size() != record.size) {
            throw Exception(ZipSizeMismatch(stored.size(), record.size, stored.size() > record.size));
        }
        CheckCrc(libdeflate_crc32(0, stored.data(), stored.size()), record);
        HandInChunks(stored, chunkBytes, sink);
    } else if (record.size <= kWholeBufferBytes) {
        InflateWhole(record, stored, chunkBytes, sink);
    } else {
        InflateInChunks(record, stored, chunkBytes, sink);
    }
}

void ZipEntryInflater::InflateWhole(const ZipDirectory::Record& record, std::span<const std::uint8_t> stored,
                                    std::size_t chunkBytes, const Sink& sink) {
    const auto size = static_cast<std::size_t>(record.size);
    std::uint8_t* output = OutputOf(size);
    std::size_t produced = 0;
    // Because `produced` is passed, libdeflate reports success for output shorter than the buffer,
    // so the size has to be compared separately below.
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        m_Decompressor.get(), stored.data(), stored.size(), output, size, nullptr, &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
        // size + 1 only stands for "at least one more"; the message does not show it.
        throw Exception(ZipSizeMismatch(size + 1, size, true));
    }
    if (result != LIBDEFLATE_SUCCESS) {
        throw Exception(std::string(kBrokenData));
    }
    if (produced != size) {
        throw Exception(ZipSizeMismatch(produced, size, false));
    }
    const std::span<const std::uint8_t> content(output, size);
    CheckCrc(libdeflate_crc32(0, content.data(), content.size()), record);
    HandInChunks(content, chunkBytes, sink);
}

void ZipEntryInflater::InflateInChunks(const ZipDirectory::Record& record,
                                       std::span<const std::uint8_t> stored, std::size_t chunkBytes,
                                       const Sink& sink) {
    // zlib counts input in uInt, so longer input is offered in several portions.
    constexpr std::size_t kMaxInput = std::numeric_limits<uInt>::max();
    const auto chunk = std::make_unique<std::uint8_t[]>(chunkBytes);
    RawInflateStream stream;
    std::size_t consumed = 0;
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const std::size_t offered = std::min(kMaxInput, stored.size() - consumed);
        stream->next_in = const_cast<Bytef*>(stored.data() + consumed);
        stream->avail_in = static_cast<uInt>(offered);
        stream->next_out = chunk.get();
        stream->avail_out = static_cast<uInt>(chunkBytes);
        status = inflate(stream.Get(), Z_NO_FLUSH);
        // zlib leaves the unused count in avail_in: 1000 offered with 200 left adds 800, and the
        // rest is offered again in the next round.
        consumed += offered - stream->avail_in;
        const std::size_t count = chunkBytes - stream->avail_out;
        // A call that can make no progress returns Z_BUF_ERROR and ends here too, so cut-off input
        // cannot keep the loop spinning.
        if (status != Z_OK && status != Z_STREAM_END) {
            throw Exception(std::string(kBrokenData));
        }
        if (count == 0 && status == Z_OK && consumed == stored.size()) {
            throw Exception(std::string(kBrokenData));  // the stream ends before its last block
        }
        produced += count;
        // Tested before the sink is called, so the sink does not receive a chunk that passes the
        // declared size.
        if (produced > record.size) {
            throw Exception(ZipSizeMismatch(produced, record.size, true));
        }
        crc = libdeflate_crc32(crc, chunk.get(), count);
        // The buffer is reused in the next round, so the sink must copy what it wants to keep. The
        // final call may hand over an empty span when zlib finds the end of the stream without new
        // output.
        sink(std::span<const std::uint8_t>(chunk.get(), count));
    }
    if (produced != record.size) {
        throw Exception(ZipSizeMismatch(produced, record.size, false));
    }
    CheckCrc(crc, record);
}

// Grows but does not shrink, and old content is not carried over. The new array is allocated
// before the old one is released, so a failed allocation leaves buffer and capacity matching. The
// pointer holds until a larger request.
std::uint8_t* ZipEntryInflater::OutputOf(std::size_t bytes) {
    if (bytes > m_OutputCapacity) {
        m_Output.reset(new std::uint8_t[bytes]);
        m_OutputCapacity = bytes;
    }
    return m_Output.get();
}

}  // namespace engine
