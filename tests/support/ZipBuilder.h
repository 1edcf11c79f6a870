#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keel::test {

// Builds a zip archive in memory for tests. Entry names are written exactly as given, hostile ones
// ("../evil", "/abs/path") included, and flagged as UTF-8; every entry gets the same fixed time, so
// equal input gives equal bytes. Names must be unique (the library keeps one entry per name).
class ZipBuilder {
public:
    enum class Compression { Store, Deflate, Bzip2 };

    // The compression of entries added without one of their own.
    explicit ZipBuilder(Compression compression = Compression::Deflate);

    ZipBuilder& Add(std::string name, std::string_view bytes);
    ZipBuilder& Add(std::string name, std::string_view bytes, Compression compression);
    // A trailing '/' is added when the name lacks one.
    ZipBuilder& AddDirectory(std::string name);
    // A stored entry whose data is the target, with unix symlink attributes (mode 0120777).
    ZipBuilder& AddSymlink(std::string name, std::string target);

    // Throws std::runtime_error when the library refuses an entry.
    std::vector<uint8_t> Build() const;
    void WriteTo(const std::filesystem::path& file) const;

private:
    enum class Kind { File, Directory, Symlink };
    struct Entry {
        Kind kind;
        std::string name;
        std::string data;
        Compression compression;
    };

    Compression m_Compression;
    std::vector<Entry> m_Entries;
};

}  // namespace keel::test
