#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Outcome.h"
#include "platform/core/UniqueFd.h"

namespace engine {

// Files read as input (a package's documents, a publisher's inputs), with failures in words that
// name the file: "PATH: missing", "PATH: is a folder, not a file", "PATH: is not a regular file",
// "PATH: cannot be read (the system's reason)". Links are followed. Safe from any thread.
class InputFile {
public:
    // An open, readable descriptor of a regular file. Never blocks on a pipe or a device.
    static Outcome<UniqueFd> Open(const std::filesystem::path& file);
    // The whole file.
    static Outcome<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path& file);
    static Outcome<std::string> ReadText(const std::filesystem::path& file);
};

}  // namespace engine
