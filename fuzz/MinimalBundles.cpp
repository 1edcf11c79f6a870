// The minimal-package list, a built-in resource that a patch may replace: whatever it accepts must
// come back unchanged from its own written form.

#include <string>

#include "FuzzTarget.h"
#include "records/MinimalBundles.h"
#include "records/RecordReader.h"
#include "records/RecordWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using PatchCommon::MinimalBundles;
    using PatchCommon::RecordReader;
    try {
        const MinimalBundles list =
            RecordReader::Read<MinimalBundles>(keel::fuzz::Text(data, size), "minimal_bundles");
        const std::string written = PatchCommon::RecordWriter::Text(list.ToJson());
        keel::fuzz::Require(RecordReader::Read<MinimalBundles>(written, "written") == list,
                            "a minimal-package list reads back otherwise than it was read");
    } catch (const PatchCommon::VersionRecordError&) {
    }
    return 0;
}
