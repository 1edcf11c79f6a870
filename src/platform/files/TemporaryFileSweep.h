#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/core/Outcome.h"

namespace engine {

// Removes the temporary files that keel's writes left behind when their process ended in the
// middle of one (a kill, a crash, a power loss): below a folder, at any depth, every regular file
// whose name is of keel's temporary scheme (TemporaryName) and was not given out by this process,
// whose writes may still be in flight. Nothing else is touched, and no symbolic link is followed,
// so the sweep never leaves the folder. Safe from any thread.
class TemporaryFileSweep {
public:
    struct Removed {
        std::uint64_t files = 0;
        std::uint64_t bytes = 0;
    };

    // What was removed. A missing folder holds nothing; a folder below it that cannot be read is
    // passed over. A failure only when `folder` exists and cannot be opened.
    static Outcome<Removed> Sweep(const std::filesystem::path& folder);
};

}  // namespace engine
