/*
 * Converts the sub-package list; reading runs MinimalBundleInfo::FromJson on each element, so one
 * bad element refuses the whole list.
 */
#include "records/MinimalBundles.h"

#include "records/RecordWriter.h"

namespace PatchCommon {

MinimalBundles MinimalBundles::FromJson(const RecordReader& reader) {
    return {reader.Required<std::vector<MinimalBundleInfo>>("infos")};
}

nlohmann::ordered_json MinimalBundles::ToJson() const {
    return {{"infos", RecordWriter::List(infos)}};
}

}  // namespace PatchCommon
