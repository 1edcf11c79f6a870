#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Outcome.h"

namespace engine {
class Application;
}

// Detached signatures of the version records a CDN publishes: NAME.sig beside the record NAME holds
// the 64-byte Ed25519 signature of the record's bytes under its file name (the framing of
// platform/modules/ModuleSignature), by a key of app.json's "moduleKeys", the keys game modules are
// checked with. Signing under the file name keeps a genuine signature of another file, a module or
// the minimal-package list, from passing for the version configuration. Whether a device insists on
// them is app.json's "requireSignedRecords" (off by default, so CDNs published without signatures
// keep working). The publisher's side is publisher/RecordSigner. Stateless; safe from any thread.
class RecordSignature {
public:
    static constexpr std::string_view kSuffix = ".sig";

    static bool IsRequired(const engine::Application& application);
    // The name the record at `address` (a web address or a path) is signed under: its last segment.
    static std::string SignedName(std::string_view address);
    // Where the signature of the record at `address` is published.
    static std::string SignatureAddress(std::string_view address);
    // Success when one of `trustedKeys` verifies `signature` for these record bytes under the record's
    // name; otherwise a failure naming the address. Throws engine::Exception for a trusted key that is
    // not 64 hex digits (app.json's keys are checked when the package loads).
    static engine::Outcome<> Check(std::string_view address, std::span<const std::uint8_t> record,
                                   std::span<const std::uint8_t> signature,
                                   const std::vector<std::string>& trustedKeys);
};
