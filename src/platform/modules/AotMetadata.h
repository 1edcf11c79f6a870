#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/modules/LoadImageErrorCode.h"

namespace engine {

// Supplementary metadata of one ahead-of-time compiled assembly, and its blob format. The
// publisher writes blobs with Write; ModuleRuntime reads them with Parse. A blob, integers
// little-endian:
//
//   offset   size  field
//   0        8     magic "KEELMETA"
//   8        4     format version, 1
//   12       2     length N of the assembly name, at least 1
//   14       N     assembly name, UTF-8 without NUL
//   14+N     8     length P of the payload
//   22+N     P     payload, opaque to the runtime
//   22+N+P   32    SHA-256 of every byte before it
//
// The digest covers the header and the name as well as the payload, so a damaged name is caught
// too. It detects damage, not tampering: metadata is data, never run, and carries no signature.
class AotMetadata {
public:
    static constexpr std::string_view kMagic = "KEELMETA";
    static constexpr std::uint32_t kVersion = 1;

    // The blob's parts, or the code of the first check it fails (never OK). Checks in order: magic
    // (BAD_IMAGE_FORMAT), version (UNSUPPORTED_VERSION), layout (BAD_IMAGE_FORMAT), digest
    // (DIGEST_MISMATCH).
    static std::variant<AotMetadata, LoadImageErrorCode> Parse(std::span<const std::uint8_t> blob);
    // Throws engine::Exception for a name Parse would refuse (empty, longer than 65535 bytes, NUL).
    static std::vector<std::uint8_t> Write(std::string_view assemblyName,
                                           std::span<const std::uint8_t> payload);

    const std::string& AssemblyName() const { return m_assemblyName; }
    const std::vector<std::uint8_t>& Payload() const { return m_payload; }

private:
    AotMetadata(std::string assemblyName, std::vector<std::uint8_t> payload);

    std::string m_assemblyName;
    std::vector<std::uint8_t> m_payload;
};

}  // namespace engine
