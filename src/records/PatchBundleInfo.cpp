/*
 * Converts one patch archive's entry to and from JSON; reading throws when version does not fit 32
 * bits or size is not a whole number.
 */
#include "records/PatchBundleInfo.h"

#include "records/RecordWriter.h"

namespace PatchCommon {

PatchBundleInfo PatchBundleInfo::FromJson(const RecordReader& reader) {
    return {reader.Required<int32_t>("version"), reader.Required<int64_t>("size"),
            reader.OptionalSha256("sha256")};
}

nlohmann::ordered_json PatchBundleInfo::ToJson() const {
    nlohmann::ordered_json json{{"version", version}, {"size", size}};
    RecordWriter::AddSha256(json, "sha256", sha256);
    return json;
}

}  // namespace PatchCommon
