#include "records/MinimalBundleInfo.h"

namespace PatchCommon {

MinimalBundleInfo MinimalBundleInfo::FromJson(const RecordReader& reader) {
    return {reader.Required<std::string>("name"), reader.Required<int64_t>("size")};
}

nlohmann::ordered_json MinimalBundleInfo::ToJson() const {
    return {{"name", name}, {"size", size}};
}

}  // namespace PatchCommon
