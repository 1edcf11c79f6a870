#pragma once

#include <string>
#include <vector>

namespace keel::publish {

// "keel-publish bundles --in SRC --out RES --list NAME.jpg": builds the asset bundles of a resource
// set and its bundle list. Every folder of SRC whose name ends in ".jpg" is one bundle of that
// relative name ("ui/main.jpg"), and each file below it one asset, its entry name the file's path
// below the bundle folder: ".prefab" and ".scene" (JSON documents), ".png", ".wav", ".mat",
// ".sprite" (over a texture of the same bundle), ".bytes", ".txt", and a name without a suffix (a
// text asset). The reserved file "deps.json" of a
// bundle folder is no asset but the JSON list of the bundles it needs. Bundles are written to
// RES under their names and the list bundle to RES/NAME.jpg, with the MD5 of each bundle file.
// Equal input gives equal bytes.
class BundlesCommand {
public:
    static constexpr const char* kDepsFile = "deps.json";

    // Throws UsageError for a bad command line, engine::Exception (or another std::exception) for
    // an input that cannot be used, naming the file: a file outside any bundle folder, an unknown
    // suffix, content its asset kind refuses, a dependency that is not a bundle of SRC.
    static void Run(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::publish
