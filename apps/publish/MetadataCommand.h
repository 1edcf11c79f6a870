#pragma once

#include <string>
#include <vector>

namespace keel::publish {

// "keel-publish metadata --assembly FILE_NAME=PAYLOAD... --out BUNDLE": the supplementary
// metadata bundle a device loads before the game modules (R/codeconfig/gamedll/
// patched_aot_dlls.jpg). FILE_NAME is an assembly's file name as app.json's
// "aotMetadataAssemblies" lists it ("My-Lib.Core.dll"); its text asset is named as the loader
// looks it up ("mylibcore") and holds the metadata blob (platform/modules/AotMetadata.h) of the
// assembly FILE_NAME without ".dll", with PAYLOAD's bytes. At least one --assembly: a bundle is an
// archive, and an archive needs an entry.
class MetadataCommand {
public:
    // Throws UsageError for a bad command line, engine::Exception (or another std::exception) for
    // an input or output that cannot be used. The bundle appears complete or not at all.
    static void Run(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::publish
