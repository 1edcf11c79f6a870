#pragma once

#include <string>
#include <vector>

namespace keel::publish {

// "keel-publish package": what a full application package ships in its data folder for one
// platform, PACKAGE/data/PLATFORM/: "pack.zip", every file of the resource folder deflated under its
// relative path, and "versionconfig.json", the configuration of those resources (their resource
// version, the CDNs and servers of the flags, no patch sizes), which the first start copies to the
// installed configuration.
class PackageCommand {
public:
    // Throws UsageError for a bad command line, engine::Exception (or another std::exception) for
    // an input or output that cannot be used. Each output appears complete or not at all.
    static void Run(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::publish
