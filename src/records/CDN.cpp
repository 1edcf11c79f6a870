/*
 * Converts a CDN to and from JSON; the three strings are filled by position, so reordering the
 * struct's members would silently swap them.
 */
#include "records/CDN.h"

namespace PatchCommon {

CDN CDN::FromJson(const RecordReader& reader) {
    return {reader.Optional<std::string>("name", ""), reader.Required<std::string>("patchUrl"),
            reader.Optional<std::string>("appDownloadUrl", "")};
}

nlohmann::ordered_json CDN::ToJson() const {
    return {{"name", name}, {"patchUrl", patchUrl}, {"appDownloadUrl", appDownloadUrl}};
}

}  // namespace PatchCommon
