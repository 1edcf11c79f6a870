#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/Sha256Digest.h"
#include "records/RecordReader.h"

namespace PatchCommon {

// One sub-package of a minimal package: `name` is its archive's file name without ".7z" and the stem
// of its marker file; `size` is the archive's size in bytes, for progress displays. Both required.
// "sha256", the archive's digest in hex, is optional: when present a download must match it before
// it is unpacked; it is written only when set.
struct MinimalBundleInfo {
    std::string name;
    int64_t size = 0;
    std::optional<engine::Sha256Digest::Value> sha256{};

    static MinimalBundleInfo FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const MinimalBundleInfo&) const = default;
};

}  // namespace PatchCommon
