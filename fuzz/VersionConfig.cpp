// The version configuration, as the updater reads the installed copy and the CDN's: whatever it
// accepts must come back unchanged from its own written form, since the two copies are compared.

#include <sstream>
#include <string>

#include "FuzzTarget.h"
#include "records/RecordWriter.h"
#include "records/VersionConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using PatchCommon::VersionConfig;
    std::istringstream input{std::string(keel::fuzz::Text(data, size))};
    try {
        const VersionConfig config = VersionConfig::ReadFrom(input, "versionconfig.json");
        const std::string written = PatchCommon::RecordWriter::Text(config.ToJson());
        std::istringstream again(written);
        keel::fuzz::Require(VersionConfig::ReadFrom(again, "written") == config,
                            "a version configuration reads back otherwise than it was read");
        for (std::size_t cdn = 0; cdn < config.cdns.size(); ++cdn) {
            (void)config.GetVersionConfigUrl(static_cast<std::int32_t>(cdn), "1.0.0");
        }
    } catch (const PatchCommon::VersionRecordError&) {
    }
    return 0;
}
