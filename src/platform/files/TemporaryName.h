#pragma once

#include <string>
#include <string_view>

namespace engine {

// keel's one naming scheme for temporary files: ".keel-TOKEN-N.tmp", TOKEN sixteen lowercase hex
// digits drawn at random once per process (and drawn anew in a forked child), N a decimal counter
// of the process. Every durable write of keel (DurableFile, AtomicFile, DurableFileBatch, the
// background download's file writes) puts its content under such a name beside the final path
// and renames it into place; nothing else is ever given one. So a file of this scheme that is
// still there when a process starts was left by one that ended in the middle of a write, and may
// be removed (TemporaryFileSweep); a name with the running process's TOKEN may belong to a write
// still in flight. Safe from any thread.
class TemporaryName {
public:
    // A name no other call in any process gives out, without a folder.
    static std::string Next();
    // Whether `fileName` (a name without a folder) is one of the scheme, exactly.
    static bool IsTemporary(std::string_view fileName);
    // Whether `fileName` is one of the scheme given out by this process.
    static bool IsOwn(std::string_view fileName);
};

}  // namespace engine
