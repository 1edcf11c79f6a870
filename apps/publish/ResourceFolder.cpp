#include "apps/publish/ResourceFolder.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "apps/publish/Utf8Text.h"
#include "platform/core/Exception.h"

namespace keel::publish {

namespace fs = std::filesystem;

namespace {

constexpr size_t kChunkBytes = 1 << 16;

bool SameBytes(const fs::path& left, const fs::path& right) {
    if (fs::file_size(left) != fs::file_size(right)) {
        return false;
    }
    std::ifstream a(left, std::ios::binary);
    std::ifstream b(right, std::ios::binary);
    if (!a || !b) {
        throw engine::Exception("cannot read " + (!a ? left : right).string());
    }
    std::array<char, kChunkBytes> chunkA;
    std::array<char, kChunkBytes> chunkB;
    while (a && b) {
        a.read(chunkA.data(), chunkA.size());
        b.read(chunkB.data(), chunkB.size());
        if (a.gcount() != b.gcount() ||
            !std::equal(chunkA.begin(), chunkA.begin() + a.gcount(), chunkB.begin())) {
            return false;
        }
    }
    if (a.bad() || b.bad()) {
        throw engine::Exception("cannot read " + (a.bad() ? left : right).string());
    }
    return true;
}

}  // namespace

ResourceFolder::ResourceFolder(fs::path root) : m_root(std::move(root)) {
    try {
        if (!fs::is_directory(m_root)) {
            throw engine::Exception(m_root.string() + ": not a folder");
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_root)) {
            Add(entry);
        }
    } catch (const fs::filesystem_error& error) {
        throw engine::Exception(m_root.string() + ": cannot be read: " + error.what());
    }
    std::sort(m_names.begin(), m_names.end());
}

void ResourceFolder::Add(const fs::directory_entry& entry) {
    const fs::file_status status = entry.symlink_status();
    const std::string name = entry.path().lexically_relative(m_root).generic_string();
    if (!Utf8Text::IsValid(name) || name.find('\\') != std::string::npos) {
        throw engine::Exception(entry.path().string() + ": the name must be UTF-8 without backslashes");
    }
    if (fs::is_regular_file(status)) {
        m_names.push_back(name);
    } else if (!fs::is_directory(status)) {
        throw engine::Exception(entry.path().string() + ": only regular files and folders can be published");
    }
}

bool ResourceFolder::Contains(const std::string& name) const {
    return std::binary_search(m_names.begin(), m_names.end(), name);
}

ArchiveFileEntry ResourceFolder::Entry(const std::string& name) const {
    return {name, m_root / name};
}

std::vector<ArchiveFileEntry> ResourceFolder::Entries() const {
    std::vector<ArchiveFileEntry> entries;
    for (const std::string& name : m_names) {
        entries.push_back(Entry(name));
    }
    return entries;
}

bool ResourceFolder::HasSameFile(const ResourceFolder& other, const std::string& name) const {
    return Contains(name) && SameBytes(m_root / name, other.m_root / name);
}

bool ResourceFolder::Encloses(const fs::path& path) const {
    const fs::path folder = fs::canonical(m_root);
    const fs::path candidate = fs::weakly_canonical(path);
    return std::mismatch(folder.begin(), folder.end(), candidate.begin(), candidate.end()).first ==
           folder.end();
}

}  // namespace keel::publish
