#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "records/RecordReader.h"

namespace PatchCommon {

// The size of one incremental patch archive, for the progress display: `version` is the resource
// version the patch produces. Both keys are required.
struct PatchBundleInfo {
    int32_t version = 0;
    int64_t size = 0;

    static PatchBundleInfo FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const PatchBundleInfo&) const = default;
};

}  // namespace PatchCommon
