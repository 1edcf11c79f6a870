#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "records/MinimalBundleInfo.h"
#include "records/RecordReader.h"

namespace PatchCommon {

// The minimal-package list (built-in text resource "minimal_bundles"): the sub-packages in the
// order they are fetched; the first is needed before the game starts. "infos" is required. Read it
// with RecordReader::Read<MinimalBundles>.
struct MinimalBundles {
    std::vector<MinimalBundleInfo> infos;

    static MinimalBundles FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const MinimalBundles&) const = default;
};

}  // namespace PatchCommon
