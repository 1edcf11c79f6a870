#pragma once

#include <string>
#include <vector>

namespace keel::publish {

// "keel-publish minimal --resources DIR --first PREFIX... [--max-size MB] --out CDN_VERSION_DIR
//  --list PACKAGE/resources/minimal_bundles": splits a resource folder into sub-packages for a
// minimal package. The first one, "minimal_0", holds every file below the --first prefixes (what
// the game needs to start); the rest are cut, in name order, into sub-packages of at most
// --max-size megabytes each (default 16; a single larger file gets one of its own). Each is
// written as NAME.7z to the CDN folder, every file outside the first one also as a loose copy at its
// own name there (what a single-bundle request fetches), and the list of names and archive sizes, in order,
// to the package's built-in resource "minimal_bundles".
class MinimalCommand {
public:
    // Throws UsageError for a bad command line, engine::Exception (or another std::exception) for
    // an input or output that cannot be used. Each output appears complete or not at all.
    static void Run(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::publish
