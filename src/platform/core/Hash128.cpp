/*
 * Turns hex text or raw bytes into a 16-byte hash and back, leaving the digit work to HexText and
 * the MD5 computation to libcrypto.
 */
#include "platform/core/Hash128.h"

#include <openssl/evp.h>

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/core/HexText.h"

namespace engine {

std::optional<Hash128> Hash128::Parse(std::string_view hex) {
    Hash128 hash;
    // The 16-byte array makes Decode demand exactly 32 digits. On failure the hash may be half
    // filled, so it is dropped rather than returned.
    if (!HexText::Decode(hex, hash.m_bytes)) {
        return std::nullopt;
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
    return HexText::Encode(m_bytes);
}

bool Hash128::IsValid() const {
    return std::any_of(m_bytes.begin(), m_bytes.end(), [](std::uint8_t byte) { return byte != 0; });
}

}  // namespace engine
