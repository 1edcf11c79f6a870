#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "publisher/ModuleKeyPair.h"

namespace engine {

// The publisher's side of module signatures (platform/modules/ModuleSignature.h verifies them on
// the device): Ed25519 signing and key generation. Stateless; safe from any thread.
class ModuleSigner {
public:
    // The 64-byte signature of the module `name` with exactly these bytes (what
    // ModuleSignature::SignedMessage frames): it verifies for that name only. Throws
    // engine::Exception for a malformed private key; the message never holds the key.
    static std::vector<std::uint8_t> Sign(std::string_view name, std::span<const std::uint8_t> bytes,
                                          std::string_view privateKey);

    static ModuleKeyPair GenerateKeyPair();
};

}  // namespace engine
