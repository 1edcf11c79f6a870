#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// The answer of ModuleRuntime::LoadMetadataForAOTAssembly, in the order the checks run. The values
// are stable; log lines show the name.
enum class LoadImageErrorCode : int32_t {
    OK = 0,
    // Not a metadata blob: too short, wrong magic, an empty or unusable assembly name, or lengths
    // that do not add up to the blob's size.
    BAD_IMAGE_FORMAT = 1,
    // A metadata blob of a format version this runtime does not read.
    UNSUPPORTED_VERSION = 2,
    // The stored SHA-256 does not match the blob's bytes: damaged in transit or on disk.
    DIGEST_MISMATCH = 3,
    // Metadata of that assembly is already loaded; the loaded one stays.
    ALREADY_LOADED = 4,
    // HomologousImageMode::Consistent only: the runtime has no module of that assembly.
    ASSEMBLY_NOT_LOADED = 5,
};

inline std::string_view LoadImageErrorCodeName(LoadImageErrorCode code) {
    switch (code) {
        case LoadImageErrorCode::OK:
            return "OK";
        case LoadImageErrorCode::BAD_IMAGE_FORMAT:
            return "BAD_IMAGE_FORMAT";
        case LoadImageErrorCode::UNSUPPORTED_VERSION:
            return "UNSUPPORTED_VERSION";
        case LoadImageErrorCode::DIGEST_MISMATCH:
            return "DIGEST_MISMATCH";
        case LoadImageErrorCode::ALREADY_LOADED:
            return "ALREADY_LOADED";
        case LoadImageErrorCode::ASSEMBLY_NOT_LOADED:
            return "ASSEMBLY_NOT_LOADED";
    }
    throw std::invalid_argument("not a LoadImageErrorCode: " + std::to_string(static_cast<int32_t>(code)));
}

}  // namespace engine
