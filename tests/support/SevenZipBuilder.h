#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keel::test {

// Builds a 7z archive (LZMA) in memory for tests. Entry names are written exactly as given, as
// UTF-8, hostile ones ("../evil", "/abs/path") included; every entry gets the same fixed time. The
// order in the archive is the library's: entries without data (empty files, directories) come last.
class SevenZipBuilder {
public:
    SevenZipBuilder& Add(std::string name, std::string_view bytes);
    SevenZipBuilder& AddDirectory(std::string name);
    SevenZipBuilder& AddSymlink(std::string name, std::string target);

    // Throws std::runtime_error when the library refuses an entry.
    std::vector<uint8_t> Build() const;
    void WriteTo(const std::filesystem::path& file) const;

private:
    enum class Kind { File, Directory, Symlink };
    struct Entry {
        Kind kind;
        std::string name;
        std::string data;
    };

    std::vector<Entry> m_Entries;
};

}  // namespace keel::test
