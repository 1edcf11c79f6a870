#pragma once

#include <filesystem>

#include "platform/files/TemporaryFile.h"

// A file written by path (by a library that opens it itself) that appears at its final path only
// complete and durable, so neither a failed run nor a power loss leaves a torn one there. The
// content goes to a new, empty temporary file of keel's scheme beside the final path (an
// engine::TemporaryFile, permissions 0644), made at construction; Commit flushes it to disk,
// renames it over the final path, replacing any file there, and flushes the folder. Destroying an
// uncommitted AtomicFile removes the temporary file. For bytes already in memory,
// engine::DurableFile does all of it in one call. Failures throw engine::Exception naming the file
// and the system's reason. One writer per object.
class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Where to write the content; a writer may also replace this file by renaming onto it.
    const std::filesystem::path& TemporaryPath() const { return m_temporary.Path(); }

    void Commit();

private:
    engine::TemporaryFile m_temporary;
};
