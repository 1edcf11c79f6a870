#include "records/PatchBundleInfo.h"

namespace PatchCommon {

PatchBundleInfo PatchBundleInfo::FromJson(const RecordReader& reader) {
    return {reader.Required<int32_t>("version"), reader.Required<int64_t>("size")};
}

nlohmann::ordered_json PatchBundleInfo::ToJson() const {
    return {{"version", version}, {"size", size}};
}

}  // namespace PatchCommon
