#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Content, archives and folder snapshots for the archive unpacking tests.
namespace keel::test {

// One entry of a test archive: a file with its content, a folder, or a link with its target.
struct TestEntry {
    enum class Kind { File, Folder, Symlink };

    Kind kind;
    std::string name;
    std::string data;
};

TestEntry File(std::string name, std::string data);
TestEntry Folder(std::string name);
TestEntry Symlink(std::string name, std::string target);

std::vector<std::uint8_t> BuildZip(const std::vector<TestEntry>& entries);
std::vector<std::uint8_t> BuildSevenZip(const std::vector<TestEntry>& entries);

// Bytes that do not compress, and text that does; equal seeds give equal content.
std::string Noise(std::size_t bytes, std::uint64_t seed);
std::string Prose(std::size_t bytes, std::uint64_t seed);

// Everything below `folder` by relative path: a file's content, "<folder>" for a folder and
// "-> TARGET" for a link. Links are not followed.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& folder);
// What an unpack of `entries` must give, folders implied by deeper entries included.
std::map<std::string, std::string> ExpectedTree(const std::vector<TestEntry>& entries);

void WriteText(const std::filesystem::path& file, std::string_view text);

}  // namespace keel::test
