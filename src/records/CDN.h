#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "records/RecordReader.h"

namespace PatchCommon {

// One content delivery network of the version configuration. `patchUrl` is the base address of its
// per-application-version patch roots and is required; the two display texts default to empty.
struct CDN {
    std::string name;
    std::string patchUrl;
    std::string appDownloadUrl;

    static CDN FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const CDN&) const = default;
};

}  // namespace PatchCommon
