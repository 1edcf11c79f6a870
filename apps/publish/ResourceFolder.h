#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "publisher/ArchiveFileEntry.h"

namespace keel::publish {

// The files of one resource version's folder, named as archive entries: relative, '/'-separated,
// UTF-8, sorted by their bytes. Only regular files and folders are published; empty folders are
// left out (unpacking creates folders as it needs them).
class ResourceFolder {
public:
    // Scans `root`. Throws engine::Exception naming the path for a root that is not a readable
    // folder, an entry that is neither a regular file nor a folder (links included: following them
    // could publish files from outside the folder), and a name that is not UTF-8 or holds a
    // backslash (a folder separator on Windows players).
    explicit ResourceFolder(std::filesystem::path root);

    const std::filesystem::path& Root() const { return m_root; }
    const std::vector<std::string>& Names() const { return m_names; }
    bool Contains(const std::string& name) const;
    ArchiveFileEntry Entry(const std::string& name) const;
    // Every file, in the order of Names().
    std::vector<ArchiveFileEntry> Entries() const;

    // Whether this folder holds `name` of `other` with the same bytes.
    bool HasSameFile(const ResourceFolder& other, const std::string& name) const;
    // Whether `path` is this folder or lies below it, links resolved.
    bool Encloses(const std::filesystem::path& path) const;

private:
    void Add(const std::filesystem::directory_entry& entry);

    std::filesystem::path m_root;
    std::vector<std::string> m_names;
};

}  // namespace keel::publish
