#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/archive/ZipDirectory.h"

struct libdeflate_decompressor;

namespace engine {

// Turns the stored bytes of one stored or deflated zip entry, already in memory, into its content,
// and checks it against the CRC and the size the central directory declares. A deflated entry of
// up to kWholeBufferBytes is inflated in one call into a buffer of exactly its size (libdeflate);
// a larger one is inflated in chunks (zlib), so memory stays bounded whatever the archive says.
//
// Threads: one inflater serves one thread at a time; it keeps its buffer between entries.
class ZipEntryInflater {
public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    static constexpr std::uint64_t kWholeBufferBytes = 4 << 20;

    ZipEntryInflater();
    ~ZipEntryInflater();
    ZipEntryInflater(const ZipEntryInflater&) = delete;
    ZipEntryInflater& operator=(const ZipEntryInflater&) = delete;

    // Whether the entry is one this inflater can read (stored or deflated, not encrypted).
    static bool Handles(const ZipDirectory::Record& record);

    // Hands the whole content to `sink` in chunks of at most `chunkBytes`; whatever the sink throws
    // passes through. Throws engine::Exception for broken deflate data, a CRC mismatch ("CRC
    // error") and content of another size than declared, before or after some chunks were handed
    // over.
    void Inflate(const ZipDirectory::Record& record, std::span<const std::uint8_t> stored,
                 std::size_t chunkBytes, const Sink& sink);

private:
    struct DecompressorFree {
        void operator()(libdeflate_decompressor* decompressor) const noexcept;
    };

    void InflateWhole(const ZipDirectory::Record& record, std::span<const std::uint8_t> stored,
                      std::size_t chunkBytes, const Sink& sink);
    static void InflateInChunks(const ZipDirectory::Record& record, std::span<const std::uint8_t> stored,
                                std::size_t chunkBytes, const Sink& sink);
    std::uint8_t* OutputOf(std::size_t bytes);

    std::unique_ptr<libdeflate_decompressor, DecompressorFree> m_Decompressor;
    std::unique_ptr<std::uint8_t[]> m_Output;
    std::size_t m_OutputCapacity = 0;
};

// The failure message of an entry that holds more (`more`) or fewer bytes than it declares.
std::string ZipSizeMismatch(std::uint64_t read, std::uint64_t declared, bool more);

}  // namespace engine
