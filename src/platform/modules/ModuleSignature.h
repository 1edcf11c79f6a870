#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Detached Ed25519 signatures of game modules (RFC 8032, no pre-hashing). A signature covers the
// module's name together with its bytes (SignedMessage), so a genuine library saved under another
// module's name does not verify. A signature is its 64 raw bytes; keys are 64 hex digits of either
// case. Stateless; safe from any thread. The device side: signing and key generation are the
// publisher's (publisher/ModuleSigner.h).
class ModuleSignature {
public:
    static constexpr std::size_t kKeyBytes = 32;
    static constexpr std::size_t kSignatureBytes = 64;

    // What is signed for the module `name` with these bytes: the label "keel-module-signature",
    // one NUL byte, the name's length in bytes as 4 bytes big-endian, the name, then the bytes. The
    // fixed-size length keeps every (name, bytes) pair apart: "gamedll" with bytes "_x" is not
    // "gamedll_x" with none. Throws engine::Exception for a name of 2^32 bytes or more.
    static std::vector<std::uint8_t> SignedMessage(std::string_view name,
                                                   std::span<const std::uint8_t> bytes);

    // True when one of the trusted public keys verifies the signature over the SignedMessage of
    // exactly this name (case matters) and these bytes. A signature of the wrong length verifies
    // under no key. Throws engine::Exception when a trusted key is not 64 hex digits.
    static bool Verify(std::string_view name, std::span<const std::uint8_t> bytes,
                       std::span<const std::uint8_t> signature, const std::vector<std::string>& trustedKeys);

    // Decodes a 64-hex-digit key into the caller's storage, so a private key is only ever written
    // where its owner wipes it. Throws engine::Exception naming what is wrong (length or the position
    // of a character that is not a hex digit) without repeating the key.
    static void DecodeKey(std::string_view hex, std::span<std::uint8_t, kKeyBytes> key);

    // Throws engine::Exception "module signature: WHAT", with the crypto library's queued reason.
    [[noreturn]] static void FailCrypto(const std::string& what);

    // The 32 bytes of a 64-hex-digit key. Throws engine::Exception naming what is wrong (length or
    // the position of a character that is not a hex digit) without repeating the key.
    static std::array<std::uint8_t, kKeyBytes> ParseKey(std::string_view hex);
};

}  // namespace engine
