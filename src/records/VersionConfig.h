#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Outcome.h"
#include "records/CDN.h"
#include "records/PatchBundleInfo.h"
#include "records/RecordReader.h"
#include "records/Server.h"

namespace PatchCommon {

// The version configuration: which resource version a set of resources is, the game servers, the
// CDNs, and the sizes of the patch archives. The installed copy (persistent path) and the CDN's copy
// are compared to decide what to download.
//
// JSON form: one object with the keys in declaration order. "resVersion" and "cdns" are required,
// since without them the record would name another version or no address; the others fall back
// to a new record's values (no servers, full patch size 0, no patch sizes). "fullPatchSha256", the
// full patch's digest in hex, is optional like the patches' own (PatchBundleInfo) and written only
// when set. Unknown keys are ignored and not written back.
struct VersionConfig {
    int32_t resVersion = 0;
    std::vector<Server> servers;
    std::vector<CDN> cdns;
    int64_t fullPatchSize = 0;
    std::vector<PatchBundleInfo> patchFileInfos;
    std::optional<engine::Sha256Digest::Value> fullPatchSha256{};

    // Reads `sr` to its end and parses it (UTF-8, a leading byte-order mark skipped). Throws
    // VersionRecordError naming `source` (the file or address) and the problem.
    static VersionConfig ReadFrom(std::istream& sr, const std::string& source);

    // Writes the JSON form, indented, to `filePath`, creating or replacing it without ever leaving a
    // torn file: a temporary file beside it is written, flushed to disk and renamed into place, so
    // the old file or the whole new one is there, also after a power loss. On any failure (missing
    // folder, no space, no access) a Failure naming the file. Never throws.
    engine::Outcome<> Write(const std::filesystem::path& filePath) const noexcept;

    // The patch root of CDN `cdnIndex`: its patchUrl joined with the application version,
    // path-style. std::out_of_range for an index outside `cdns`.
    std::string GetPatchUrl(int32_t cdnIndex, std::string_view applicationVersion) const;
    // The patch root joined with "versionconfig.json".
    std::string GetVersionConfigUrl(int32_t cdnIndex, std::string_view applicationVersion) const;

    static VersionConfig FromJson(const RecordReader& reader);
    nlohmann::ordered_json ToJson() const;

    bool operator==(const VersionConfig&) const = default;
};

}  // namespace PatchCommon
