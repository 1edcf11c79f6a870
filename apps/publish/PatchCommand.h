#pragma once

#include <string>
#include <vector>

namespace keel::publish {

// "keel-publish patch": publishes resource version N into the patch root of one application version
// on a CDN (PATCH_URL/APP_VERSION/), a folder of plain files any static HTTP server can serve:
//
//   patch_N.7z          the files of version N that version N-1 lacks or holds with other bytes
//   full_patch.7z       the files of version N that at least one "--full-from" version lacks or
//                       holds with other bytes; without --full-from, every file of version N
//   versionconfig.json  resource version N, the CDNs and servers of the flags, the size of
//                       full_patch.7z, and the sizes of patch_(N-1).7z (when the folder holds it)
//                       and patch_N.7z, the two patches a device can be sent with this configuration
//
// A folder without patch_(N-1).7z (N > 1) is reported on standard error: devices at version N-2
// would fail to fetch it. Not when every --full-from is the --old folder: no device is older than
// N-1 then (the first version published after the one a package ships).
//
// An update only unpacks archives over the installed files, so a file that a newer version no
// longer has cannot be removed from devices: such files are listed on standard error and stay
// where they are. --full-from must name every older version still installed anywhere (at least the
// one shipped in the package), since the full patch is what brings any of them up to date.
// The configuration is written last, so a device never reads a configuration whose archives are
// not there yet.
class PatchCommand {
public:
    // Throws UsageError for a bad command line, engine::Exception (or another std::exception) for
    // an input or output that cannot be used. Each output appears complete or not at all.
    static void Run(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::publish
