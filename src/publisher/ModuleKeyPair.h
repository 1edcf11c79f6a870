#pragma once

#include <string>

namespace engine {

// An Ed25519 key pair of a module publisher, both halves as 64 lower-case hex digits. The public
// key goes into app.json's "moduleKeys"; the private key (the 32-byte seed) signs modules and is a
// secret: it is never logged nor put into error messages.
struct ModuleKeyPair {
    std::string publicKey;
    std::string privateKey;
};

}  // namespace engine
