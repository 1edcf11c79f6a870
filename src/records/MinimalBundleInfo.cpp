/*
 * Reads and writes one sub-package entry; a missing name or size makes FromJson throw, and
 * ordered_json keeps insertion order, so name is written before size.
 */
#include "records/MinimalBundleInfo.h"

#include "records/RecordWriter.h"

namespace PatchCommon {

MinimalBundleInfo MinimalBundleInfo::FromJson(const RecordReader& reader) {
    return {reader.Required<std::string>("name"), reader.Required<int64_t>("size"),
            reader.OptionalSha256("sha256")};
}

nlohmann::ordered_json MinimalBundleInfo::ToJson() const {
    nlohmann::ordered_json json{{"name", name}, {"size", size}};
    RecordWriter::AddSha256(json, "sha256", sha256);
    return json;
}

}  // namespace PatchCommon
