/*
 * Translates bytes to hex digits and back, high nibble first in both directions, so that decoding
 * an encoded text gives the same bytes.
 */
#include "platform/core/HexText.h"

#include <optional>

namespace engine {

namespace {

std::optional<std::uint8_t> HexDigit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<std::uint8_t>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<std::uint8_t>(digit - 'A' + 10);
    }
    return std::nullopt;
}

}  // namespace

std::string HexText::Encode(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The byte 0x2F gives '2' from the high four bits, then 'f' from the low four.
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

bool HexText::Decode(std::string_view hex, std::span<std::uint8_t> bytes) {
    // With the length settled here, the loop can index two digits per byte without a bounds check.
    if (hex.size() != bytes.size() * 2) {
        return false;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::optional<std::uint8_t> high = HexDigit(hex[2 * i]);
        const std::optional<std::uint8_t> low = HexDigit(hex[2 * i + 1]);
        if (!high || !low) {
            return false;
        }
        // For "2f", high is 2 and low is 15, so 2 << 4 | 15 gives 47.
        bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return true;
}

}  // namespace engine
