/*
 * Checks the start of a PNG image and reads its size without decoding pixels. Decode tests the
 * signature, the length, then the header chunk's type and CRC before it uses the header's fields;
 * the chunks that follow are not examined, so damage there goes unnoticed here.
 */
#include "platform/assets/Texture2D.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/core/Exception.h"

namespace engine {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, then the header chunk: length, "IHDR", 13 bytes of data, CRC.
constexpr std::size_t kHeaderEnd = 8 + 4 + 4 + 13 + 4;

// The caller must make sure that four bytes exist from `at`. The bytes 00 00 01 00 give 256.
std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

// The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Colour types are 0 grey, 2 RGB, 3 palette, 4 grey with alpha and 6 RGB with alpha.
bool IsValidDepth(std::uint8_t colourType, std::uint8_t depth) {
    switch (colourType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

}  // namespace

Texture2D::Data Texture2D::Decode(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
        throw Exception("not a PNG image (no PNG signature)");
    }
    if (bytes.size() < kHeaderEnd) {
        throw Exception("truncated PNG image (" + std::to_string(bytes.size()) + " bytes)");
    }
    const std::span<const std::uint8_t> all(bytes);
    // Bytes 8 to 11 hold the chunk's length, 12 to 15 its type, 16 to 28 its data and 29 to 32 its
    // CRC.
    if (BigEndian32(all, 8) != 13 || !std::equal(all.begin() + 12, all.begin() + 16, "IHDR")) {
        throw Exception("malformed PNG image: the first chunk is not a header");
    }
    // The CRC covers the type and the data but not the length, hence 17 bytes from offset 12.
    if (Crc32(all.subspan(12, 4 + 13)) != BigEndian32(all, 29)) {
        throw Exception("malformed PNG image: header CRC mismatch");
    }
    const std::uint32_t width = BigEndian32(all, 16);
    const std::uint32_t height = BigEndian32(all, 20);
    // The upper bound also keeps the casts to int32_t below from changing the value.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        throw Exception("malformed PNG image: size " + std::to_string(width) + " x " +
                        std::to_string(height));
    }
    const std::uint8_t depth = bytes[24];
    const std::uint8_t colourType = bytes[25];
    if (!IsValidDepth(colourType, depth) || bytes[26] != 0 || bytes[27] != 0 || bytes[28] > 1) {
        throw Exception("malformed PNG image: unsupported header fields");
    }
    return Data{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), std::move(bytes)};
}

}  // namespace engine
