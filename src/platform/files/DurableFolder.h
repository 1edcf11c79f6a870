#pragma once

#include <filesystem>

#include "platform/core/Outcome.h"

namespace engine {

// Folder entries made durable: a file renamed into a folder, or a folder made in another, is only
// safe from a power loss once the folder holding the new entry is flushed to disk. keel's one
// place for that flush. Failures name the folder and the system's reason. Safe from any thread.
class DurableFolder {
public:
    // Flushes the folder's entries; an empty path is the working folder.
    static Outcome<> Flush(const std::filesystem::path& folder);
    // The same for a folder already open.
    static Outcome<> Flush(int folder, const std::filesystem::path& forMessages);
    // Creates `folder` and its missing parents, flushing the folder that holds each new one, so a
    // file renamed into a new folder does not lose that folder to a power loss. Nothing when it
    // exists.
    static Outcome<> CreateMissing(const std::filesystem::path& folder);
};

}  // namespace engine
