/*
 * Computes SHA-256 digests with an owned libcrypto context and converts them to and from hex. The
 * constructor makes the context ready, Update may follow repeatedly, and Final ends the stream.
 * OfBytes does all three steps for data already in memory.
 */
#include "platform/core/Sha256Digest.h"

#include <openssl/evp.h>

#include "platform/core/Exception.h"
#include "platform/core/HexText.h"

namespace engine {

void Sha256Digest::ContextFree::operator()(evp_md_ctx_st* context) const noexcept {
    EVP_MD_CTX_free(context);
}

Sha256Digest::Sha256Digest() : m_Context(EVP_MD_CTX_new()) {
    if (!m_Context || EVP_DigestInit_ex(m_Context.get(), EVP_sha256(), nullptr) != 1) {
        throw Exception("SHA-256: cannot set up the digest");
    }
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::Update(std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(m_Context.get(), bytes.data(), bytes.size()) != 1) {
        throw Exception("SHA-256: digest update failed");
    }
}

Sha256Digest::Value Sha256Digest::Final() {
    Value value{};
    unsigned int length = 0;
    // The length libcrypto reports must match the 32-byte array, so a digest of another size is
    // not returned.
    if (EVP_DigestFinal_ex(m_Context.get(), value.data(), &length) != 1 || length != value.size()) {
        throw Exception("SHA-256: digest failed");
    }
    return value;
}

Sha256Digest::Value Sha256Digest::OfBytes(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest;
    digest.Update(bytes);
    return digest.Final();
}

std::string Sha256Digest::ToHex(const Value& value) {
    return HexText::Encode(value);
}

std::optional<Sha256Digest::Value> Sha256Digest::FromHex(std::string_view hex) {
    Value value{};
    // Decode takes the expected length from the array: 32 bytes, hence 64 digits.
    if (!HexText::Decode(hex, value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace engine
