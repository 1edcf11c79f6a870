/*
 * Checks a module's signature by rebuilding the message that was signed and trying each trusted
 * key on it until one fits. Keys arrive as hex text and are decoded on every check, so nothing is
 * kept between calls. A signature that does not fit is an ordinary false, while a malformed key or
 * a failure to set up the crypto library throws.
 */
#include "platform/modules/ModuleSignature.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <limits>
#include <memory>

#include "platform/core/Exception.h"

namespace engine {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using RawKey = std::array<std::uint8_t, ModuleSignature::kKeyBytes>;

// Sets module signatures apart from anything else a publisher's key might sign.
constexpr std::string_view kSignedLabel = "keel-module-signature";

// Gives 0 to 15, so 'b' and 'B' both give 11, or -1 for any other character.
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

PKey PublicKey(const RawKey& raw) {
    PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()), &EVP_PKEY_free);
    if (!key) {
        ModuleSignature::FailCrypto("cannot use a public key");
    }
    return key;
}

bool VerifyWith(const RawKey& publicKey, std::span<const std::uint8_t> bytes,
                std::span<const std::uint8_t> signature) {
    const PKey key = PublicKey(publicKey);
    const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing and OpenSSL accepts no
    // separate digest for it.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        ModuleSignature::FailCrypto("cannot start a verification");
    }
    // Only 1 means verified; 0 and negative results both count as a mismatch instead of throwing.
    const bool verified =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) == 1;
    // A failed verification leaves its reason queued; it must not surface in a later error.
    ERR_clear_error();
    return verified;
}

}  // namespace

std::vector<std::uint8_t> ModuleSignature::SignedMessage(std::string_view name,
                                                         std::span<const std::uint8_t> bytes) {
    if (name.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw Exception("module signature: the module name is too long");
    }
    // The check above makes this narrowing lossless.
    const auto nameLength = static_cast<std::uint32_t>(name.size());
    std::vector<std::uint8_t> message(kSignedLabel.begin(), kSignedLabel.end());
    // The 5 is the NUL plus the four length bytes. For "gamedll" with 100 bytes the total is 21 +
    // 5 + 7 + 100 = 133.
    message.reserve(kSignedLabel.size() + 5 + name.size() + bytes.size());
    message.push_back(0);
    // Highest byte first: a length of 7 becomes 0, 0, 0, 7.
    for (const int shift : {24, 16, 8, 0}) {
        message.push_back(static_cast<std::uint8_t>(nameLength >> shift));
    }
    message.insert(message.end(), name.begin(), name.end());
    message.insert(message.end(), bytes.begin(), bytes.end());
    return message;
}

bool ModuleSignature::Verify(std::string_view name, std::span<const std::uint8_t> bytes,
                             std::span<const std::uint8_t> signature,
                             const std::vector<std::string>& trustedKeys) {
    // Settled before the module's bytes are copied into a message or any key is parsed.
    if (signature.size() != kSignatureBytes) {
        return false;
    }
    const std::vector<std::uint8_t> message = SignedMessage(name, bytes);
    // Keys are parsed as they are reached, so a malformed one throws only when no earlier key has
    // verified the signature.
    for (const std::string& trusted : trustedKeys) {
        if (VerifyWith(ParseKey(trusted), message, signature)) {
            return true;
        }
    }
    return false;
}

void ModuleSignature::FailCrypto(const std::string& what) {
    // Takes the oldest queued error, then drops the rest so they cannot show up in a later
    // message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::array<char, 256> reason{};
    if (code != 0) {
        ERR_error_string_n(code, reason.data(), reason.size());
    }
    throw Exception("module signature: " + what + (code != 0 ? std::string(": ") + reason.data() : ""));
}

void ModuleSignature::DecodeKey(std::string_view hex, std::span<std::uint8_t, kKeyBytes> key) {
    if (hex.size() != key.size() * 2) {
        throw Exception("module key: expected " + std::to_string(key.size() * 2) + " hex digits, found " +
                        std::to_string(hex.size()) + " characters");
    }
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const int value = HexValue(hex[i]);
        if (value < 0) {
            throw Exception("module key: character " + std::to_string(i + 1) + " is not a hex digit");
        }
        // Two digits fill one byte, high half first: "a3" gives 0x0a, then 0xa3. The two shifts
        // push out whatever the byte held before, so the storage need not be zeroed. A bad digit
        // leaves the earlier bytes already written.
        key[i / 2] = static_cast<std::uint8_t>((key[i / 2] << 4) | value);
    }
}

std::array<std::uint8_t, ModuleSignature::kKeyBytes> ModuleSignature::ParseKey(std::string_view hex) {
    RawKey key{};
    DecodeKey(hex, key);
    return key;
}

}  // namespace engine
