#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Bytes as hex digits, the form digests and hashes take in records, logs and file names.
class HexText {
public:
    // Two lower-case hex digits per byte.
    static std::string Encode(std::span<const std::uint8_t> bytes);
    // Fills `bytes` from exactly two hex digits (either case) per byte; false for any other text,
    // which may leave `bytes` partly written.
    static bool Decode(std::string_view hex, std::span<std::uint8_t> bytes);
};

}  // namespace engine
