/*
 * Signs module bytes with Ed25519 through OpenSSL and generates key pairs as hex text. Sign
 * decodes the hex key, frames name and bytes with ModuleSignature::SignedMessage and signs that
 * message; GenerateKeyPair goes the other way, from an OpenSSL key to raw bytes to hex. OpenSSL
 * objects are held by smart pointers, and raw private keys by SecretKey, so each is released or
 * wiped on failure too.
 */
#include "publisher/ModuleSigner.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>

#include "platform/modules/ModuleSignature.h"

namespace engine {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using RawKey = std::array<std::uint8_t, ModuleSignature::kKeyBytes>;

// Wipes a secret when it goes out of scope, however the scope is left.
class SecretKey {
public:
    RawKey bytes{};

    SecretKey() = default;
    // Not copyable, so the key bytes are not duplicated by accident.
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to die.
    ~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

std::string ToHex(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xa7 becomes "a7".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

}  // namespace

std::vector<std::uint8_t> ModuleSigner::Sign(std::string_view name, std::span<const std::uint8_t> bytes,
                                             std::string_view privateKey) {
    SecretKey seed;
    ModuleSignature::DecodeKey(privateKey, seed.bytes);
    const PKey key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.bytes.data(), seed.bytes.size()),
        &EVP_PKEY_free);
    const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL refuses a digest
    // here.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        ModuleSignature::FailCrypto("cannot start signing");
    }
    const std::vector<std::uint8_t> message = ModuleSignature::SignedMessage(name, bytes);
    std::vector<std::uint8_t> signature(ModuleSignature::kSignatureBytes);
    // Holds the buffer's size going in and the signature's length coming out.
    std::size_t length = signature.size();
    // Ed25519 needs the whole message in one call; OpenSSL offers no update steps for it.
    if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != ModuleSignature::kSignatureBytes) {
        ModuleSignature::FailCrypto("cannot sign");
    }
    return signature;
}

ModuleKeyPair ModuleSigner::GenerateKeyPair() {
    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1) {
        ModuleSignature::FailCrypto("cannot generate a key pair");
    }
    // Takes ownership at once, so the failure below does not leak the key.
    const PKey key(generated, &EVP_PKEY_free);
    RawKey publicKey{};
    SecretKey seed;
    std::size_t publicLength = publicKey.size();
    std::size_t privateLength = seed.bytes.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &publicLength) != 1 ||
        EVP_PKEY_get_raw_private_key(key.get(), seed.bytes.data(), &privateLength) != 1) {
        ModuleSignature::FailCrypto("cannot read a generated key pair");
    }
    return ModuleKeyPair{ToHex(publicKey), ToHex(seed.bytes)};
}

}  // namespace engine
