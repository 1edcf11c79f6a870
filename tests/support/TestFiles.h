#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keel::test {

// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// Replaces the file with `bytes`, creating its folders.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// The files of keel's temporary scheme below `folder`, at any depth, in path order.
std::vector<std::filesystem::path> TemporaryFilesBelow(const std::filesystem::path& folder);

}  // namespace keel::test
