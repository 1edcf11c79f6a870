#include "platform/assets/AudioClip.h"

#include <optional>
#include <span>
#include <string_view>

#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t Little16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Little32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

bool HasTag(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return bytes.size() >= at + 4 &&
           std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4) == tag;
}

struct Chunk {
    std::size_t offset;  // of the chunk's data
    std::size_t size;
};

// The format chunk's fields, checked; the data chunk's extent is checked by the caller.
AudioClip::Data ReadFormat(std::span<const std::uint8_t> format) {
    if (format.size() < 16) {
        throw Exception("malformed WAV file: format chunk of " + std::to_string(format.size()) + " bytes");
    }
    std::uint16_t tag = Little16(format, 0);
    if (tag == kFormatExtensible && format.size() >= 26) {
        tag = Little16(format, 24);
    }
    AudioClip::Data data;
    data.channels = Little16(format, 2);
    data.frequency = static_cast<std::int32_t>(Little32(format, 4));
    data.bitsPerSample = Little16(format, 14);
    data.isFloat = tag == kFormatFloat;
    const std::uint16_t blockAlign = Little16(format, 12);
    const bool pcmDepth = data.bitsPerSample == 8 || data.bitsPerSample == 16 || data.bitsPerSample == 24 ||
                          data.bitsPerSample == 32;
    const bool floatDepth = data.bitsPerSample == 32 || data.bitsPerSample == 64;
    if ((tag != kFormatPcm || !pcmDepth) && (tag != kFormatFloat || !floatDepth)) {
        throw Exception("unsupported WAV format " + std::to_string(tag) + " with " +
                        std::to_string(data.bitsPerSample) + " bits per sample");
    }
    if (data.channels == 0 || data.frequency <= 0 || blockAlign != data.channels * data.bitsPerSample / 8) {
        throw Exception("malformed WAV file: " + std::to_string(data.channels) + " channels at " +
                        std::to_string(data.frequency) + " Hz in blocks of " + std::to_string(blockAlign) +
                        " bytes");
    }
    return data;
}

}  // namespace

AudioClip::Data AudioClip::Decode(std::vector<std::uint8_t> bytes) {
    const std::span<const std::uint8_t> all(bytes);
    if (bytes.size() < 12 || !HasTag(all, 0, "RIFF") || !HasTag(all, 8, "WAVE")) {
        throw Exception("not a WAV file (no RIFF/WAVE header)");
    }
    std::optional<Chunk> format;
    std::optional<Chunk> samples;
    // The RIFF size is not trusted: streaming writers leave it wrong. Chunks are walked to the end.
    for (std::size_t at = 12; at + 8 <= bytes.size() && !(format && samples);) {
        const Chunk chunk{at + 8, Little32(all, at + 4)};
        if (HasTag(all, at, "fmt ")) {
            format = chunk;
        } else if (HasTag(all, at, "data")) {
            samples = chunk;
        }
        at = chunk.offset + chunk.size + (chunk.size & 1);
    }
    if (!format || !samples) {
        throw Exception(std::string("malformed WAV file: no ") + (format ? "data" : "format") + " chunk");
    }
    if (format->offset + format->size > bytes.size()) {
        throw Exception("truncated WAV file: the format chunk runs past the end");
    }
    Data data = ReadFormat(all.subspan(format->offset, format->size));
    if (samples->offset + samples->size > bytes.size()) {
        throw Exception("truncated WAV file: the data chunk declares " + std::to_string(samples->size) +
                        " bytes, " + std::to_string(bytes.size() - samples->offset) + " are present");
    }
    const std::size_t frameBytes = static_cast<std::size_t>(data.channels) * data.bitsPerSample / 8;
    if (samples->size % frameBytes != 0) {
        throw Exception("malformed WAV file: the data chunk ends inside a sample frame");
    }
    data.samples = static_cast<std::int64_t>(samples->size / frameBytes);
    data.pcm.assign(bytes.begin() + static_cast<std::ptrdiff_t>(samples->offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(samples->offset + samples->size));
    return data;
}

}  // namespace engine
