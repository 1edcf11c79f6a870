#include "platform/core/Hash128.h"

#include <openssl/evp.h>

#include <algorithm>

#include "platform/core/Exception.h"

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

std::optional<Hash128> Hash128::Parse(std::string_view hex) {
    Hash128 hash;
    if (hex.size() != 2 * hash.m_bytes.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < hash.m_bytes.size(); ++i) {
        const auto high = HexDigit(hex[2 * i]);
        const auto low = HexDigit(hex[2 * i + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        hash.m_bytes[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return hash;
}

Hash128 Hash128::OfBytes(std::span<const std::uint8_t> bytes) {
    Hash128 hash;
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), hash.m_bytes.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != hash.m_bytes.size()) {
        throw Exception("Hash128: MD5 digest failed");
    }
    return hash;
}

Hash128 Hash128::OfText(std::string_view text) {
    return OfBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string Hash128::ToString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * m_bytes.size());
    for (const std::uint8_t byte : m_bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

bool Hash128::IsValid() const {
    return std::any_of(m_bytes.begin(), m_bytes.end(), [](std::uint8_t byte) { return byte != 0; });
}

}  // namespace engine
