#include "support/ArchiveTestData.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "support/SevenZipBuilder.h"
#include "support/ZipBuilder.h"

namespace keel::test {

namespace fs = std::filesystem;

TestEntry File(std::string name, std::string data) {
    return {TestEntry::Kind::File, std::move(name), std::move(data)};
}

TestEntry Folder(std::string name) {
    return {TestEntry::Kind::Folder, std::move(name), {}};
}

TestEntry Symlink(std::string name, std::string target) {
    return {TestEntry::Kind::Symlink, std::move(name), std::move(target)};
}

template <class Builder>
void AddAll(Builder& builder, const std::vector<TestEntry>& entries) {
    for (const TestEntry& entry : entries) {
        switch (entry.kind) {
            case TestEntry::Kind::File:
                builder.Add(entry.name, entry.data);
                break;
            case TestEntry::Kind::Folder:
                builder.AddDirectory(entry.name);
                break;
            case TestEntry::Kind::Symlink:
                builder.AddSymlink(entry.name, entry.data);
                break;
        }
    }
}

std::vector<std::uint8_t> BuildZip(const std::vector<TestEntry>& entries) {
    ZipBuilder builder;
    AddAll(builder, entries);
    return builder.Build();
}

std::vector<std::uint8_t> BuildSevenZip(const std::vector<TestEntry>& entries) {
    SevenZipBuilder builder;
    AddAll(builder, entries);
    return builder.Build();
}

std::string Noise(std::size_t bytes, std::uint64_t seed) {
    std::string text(bytes, '\0');
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (char& byte : text) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state >> 56);
    }
    return text;
}

std::string Prose(std::size_t bytes, std::uint64_t seed) {
    static const char* const kWords[] = {"bundle ", "texture ", "资源 ",  "version ", "patch ",
                                         "scene ",  "配置 ",    "table ", "timer ",   "\n"};
    std::string text;
    std::uint64_t state = seed + 7;
    while (text.size() < bytes) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += kWords[(state >> 33) % std::size(kWords)];
    }
    text.resize(bytes);
    return text;
}

std::map<std::string, std::string> ReadTree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
        const std::string relative = item.path().lexically_relative(folder).generic_string();
        if (item.is_symlink()) {
            tree[relative] = "-> " + fs::read_symlink(item.path()).string();
        } else if (item.is_directory()) {
            tree[relative] = "<folder>";
        } else {
            std::ifstream in(item.path(), std::ios::binary);
            tree[relative].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return tree;
}

std::map<std::string, std::string> ExpectedTree(const std::vector<TestEntry>& entries) {
    std::map<std::string, std::string> tree;
    for (const TestEntry& entry : entries) {
        std::string name = entry.name;
        while (name.ends_with('/')) {
            name.pop_back();
        }
        const fs::path path = fs::path(name).lexically_normal();
        tree[path.generic_string()] = entry.kind == TestEntry::Kind::Folder ? "<folder>" : entry.data;
        for (fs::path parent = path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
            tree[parent.generic_string()] = "<folder>";
        }
    }
    return tree;
}

void WriteText(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace keel::test
