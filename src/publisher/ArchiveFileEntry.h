#pragma once

#include <filesystem>
#include <string>

// One file to put into an archive: the entry's name (relative, '/'-separated, UTF-8) and the file on
// disk whose bytes it holds.
struct ArchiveFileEntry {
    std::string name;
    std::filesystem::path file;
};
