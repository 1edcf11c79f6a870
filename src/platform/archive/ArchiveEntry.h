#pragma once

#include <cstdint>
#include <string>

namespace engine {

// One entry of an archive's listing, as the archive states it: the name is untrusted text.
struct ArchiveEntry {
    enum class Kind {
        File = 0,
        Folder = 1,
        Symlink = 2,
        Hardlink = 3,
        // Devices, pipes, sockets: nothing an unpack writes.
        Other = 4,
    };

    std::string name;
    Kind kind = Kind::File;
    // Bytes once unpacked, as declared by the archive.
    std::uint64_t size = 0;
};

}  // namespace engine
