#include "platform/ModuleSignature.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "platform/Exception.h"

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
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

[[noreturn]] void FailCrypto(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::array<char, 256> reason{};
    if (code != 0) {
        ERR_error_string_n(code, reason.data(), reason.size());
    }
    throw Exception("module signature: " + what + (code != 0 ? std::string(": ") + reason.data() : ""));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0f]);
    }
    return hex;
}

// Decodes in place, so a private key is only ever written into storage that wipes it.
void DecodeKey(std::string_view hex, RawKey& key) {
    if (hex.size() != key.size() * 2) {
        throw Exception("module key: expected " + std::to_string(key.size() * 2) + " hex digits, found " +
                        std::to_string(hex.size()) + " characters");
    }
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const int value = HexValue(hex[i]);
        if (value < 0) {
            throw Exception("module key: character " + std::to_string(i + 1) + " is not a hex digit");
        }
        key[i / 2] = static_cast<std::uint8_t>((key[i / 2] << 4) | value);
    }
}

PKey PublicKey(const RawKey& raw) {
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()), &EVP_PKEY_free);
    if (!key) {
        FailCrypto("cannot use a public key");
    }
    return key;
}

bool VerifyWith(const RawKey& publicKey, std::span<const std::uint8_t> bytes,
                std::span<const std::uint8_t> signature) {
    const PKey key = PublicKey(publicKey);
    const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        FailCrypto("cannot start a verification");
    }
    const bool verified =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) == 1;
    // A failed verification leaves its reason queued; it must not surface in a later error.
    ERR_clear_error();
    return verified;
}

}  // namespace

bool ModuleSignature::Verify(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature,
                             const std::vector<std::string>& trustedKeys) {
    if (signature.size() != kSignatureBytes) {
        return false;
    }
    for (const std::string& trusted : trustedKeys) {
        if (VerifyWith(ParseKey(trusted), bytes, signature)) {
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> ModuleSignature::Sign(std::span<const std::uint8_t> bytes,
                                                std::string_view privateKey) {
    SecretKey seed;
    DecodeKey(privateKey, seed.bytes);
    const PKey key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.bytes.data(), seed.bytes.size()),
        &EVP_PKEY_free);
    const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        FailCrypto("cannot start signing");
    }
    std::vector<std::uint8_t> signature(kSignatureBytes);
    std::size_t length = signature.size();
    if (EVP_DigestSign(context.get(), signature.data(), &length, bytes.data(), bytes.size()) != 1 ||
        length != kSignatureBytes) {
        FailCrypto("cannot sign");
    }
    return signature;
}

ModuleKeyPair ModuleSignature::GenerateKeyPair() {
    const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* generated = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &generated) != 1) {
        FailCrypto("cannot generate a key pair");
    }
    const PKey key(generated, &EVP_PKEY_free);
    RawKey publicKey{};
    SecretKey seed;
    std::size_t publicLength = publicKey.size();
    std::size_t privateLength = seed.bytes.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &publicLength) != 1 ||
        EVP_PKEY_get_raw_private_key(key.get(), seed.bytes.data(), &privateLength) != 1) {
        FailCrypto("cannot read a generated key pair");
    }
    return ModuleKeyPair{ToHex(publicKey), ToHex(seed.bytes)};
}

std::array<std::uint8_t, ModuleSignature::kKeyBytes> ModuleSignature::ParseKey(std::string_view hex) {
    RawKey key{};
    DecodeKey(hex, key);
    return key;
}

}  // namespace engine
