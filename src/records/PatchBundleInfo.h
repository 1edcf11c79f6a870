#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/core/Sha256Digest.h"
#include "records/RecordReader.h"

namespace PatchCommon {

// The size of one incremental patch archive, for the progress display: `version` is the resource
// version the patch produces. Both keys are required. "sha256", the archive's digest in hex, is
// optional (older configurations have none): when present the download must match it before it is
// unpacked; it is written only when set.
struct PatchBundleInfo {
    int32_t version = 0;
    int64_t size = 0;
    std::optional<engine::Sha256Digest::Value> sha256{};

    static PatchBundleInfo FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const PatchBundleInfo&) const = default;
};

}  // namespace PatchCommon
