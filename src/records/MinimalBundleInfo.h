#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "records/RecordReader.h"

namespace PatchCommon {

// One sub-package of a minimal package: `name` is its archive's file name without ".7z" and the stem
// of its marker file; `size` is the archive's size in bytes, for progress displays. Both required.
struct MinimalBundleInfo {
    std::string name;
    int64_t size = 0;

    static MinimalBundleInfo FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const MinimalBundleInfo&) const = default;
};

}  // namespace PatchCommon
